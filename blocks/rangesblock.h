#pragma once
// The ranges block of the Graphic Alarms form with a list of value ranges:
// pictures, texts of the text media set, or texts typed in directly, each
// with its limits and, for texts, a font, colour, justification, blink
// switch and aux colour. Direct texts are typed in the "Setup range"
// dialog, pictures and media texts chosen in the "Define frame" dialog.
//
// Each entry keeps both its typed text and its media entry, so switching
// between "Direct Input" and "Resources" never leaves the list that is
// applied shorter than the count of states. Media entries are held by
// counted reference, shared with the form.
//
// CRangesState holds the values without widgets; the block shows them.

#include <QPointer>
#include <QString>
#include <vector>

#include "blocks/styleblock.h"
#include "forms/graphalarmctl.h"
#include "platform/ui/prompts.h"

class CFilePickBlock;
class QListWidget;

struct CRangeEntry {
    CGraphAlarmCtl::MediaState media;  // the limits live here
    QString text;
    FontRecord font{};
    uint8_t blink = 0;
    uint16_t aux = 12;

    float Minimum() const { return media.minimum; }
    float Maximum() const { return media.maximum; }
    bool HasMedia() const { return !media.source.isEmpty(); }
};

class CRangesState {
public:
    void LoadFromItem(const CGraphAlarmCtl& form);
    void ApplyToItem(CGraphAlarmCtl& form) const;
    // Direct texts: at least one; otherwise at least one and each with a
    // media entry.
    bool IsComplete() const;
    bool IsTextMode() const {
        return (mode & 0xFF) == CGraphAlarmCtl::kModeResourceText ||
               (mode & 0xFF) == CGraphAlarmCtl::kModeDirectText;
    }
    bool IsPictureMode() const { return (mode & 0xFF) == CGraphAlarmCtl::kModePicture; }
    int Count() const { return int(entries.size()); }

    void Add(const CRangeEntry& entry);
    bool Replace(int index, const CRangeEntry& entry);
    bool DeleteSelected();
    bool MoveSelected(bool up);
    void JoinRanges();
    // The text of an entry's limits: "%g...%g".
    static QString LimitsText(const CRangeEntry& entry);

    uint16_t mode = CGraphAlarmCtl::kModeDirectText;
    bool directText = true;
    std::vector<CRangeEntry> entries;
    int selected = -1;
};

// The "Setup range" dialog (direct texts) and the "Define frame" dialog
// (pictures and media texts) share this state: the entry being made.
struct CRangeDlgState {
    CRangeEntry entry;
    QString minimumText;
    QString maximumText;
    // Reads the typed limits ("%g"); they are not compared.
    void TakeLimits();
    void ShowLimits();
};

class CRangeSetupDlg : public IModalDialog {
public:
    CRangeSetupDlg(PaletteRef palette, IPrompts& prompts)
        : m_palette(std::move(palette)), m_prompts(prompts) {}
    QString DialogName() const override { return QStringLiteral("CRangeSetupDlg"); }
    bool ExecWidget(QWidget* parent) override;
    CRangeDlgState& State() { return m_state; }
    // The bar whose pen block the dialog borrows.
    void SetBar(CToolStyleBar* bar) { m_bar = bar; }

private:
    CToolStyleBar* m_bar = nullptr;
    PaletteRef m_palette;
    IPrompts& m_prompts;
    CRangeDlgState m_state;
};

class CRangeFrameDlg : public IModalDialog {
public:
    CRangeFrameDlg(uint16_t mode, PaletteRef palette, IPrompts& prompts)
        : m_mode(mode), m_palette(std::move(palette)), m_prompts(prompts) {}
    QString DialogName() const override { return QStringLiteral("CRangeFrameDlg"); }
    bool ExecWidget(QWidget* parent) override;
    CRangeDlgState& State() { return m_state; }
    uint16_t TemplateId() const;
    // The bar whose picker (and pen block, for texts) the dialog borrows.
    void SetBar(CToolStyleBar* bar) { m_bar = bar; }
    // OK: the picker's entry becomes the entry's source, held by counted
    // reference; none leaves the entry without one.
    void TakePicked(CFilePickBlock* picker);

private:
    CToolStyleBar* m_bar = nullptr;
    uint16_t m_mode;
    PaletteRef m_palette;
    IPrompts& m_prompts;
    CRangeDlgState m_state;
};

class CRangesBlock : public CStyleBlock {
    Q_OBJECT
public:
    static constexpr uint16_t kPictures = 3010;
    static constexpr uint16_t kTexts = 3058;
    static constexpr int kList = 2090;
    static constexpr int kJoin = 2091;
    static constexpr int kAdd = 1037;
    static constexpr int kEdit = 1038;
    static constexpr int kDelete = 1039;
    static constexpr int kUp = 2319;
    static constexpr int kDown = 2320;
    static constexpr int kDirect = 2204;
    static constexpr int kResources = 2205;

    explicit CRangesBlock(CToolStyleBar* bar);

    CRangesState& State() { return m_state; }
    void SetSelectedForm(bool on) { m_selectedForm = on; }

    void LoadFromItem(const CGraphAlarmCtl& form);
    void ApplyToItem(CGraphAlarmCtl& form) const { m_state.ApplyToItem(form); }
    // A new form of the tool starts with an empty list of the tool's mode.
    void StartNew(uint16_t mode);

    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnMove(bool up);
    void OnJoin();
    void SetDirectText(bool on);

    void RefreshControls() override;
    bool Validate() override { return m_state.IsComplete(); }
    bool GetDefaultSize(int size[2]) override;

protected:
    bool BuildControls(uint16_t templateId) override;

private:
    IPrompts* Prompts() const;
    // The font record of a new or edited text: the bar's font, justification
    // and text colour.
    FontRecord BarFontRecord() const;
    bool RunDialog(CRangeEntry& entry);
    void FillList();

    CRangesState m_state;
    bool m_selectedForm = false;
    QPointer<QListWidget> m_view;
};
