#pragma once
// The "General settings" sheet (command 3026): the Draw page (snapping,
// grid, hit tolerance, undo depth), the Print page (margins, background)
// and the Alarms page (the project's alarm buffer size). Each page is a
// state that loads from the editor's settings, limits what was typed and
// gives its values back; CSettsSheet shows the three pages in tabs.

#include <QString>
#include <optional>

#include "platform/ui/prompts.h"
#include "project/svdoc.h"

// Every value the sheet edits, where it lives in the editor.
struct EditorSettings {
    int snapValue = 5;
    bool useSnap = false;
    int sensZone = 5;
    int undoDepth = 3;
    int gridStep = 5;
    bool useGrid = false;
    PrintSettings print;
    int alarmBufferSize = CSvDoc::kMinAlarmBufferSize;
};

class CDrawPage {
public:
    struct Range {
        int low;
        int high;
    };
    static constexpr Range kSnapRange{1, 10};
    static constexpr Range kSensZoneRange{1, 10};
    static constexpr Range kUndoRange{3, 30};
    static constexpr Range kGridRange{5, 50};

    // A typed value limited to its range; a text that is no number counts
    // as above the range.
    static int Limit(std::optional<int> typed, Range range);

    void Load(const EditorSettings& s);
    void Store(EditorSettings& s) const;

    int snapValue = 1;
    bool useSnap = false;
    int sensZone = 5;
    int undoDepth = 3;
    int gridStep = 5;
    bool useGrid = false;
};

class CPrintPage {
public:
    static constexpr float kMaxMargin = 4.0f;
    static constexpr int kMaxTextLength = 100;

    // "%.2f" in the C locale.
    static QString FormatMargin(float margin);
    // The leading number of the text (as "%f" reads it): below 0 or no
    // number gives 0, above 4 gives 4.
    static float ParseMargin(const QString& text);

    void Load(const EditorSettings& s);
    void Store(EditorSettings& s) const;

    float left = 0, right = 0, top = 0, bottom = 0;
    bool background = false;
};

class CAlarmSets {
public:
    void Load(const EditorSettings& s) { bufferSize = s.alarmBufferSize; }
    void Store(EditorSettings& s) const { s.alarmBufferSize = bufferSize; }
    int bufferSize = CSvDoc::kMinAlarmBufferSize;
};

// What OK changed, so that only those parts of the editor follow.
struct SettingsChanges {
    bool undoDepth = false;
    bool grid = false;
    bool bufferSize = false;
};
SettingsChanges CompareSettings(const EditorSettings& before, const EditorSettings& after);

class CSettsSheet : public IModalDialog {
public:
    static constexpr uint32_t kIdsCaption = 1089;

    explicit CSettsSheet(QString caption) : m_caption(std::move(caption)) {}
    QString DialogName() const override { return QStringLiteral("CSettsSheet"); }
    bool ExecWidget(QWidget* parent) override;

    void Load(const EditorSettings& s);
    // The settings as the pages give them back, over the loaded ones.
    EditorSettings Result() const;

    CDrawPage& Draw() { return m_draw; }
    CPrintPage& Print() { return m_print; }
    CAlarmSets& Alarms() { return m_alarms; }

private:
    QString m_caption;
    EditorSettings m_loaded;
    CDrawPage m_draw;
    CPrintPage m_print;
    CAlarmSets m_alarms;
};
