#pragma once
// The Video block: how the clip plays, which folder of the project it is
// taken from (the ini folder or the project folder) and which AVI file. It
// opens the chosen file in the desktop's player and shows "AVI-files
// preview", a grid of the first frames of the folder's clips to choose from.
//
// CVideoState and CAviPreviewLayout hold the values and the grid without
// widgets; the block and the dialog show them.

#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "blocks/styleblock.h"
#include "items/avicache.h"
#include "items/itemcontext.h"
#include "platform/core/rect.h"
#include "platform/ui/prompts.h"

class CVideoWin;
class QComboBox;
class QScrollBar;

class CVideoState {
public:
    // The AVI files of a folder, by name.
    static QStringList ClipFiles(const QString& folder);

    void LoadFromItem(const CVideoWin& form);
    // The folder the flags choose; empty when the project has none.
    QString Folder(const ClipFolders& folders) const;
    // The size a form of the chosen clip takes; nullopt without a clip
    // that can be read.
    std::optional<CSize> DefaultSize(const ClipFolders& folders) const;

    uint16_t flags = 14;
    QString fileName;
};

// The grid of "AVI-files preview": cells of 48 x 48 pixels, 5 apart.
class CAviPreviewLayout {
public:
    static constexpr int kCell = 48;
    static constexpr int kGap = 5;
    static constexpr int kStep = kCell + kGap;

    // count entries in a view of the size; the first row at the top.
    void Layout(int count, int width, int height);
    // The entry at a point of the view; -1 for none.
    int HitTest(int x, int y) const;
    // The top left corner of an entry's picture.
    QPoint CellOrigin(int index) const;
    // The frame round the selected entry.
    QRect SelectionFrame() const;
    // The scroll bar's work: by lines, by pages, to a position; false when
    // the first visible row stays.
    bool ScrollLines(int lines);
    bool ScrollPages(int pages);
    bool ScrollTo(int row);

    int count = 0;
    int columns = 0;
    int rows = 0;
    int page = 0;
    int firstRow = 0;
    int selected = -1;
};

// The view of the preview grid (the window class "Z_AviView").
class CAviPreviewView : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        QString name;
        QImage frame;  // null when the clip's first frame cannot be read
        QSize size;
    };
    CAviPreviewView(std::vector<Entry> entries, QWidget* parent = nullptr);

    const CAviPreviewLayout& Grid() const { return m_grid; }
    const std::vector<Entry>& Entries() const { return m_entries; }
    // The entry with the name (ignoring case) becomes the selection.
    void Select(const QString& name);
    QString SelectedName() const;
    QScrollBar* ScrollBar() const { return m_scroll; }
    // The tooltip's text at a point of the grid: "name widthxheight".
    QString TipAt(QPoint point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRect GridRect() const;
    void Relayout();

    std::vector<Entry> m_entries;
    CAviPreviewLayout m_grid;
    QScrollBar* m_scroll = nullptr;
};

// "AVI-files preview" of a folder's clips; OK gives the chosen file's name.
class CAviPreviewDlg : public IModalDialog {
public:
    CAviPreviewDlg(QString folder, QString current)
        : m_folder(std::move(folder)), m_name(std::move(current)) {}
    QString DialogName() const override { return QStringLiteral("CAviPreviewDlg"); }
    bool ExecWidget(QWidget* parent) override;
    // In: the name to select; out, after OK: the chosen one.
    const QString& Name() const { return m_name; }
    const QString& Folder() const { return m_folder; }
    // The entries of the folder's clips, as the dialog shows them.
    static std::vector<CAviPreviewView::Entry> Entries(const QString& folder);

private:
    QString m_folder;
    QString m_name;
};

class CVideoBlock : public CStyleBlock {
    Q_OBJECT
public:
    static constexpr uint16_t kTemplate = 3037;
    static constexpr int kOnce = 2135;
    static constexpr int kContinuously = 2136;
    static constexpr int kUseChannelValue = 2137;
    static constexpr int kShowIfStopped = 2138;
    static constexpr int kBorder = 2139;
    static constexpr int kFiles = 2131;
    static constexpr int kPlay = 2133;
    static constexpr int kFromIni = 2144;
    static constexpr int kFromProject = 2145;
    static constexpr int kPreview = 2320;
    // "No program could play the video clip \"%1\"."
    static constexpr uint32_t kIdsNoPlayer = 20902;

    struct Hooks {
        // The open project's folders.
        std::function<ClipFolders()> folders;
        // The active view, which a placed form's window is made in again.
        std::function<WindowId()> activeView;
        // The active view recomputes its selection.
        std::function<void()> selectionChanged;
        // Opens a clip file in the desktop's player; the handle of the
        // process started (it is stopped on the next "Play"). noPlayer is
        // called, later, when no program of the desktop could play it.
        std::function<bool(const QString& path, std::function<void()> noPlayer)> play;
        std::function<void()> stopPlayer;
        IPrompts* prompts = nullptr;
    };

    explicit CVideoBlock(CToolStyleBar* bar);
    ~CVideoBlock() override;

    void SetHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    CVideoState& State() { return m_state; }
    const CVideoState& State() const { return m_state; }

    void LoadFromItem(const CVideoWin& form);
    // The controls, then the values into the form; a placed form takes the
    // clip's size and its window again.
    void ApplyToItem(CVideoWin& form);
    void RefreshControls() override;
    bool GetDefaultSize(int size[2]) override;

    void OnPlay();
    void OnPreview();

protected:
    bool BuildControls(uint16_t templateId) override;

private:
    ClipFolders Folders() const;
    void FillFiles();
    void TakeControls();
    IPrompts& Prompts() const;

    CVideoState m_state;
    Hooks m_hooks;
    QPointer<QComboBox> m_files;
};
