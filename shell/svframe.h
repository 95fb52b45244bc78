#pragma once
// The main window: the project view over the style-bar host on the left,
// the form table over the screen pane on the right (splitters), the four
// toolbars, the main menu and the accelerators built from the resources,
// and the status bar with its four panes. It reads its settings from the
// application profile when it is made and writes them when it closes, opens
// the screens of the project tree in views and answers the lookups of the
// selected node, screen and palette.

#include <QMainWindow>
#include <QMargins>
#include <QPointer>
#include <map>
#include <optional>

#include "platform/core/logfont.h"
#include "platform/ui/commands.h"
#include "project/screen.h"
#include "shell/copylist.h"
#include "shell/svview.h"

class AppProfile;
class CCommandActions;
class CMediaItem;
class ProfileFile;
class CNode;
class CPrjView;
class CSvAppState;
class CSvDoc;
class CSvItemContext;
class CUiResources;
class IPrompts;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QSplitter;

// The size of a screen's window in the pane: the screen's size, at most the
// pane's, grown by the window frame, and again at most the pane's.
CSize FitScreenWindowSize(CSize pane, CSize screen, const QMargins& frame);
// The palette colour of an index as 0x00RRGGBB; 0 without a palette or
// beyond its entries.
uint32_t PaletteIndexToRgb(const CNode* node, uint16_t index);
// The palette colour as a palette-relative COLORREF (0x02BBGGRR); 0x02000000
// alone without a palette or beyond its entries.
uint32_t PaletteIndexToPaletteRgb(const CNode* node, uint16_t index);
// The style bar's "DrawAttr" choices that the frame keeps between runs.
struct DrawAttributes {
    static inline const QString kDefaultFont = QStringLiteral("-13 0 0 0 400 0 0 0 204 1 2 1 17");
    static inline const QString kDefaultFace = QStringLiteral("Arial");

    LOGFONT font;
    uint16_t textJustification = 0;
    uint16_t foreground = 14;
    uint16_t fill = 1;

    DrawAttributes();
    // A value that is not 13 numbers (or two for the colours) gives the
    // default; the face name is cut to 31 characters.
    static DrawAttributes Read(const AppProfile& profile);
    void Write(AppProfile& profile) const;
    static std::optional<LOGFONT> ParseFont(const QString& numbers, const QString& face);
    static QString FormatFont(const LOGFONT& font);
};

// The window title: the document title, or the program name alone.
QString FrameTitle(const QString& documentTitle, const QString& appName);

class CSvFrame : public QMainWindow, public ICommandTarget {
    Q_OBJECT
public:
    static constexpr int kProfileVersion = 5001;
    static constexpr WindowId kFirstViewId = 0xE900;
    static constexpr CommandId kCmdFileOpen = 57601;
    static constexpr CommandId kCmdFileSave = 57603;
    static constexpr CommandId kCmdAppExit = 57665;
    static constexpr CommandId kCmdAbout = 57664;
    static constexpr CommandId kCmdToggleSnap = 32809;
    static constexpr CommandId kCmdUndo = 57643;
    static constexpr CommandId kCmdRedo = 57644;

    struct Services {
        CSvDoc* doc;
        const CUiResources* resources;
        CCommandRouter* router;
        AppProfile* profile;  // may be null: nothing is read or written
        IPrompts* prompts;
        CSvAppState* state;
        CSvItemContext* context;
    };

    explicit CSvFrame(const Services& services, QWidget* parent = nullptr);
    ~CSvFrame() override;

    // ----- ICommandTarget -----
    bool OnCommand(CommandId id) override;
    bool OnUpdate(CommandId id, CCmdUI& state) override;
    bool HasCommand(CommandId id) const override;

    // ----- lookups -----
    CNode* GetSelectedNode(int which = 0) const;
    CScreen* GetSelectedScreen(int which = 0) const;
    CSvView* ActiveView() const { return m_activeView; }
    CSvView* FindView(WindowId id) const;
    std::vector<CSvView*> Views() const;
    bool HasOpenScreen() const { return !Views().empty(); }
    bool IsClosing() const { return m_closing; }

    // Shows the project (after the document opened or closed one).
    void OnDocumentChanged();
    // Opens the screen selected in the node tree, or brings its view forward.
    CSvView* OpenSelectedScreen();
    void CloseScreenView(CSvView* view);
    // Selects the view's screen in the tree and loads its node's channel base.
    void SyncTreeToView(CSvView* view);
    void CloseAllViews();
    void FitScreenWindows();
    // False when a save question was cancelled or a save failed.
    bool QuerySaveProject();

    // ----- media sets -----
    // The entry of a kind (0 texts, 1 bitmaps, 2 metafiles), name and key,
    // found or made in the project's set, with a use counted for the
    // caller. Without a name the style bar's choice would be meant; with no
    // style bar yet that is null.
    CMediaItem* GetMediaEntry(int kind, const QString& name, uint32_t key);
    // The three sets (texts, bitmaps, metafiles) from or to a project ini file.
    void LoadMediaSets(const ProfileFile& ini);
    void SaveMediaSets(ProfileFile& ini) const;

    void SetPromptText(const QString& text);
    void ShowFormRect(const CRect& rect);
    void ShowSnapPane();
    QString PaneText(int pane) const;

    // ----- editing -----
    // The forms last copied or cut.
    CCopyList& CopyList() { return m_copyList; }
    // A new undo depth for every screen's history (the settings changed).
    void ApplyUndoDepth(int depth);
    // The context menu of a screen view at a global position; the chosen
    // command or 0. Tests replace it.
    void SetViewMenuRunner(std::function<CommandId(const QPoint&)> runner) {
        m_viewMenuRunner = std::move(runner);
    }

    CPrjView* ProjectView() const { return m_prjView; }
    QMdiArea* ScreenPane() const { return m_screenPane; }
    CCommandActions* Actions() const { return m_actions; }
    GridSettings Grid() const { return m_grid; }
    const DrawAttributes& DrawAttr() const { return m_drawAttr; }

signals:
    // The frame has written its settings and is going away.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLayout();
    void BuildBars();
    void ReadProfile();
    void WriteProfile();
    void UpdateTitle();
    void OpenProjectDialog();
    void OnViewClosed(CSvView* view);
    void RegisterEditCommands();
    void SetUpViewEditing(CSvView* view);
    CommandId RunViewMenu(const QPoint& global);

    Services m_s;
    CCommandMap m_commands;
    CCommandActions* m_actions = nullptr;
    QSplitter* m_mainSplitter = nullptr;
    QSplitter* m_projectSplitter = nullptr;
    QSplitter* m_screenSplitter = nullptr;
    CPrjView* m_prjView = nullptr;
    QWidget* m_styleBarHost = nullptr;
    QWidget* m_formTable = nullptr;
    QMdiArea* m_screenPane = nullptr;
    QLabel* m_panes[4] = {};
    std::map<WindowId, QPointer<CSvView>> m_views;
    QPointer<CSvView> m_activeView;
    WindowId m_nextViewId = kFirstViewId;
    int m_projectViewHeight = 120;
    GridSettings m_grid;
    DrawAttributes m_drawAttr;
    bool m_closing = false;
    CCopyList m_copyList;
    std::function<CommandId(const QPoint&)> m_viewMenuRunner;
};
