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
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "platform/com/comptr.h"
#include "platform/core/logfont.h"
#include "platform/ui/commands.h"
#include "project/screen.h"
#include "project/svdoc.h"
#include "shell/boatframe.h"
#include "shell/copylist.h"
#include "shell/formcreation.h"
#include "shell/stylesource.h"
#include "shell/svview.h"

class AppProfile;
class CActiveXCtl;
class CClockWatch;
class CCommandActions;
class CCtlTable;
class CEmulationMenu;
class CMediaItem;
class ProfileFile;
class CNode;
class CPopupGrid;
class CPrjView;
class CSvAppState;
class CSvDoc;
class CProjectMedia;
class CProjectTree;
class CScreenRefHost;
class CSvItemContext;
class CUiResources;
class IPrompts;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QSplitter;
class QToolBar;
struct UserMenuEntry;

// The size of a screen's window in the pane: the screen's size, at most the
// pane's, grown by the window frame, and again at most the pane's.
CSize FitScreenWindowSize(CSize pane, CSize screen, const QMargins& frame);
// The style bar's "DrawAttr" choices that the frame keeps between runs.
struct DrawAttributes {
    static inline const QString kDefaultFont = QStringLiteral("-13 0 0 0 400 0 0 0 204 1 2 1 17");
    static inline const QString kDefaultFace = QStringLiteral("Arial");

    LOGFONT font;
    // The justification choice: 520 left, 521 centre, 522 right (0: left).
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

// The file dialog filter of an MFC filter string ("Text (*.a)|*.a||").
QString QtFileFilter(const QString& filter);

// The window title: the document title, or the program name alone.
QString FrameTitle(const QString& documentTitle, const QString& appName);

class CSvFrame : public QMainWindow,
                 public ICommandTarget,
                 public IFormCreationHost,
                 private IScreenWindows {
    Q_OBJECT
public:
    static constexpr int kProfileVersion = 5001;
    static constexpr WindowId kFirstViewId = 0xE900;
    static constexpr CommandId kCmdFileNew = 57600;
    static constexpr CommandId kCmdFileOpen = 57601;
    static constexpr CommandId kCmdPrintSetup = 57606;
    static constexpr CommandId kCmdFileSave = 57603;
    static constexpr CommandId kCmdAppExit = 57665;
    static constexpr CommandId kCmdAbout = 57664;
    static constexpr CommandId kCmdToggleSnap = 32809;
    static constexpr CommandId kCmdEmulation = 1046;
    static constexpr CommandId kCmdSelectItem = 138;
    static constexpr CommandId kCmdToggleTooltips = 32909;
    static constexpr uint32_t kIdsProjectFilter = 1130;
    static constexpr uint32_t kEmulationBitmap = 3086;
    static constexpr uint32_t kEmulationBitmapAlternate = 3087;
    // Timer 3 redraws the changed forms while emulation runs.
    static constexpr int kEmulationTimerMs = 100;
    // The caption style of a referenced screen's window.
    static constexpr uint32_t kCaptionStyle = 0x00C00000;

    // What a Screens Reference form asks for when it shows another screen
    // inside the view of its own (a copy, served once the event that asked
    // is done).
    struct ScreenRequest {
        // The screen's number in the host's node.
        int32_t screen = -1;
        // The view of the screen that holds the form.
        WindowId host = 0;
        // The form's rectangle in screen coordinates, which the window covers.
        CRect itemRect;
        // kCaptionStyle or 0.
        uint32_t extraStyle = 0;
    };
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
    CSvDoc* Document() const { return m_s.doc; }
    CSvView* FindView(WindowId id) const;
    std::vector<CSvView*> Views() const;
    bool HasOpenScreen() const { return !Views().empty(); }
    bool IsClosing() const { return m_closing; }

    // Shows the project (after the document opened or closed one).
    void OnDocumentChanged();
    // Opens the screen selected in the node tree, or brings its view forward.
    CSvView* OpenSelectedScreen();
    void CloseScreenView(CSvView* view);
    // The view of a screen shown inside a host is hidden and kept for the
    // screen's return (CScreenRefHost): the frame no longer counts it among
    // its views, while it stays bound to its screen, whose forms go on
    // taking values. Unparked, it is one of the frame's views again.
    void ParkScreenView(CSvView* view);
    void UnparkScreenView(CSvView* view);
    // Selects the view's screen in the tree and loads its node's channel base.
    void SyncTreeToView(CSvView* view);
    void CloseAllViews();
    void FitScreenWindows();
    // One view's window; one shown maximised first is sized once restored.
    void FitScreenWindow(CSvView* view);
    void FitScreenWindow(CSvView* view, CSize pane);
    static constexpr const char* kFittedProperty = "skvFitted";
    // The open views of the node's screens take its window style.
    void ApplyNodeWindowStyle(const CNode& node);

    // ----- jumps and hot keys -----
    // The first screen of the node selected in the node tree whose hot key
    // is the virtual-key code; null for none.
    CScreen* FindScreenByHotKey(uint32_t key) const;
    // Finds the screen of the number in the selected node; when the operator
    // holds its right, selects it and opens it once the current event is
    // done. False when there is no such screen, whatever the right.
    // A point in percent of the screen's size (from the left and from the
    // top) other than (0, 0) is scrolled to the middle of its view.
    bool JumpToScreen(uint32_t number, CPoint percent = CPoint());
    // Opens the selected screen (the queued half of a jump).
    void OnOpenScreenAt(CPoint percent = CPoint());

    // ----- emulation -----
    // The form table is disabled, the redraw timer runs and the Emulation
    // button is pressed exactly while on.
    void SetEmulationMode(bool on);
    // With reset the button shows its normal image and is released;
    // otherwise its image alternates at each call (the blink of the
    // emulation tick, which may call from another thread).
    void SetEmulationButton(bool reset);
    bool IsEmulationTimerActive() const { return m_emulationTimer.isActive(); }
    bool EmulationButtonAlternate() const { return m_emulationAlternate; }
    // Set while a screen is opened or emulation restarted: the emulation
    // tick skips its work meanwhile.
    bool IsOpeningScreen() const { return m_openingScreen; }
    void SetOpeningScreen(bool on) { m_openingScreen = on; }
    // Channel values reached the forms: the emulated screens' views draw
    // their changed forms once the current event is done. Any thread; calls
    // that come before that draw are served by it.
    void PostValuesArrived();
    void OnValuesArrived();
    // Restarts emulation for the active screen once the current event is
    // done; rebuild: the channel table is built again.
    void PostRestartEmulation(bool rebuild);
    void OnRestartEmulation(bool rebuild);
    // What restarting emulation does in the application.
    void SetRestartEmulationHandler(std::function<void(bool)> handler) {
        m_restartEmulation = std::move(handler);
    }
    // The application's own DataLink object, which the hosted components
    // get to pass channel values on (null while the classes are not served).
    void SetDataLinkSource(std::function<ComPtr<IUnknown>()> source) {
        m_dataLinkSource = std::move(source);
    }
    // The application's own BaseSkv object, through which the hosted
    // components read objects and channels (it asks the server for a node's
    // screens and the channel browser for a library's objects).
    void SetChannelBaseSource(std::function<ComPtr<IUnknown>()> source) {
        m_channelBaseSource = std::move(source);
    }
    // What runs when the system clock was set (checked while emulation runs).
    void SetTimeChangeHandler(std::function<void()> handler) { m_timeChange = std::move(handler); }
    // The tooltip setting (command 32909); it starts off.
    void OnToggleTooltips();
    // The editor went to the background or came back: the active view's
    // form tooltips follow.
    void OnActivateApp(bool active);
    bool TooltipsOn() const { return m_tooltips; }
    // Whether the screen's view shows the form tooltips.
    bool ViewTooltipsOn(const CScreen& screen) const {
        return m_tooltipViews.count(screen.ViewId()) > 0;
    }
    // Set while an undo or redo runs: one that the running one leads to
    // (through a prompt's event loop) is refused, the next key press is not.
    bool IsUndoGuardSet() const { return m_undoGuard; }

    // Opens the requested screen in a window inside the host view, over
    // the form, when the screen is still to be shown there (a Screens
    // Reference marked it, CScreenRefHost::OpenInside). The node tree's
    // selection stays.
    void OnOpenReferencedScreen(const ScreenRequest& request);
    // What Screens Reference forms reach.
    CScreenRefHost& ScreenRefs() const { return *m_screenRefs; }
    const CSvAppState& AppState() const { return *m_s.state; }
    // The request being served; null otherwise.
    const ScreenRequest* CurrentScreenRequest() const {
        return m_screenRequest ? &*m_screenRequest : nullptr;
    }
    // False when a save question was cancelled or a save failed.
    bool QuerySaveProject();

    // ----- the project and the printer (svframefile.cpp) -----
    // File > New: after the save questions the project closes and the
    // editor is left empty. Refused while emulation runs.
    void OnFileNew();
    // After the save questions, the project file at path opens in place of
    // the open project; refused while emulation runs.
    void OpenProject(const QString& path);
    // The printer, paper and orientation that printing uses.
    void OnPrintSetup();
    // A warning raised outside any load: the warnings of one turn of the
    // event loop are told together once it is over.
    void QueueWarning(const QString& text);

    // ----- media sets -----
    // The entry of a kind (0 texts, 1 bitmaps, 2 metafiles), name and key,
    // found or made in the project's set, with a use counted for the
    // caller. Without a name the style bar's choice would be meant; with no
    // style bar yet that is null.
    CMediaItem* GetMediaEntry(int kind, const QString& name, uint32_t key);
    // The project's media sets, which the style bar's pickers choose from.
    CProjectMedia* ProjectMedia() const;
    // The project's object libraries, which the Object block compares with.
    const CProjectTree* LibraryTree() const;
    // ----- the library tree and its preview (svframelibrary.cpp) -----
    // Tells the Object block, once the current event is done, that a
    // library object was chosen (the library tree's selection changed).
    void NotifyObjectSelBlock();
    // Opens the object selected in the library tree in a view that takes
    // no input, the auxiliary window; an object already open in a view of
    // its own only comes forward.
    CSvView* OpenLibraryPreview();
    // Closes and forgets the auxiliary window.
    void CloseAuxWindow();
    CSvView* AuxWindow() const { return m_auxView; }
    // The three sets (texts, bitmaps, metafiles) from or to a project ini file.
    void LoadMediaSets(const ProfileFile& ini);
    void SaveMediaSets(ProfileFile& ini) const;

    void SetPromptText(const QString& text);
    // Paints pane 0 now, while a long load or save holds the event loop.
    void RepaintPromptPane();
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

    // The form table shows the lists of the view's screen root, or nothing
    // with clear; nothing happens while closing.
    void RefreshFormTable(CSvView* view, bool clear = false);
    CCtlTable* FormTable() const { return m_formTable; }

    CPrjView* ProjectView() const { return m_prjView; }
    QMdiArea* ScreenPane() const { return m_screenPane; }
    CCommandActions* Actions() const { return m_actions; }
    GridSettings Grid() const { return m_grid; }
    const DrawAttributes& DrawAttr() const { return m_drawAttr; }
    // The style bar keeps its font, justification and colours here.
    DrawAttributes& DrawAttrStore() { return m_drawAttr; }

    // ----- tools and the form toolbars (svframetools.cpp) -----
    // The current tool: -1 for the selection tool, else the tool's id.
    int CurrentTool() const override { return m_currentTool; }
    // 0 until a form tool is chosen, then 1 for a static, 2 for a dynamic one.
    int ToolGroupMark() const override { return m_toolGroupMark; }
    // The variant chosen for a tool (its first one until another is taken).
    uint16_t ToolVariant(CommandId tool) const;
    // Shows the variants of the current tool under its button; false when
    // the tool is not current, has none or the picker is already open.
    bool ShowVariants(CommandId tool);
    // Takes a variant for a tool: the button shows it and new forms use it.
    void ApplyVariant(CommandId tool, uint16_t variant);
    CPopupGrid* VariantPicker() const { return m_variantPicker; }
    // The static (false) or dynamic (true) forms toolbar.
    QToolBar* FormToolBar(bool dynamic) const;
    // The state the tool commands are enabled by.
    ToolEnableState ToolState() const;

    // ----- editing, styles and frame commands (svframeedit.cpp) -----
    // Clears the active view's selection and hides the style bar (or goes
    // back to the selection tool); nothing in emulation or while closing.
    void FlushSelection();
    // The style bar's Apply: one undo step, every selected form, the node
    // marked modified, the blocks' modified flags cleared.
    void ApplyStyleToSelection();
    void ApplyStyleToForm(CSkvItem* form);
    bool CanPaste() const;
    void OnCopy();
    void OnDeleteSelected();
    void OnNewScreenOrGroup();
    // The Commands popup and the emulation keys of the node's user menu.
    void SetupEmulationMenu(bool on, bool rebuildKeys);
    CEmulationMenu* EmulationMenu() const { return m_emulationMenu; }
    // The style bar; until one is set, choices kept in memory.
    IStyleSource& StyleSource() const { return *m_styleSource; }
    void SetStyleSource(IStyleSource* source);
    // The style bar: its choices are the style source, its widget goes
    // into the host under the project view; the frame forgets it when the
    // widget goes. The project column is never narrower than the widget's
    // minimum width, whether the bar shows or not.
    void SetStyleBar(IStyleSource* source, QWidget* widget);
    QWidget* StyleBarHost() const { return m_styleBarHost; }
    // The form classes' side of applying styles; null: none.
    void SetFormStyleSteps(IFormStyleSteps* steps) { m_formStyleSteps = steps; }
    // The entries of a node's user menu, and what runs entry index of it.
    void SetUserMenuHooks(std::function<std::vector<UserMenuEntry>(CNode&)> entries,
                          std::function<void(CNode&, int index)> run) {
        m_userMenuEntries = std::move(entries);
        m_userMenuRun = std::move(run);
    }
    // Told each time the form table is given a view's forms again (tests).
    void SetFormTableRefresh(std::function<void(CSvView*)> refresh) {
        m_formTableRefresh = std::move(refresh);
    }
    // Joins the project file to the open one; false when it failed.
    void SetJoinProjectHandler(std::function<bool(const QString& path)> join) {
        m_joinProject = std::move(join);
    }
    // Where the help file is looked for (tests).
    void SetHelpFile(const QString& path) { m_helpFile = path; }
    // ----- settings, full screen and the tool windows (svframefull.cpp) -----
    static constexpr CommandId kCmdSettings = 3026;
    static constexpr CommandId kCmdFullScreen = 32780;
    static constexpr CommandId kCmdServiceWindows = 32771;
    // Posted after full screen ends; nothing handles it but the frame.
    static constexpr CommandId kCmdAfterFullScreen = 32782;
    enum ToolWindowKind { kProjectWindow, kStyleWindow, kContentsWindow, kToolWindowCount };
    // The "General settings" sheet.
    void OnSettings();
    void OnFullScreen();
    bool IsFullScreen() const { return m_fullScreen; }
    // Null until full screen was first entered.
    CBoatFrame* ToolWindow(int kind) const { return m_toolWindows[kind]; }
    void OnServiceWindows();
    // In full screen the tool windows of the project view and the form
    // table, outside it the panes themselves.
    void ShowProjectView(bool show);
    void ShowFormTable(bool show);
    // The main toolbar, the static forms, dynamic forms and service bars.
    enum BarKind { kMainBar, kStaticBar, kDynamicBar, kServiceBar, kBarCount };
    QToolBar* Bar(int kind) const;

signals:
    // The frame has written its settings and is going away.
    void Closed();
    // Pane 0 got a text (empty: cleared).
    void PromptTextShown(const QString& text);
    // The Object block's command 210 (see NotifyObjectSelBlock).
    void LibraryObjectChosen();

protected:
    void closeEvent(QCloseEvent* event) override;
    // A file dropped on the window opens as the project.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLayout();
    // The project view's strings and its hooks into the frame.
    void ConnectProjectView();
    void BuildBars();
    void ReadProfile();
    void WriteProfile();
    void UpdateTitle();
    void OpenProjectDialog();
    void OnViewClosed(CSvView* view);
    // node: a library whose object selected in the library tree opens.
    CSvView* OpenSelectedScreenNow(CNode* node = nullptr);
    // The view of a screen shown inside host over a form.
    CSvView* OpenEmbeddedView(CSvView& host, CScreen& screen, const ScreenRequest& request);
    void ConnectLibraryTree();
    void ForgetTreeSelection();
    QString ProjectFileFilter() const;
    void OnEmulationTimer();
    // The system clock was set: the document and its screens take the new time.
    void OnTimeChange();
    // Emulation is stopped before the window closes.
    void StopEmulationForClose();

    // ----- IScreenWindows -----
    std::vector<CScreen*> ScreensInPane() const override;
    void DrawChangedForms(CScreen& screen) override;
    void SetViewTooltips(CScreen& screen, bool on) override;
    void EnableView(CScreen& screen, bool enabled) override;
    bool TooltipsSetting() const override { return m_tooltips; }
    // (animation.cpp)
    void CollectAnimatedForms(CScreen& screen) override;
    void DrawAnimatedForms(CScreen& screen) override;
    void FreeAnimatedForms(CScreen& screen) override;

    // ----- tools (svframetools.cpp) -----
    void RegisterToolCommands();
    // (svframefile.cpp)
    void RegisterFileCommands();
    // Before another project (or none) takes the open one's place: false
    // while emulation runs or when a save question was cancelled; otherwise
    // the views are closed.
    bool LeaveProject();
    void ShowQueuedWarnings();
    void OnToolCommand(CommandId id);
    void OnSelectTool();
    void SetToolGroup(bool isStatic);
    void SetToolCursor(bool clearSelection);
    void UpdateToolButtons();
    // The tool choices that a screen about to become active cannot use.
    void UpdateObjectTool(const CSvView* view);
    // Gives a new view the creation of forms.
    void AttachFormCreation(CSvView* view);
    void CancelNewFormInActiveView();
    void UndoInActiveView(bool redo);
    // IFormCreationHost
    CScreen* SelectedScreen() const override { return GetSelectedScreen(0); }
    bool IsEmulating() const override;
    void SnapPoint(CPoint& p) const override;
    NewFormStyle CurrentStyle() const override;
    void ShowFormSize(CSize size) override;
    void FormAdded(CSvView& view, CSkvItem& form) override;
    CScreen* ChosenLibraryObject() const override;
    CNode* ChosenLibrary() const override;
    void FillNewObject(CObjectCtl& form) override;
    bool PrepareNewForm(CSkvItem& form) override;
    bool AllowsNewForm(CommandId tool) override;
    void ChooseSelectionTool() override { OnSelectTool(); }
    void Beep() override;
    void RefuseWithMessage(uint32_t stringId) override;
    // Hosted components (svframehosted.cpp): what their forms ask of the
    // frame, "Select ActiveX" for the ActiveX tool, and the property pages.
    void SetUpHostedComponents();
    void ChooseActiveXClass();
    void ShowActiveXPages(CActiveXCtl& form, WindowId view);
    void RegisterEditCommands();
    // The Layout menu and the service toolbar (svframealign.cpp).
    void RegisterAlignCommands();
    // The library objects' channel list, and what Objects ask of the
    // channel base and the libraries (svframeobjects.cpp).
    void RegisterObjectCommands();
    // A view's "Select Controlled Items" puts the tool and the style bar
    // aside while it picks.
    void SetUpControlledItems(CSvView* view);
    void SetUpViewEditing(CSvView* view);
    CommandId RunViewMenu(const QPoint& global);
    // svframeedit.cpp
    void RegisterFrameEditCommands();
    static bool FrameTakesViewCommand(CommandId id);
    void SyncActiveView();
    void OnHelp();
    void OnJoinProject();
    // "Resources...": the resource library editor over the settings folder.
    void OnResources();
    void OnUserMenuCommand(CommandId id);

    // ----- full screen (svframefull.cpp) -----
    struct FullScreenBarState {
        Qt::ToolBarArea area = Qt::TopToolBarArea;
        // Where the bar floated last in full screen; none before.
        std::optional<QPoint> floatPos;
    };
    struct PanePlace {
        QPointer<QWidget> parent;
        int index = -1;
        bool hidden = false;
    };
    void RegisterFullScreenCommands();
    void EnterFullScreen();
    void LeaveFullScreen();
    void FloatBarsForFullScreen();
    void FloatBarForFullScreen(QToolBar* bar, FullScreenBarState& state, int& stack);
    void RestoreBarsAfterFullScreen();
    void RestoreBar(QToolBar* bar, FullScreenBarState& state);
    CBoatFrame* HostInToolWindow(int kind, QWidget* pane, const QString& caption, bool show);
    void ReturnFromToolWindow(int kind, const PanePlace& place);
    bool m_fullScreen = false;
    CBoatFrame* m_toolWindows[kToolWindowCount] = {};
    PanePlace m_panePlaces[kToolWindowCount];
    PanePlace m_screenPanePlace;
    QList<int> m_splitterSizes[3];
    QByteArray m_barsBeforeFullScreen;
    Qt::WindowStates m_windowStateBeforeFullScreen;
    int m_paneFrameBeforeFullScreen = 0;
    FullScreenBarState m_barStates[kBarCount];

    Services m_s;
    CCommandMap m_commands;
    CCommandActions* m_actions = nullptr;
    QSplitter* m_mainSplitter = nullptr;
    QSplitter* m_projectSplitter = nullptr;
    QSplitter* m_screenSplitter = nullptr;
    CPrjView* m_prjView = nullptr;
    QWidget* m_styleBarHost = nullptr;
    CCtlTable* m_formTable = nullptr;
    // The view whose screen the form table shows.
    QPointer<CSvView> m_formTableView;
    QMdiArea* m_screenPane = nullptr;
    // Compared with, never reached through: it may be going with the pane.
    const QObject* m_screenViewport = nullptr;
    QLabel* m_panes[4] = {};
    std::map<WindowId, QPointer<CSvView>> m_views;
    QPointer<CSvView> m_activeView;
    // The library preview's view (the auxiliary window); null when none.
    QPointer<CSvView> m_auxView;
    WindowId m_nextViewId = kFirstViewId;
    int m_projectViewHeight = 120;
    GridSettings m_grid;
    DrawAttributes m_drawAttr;
    bool m_closing = false;
    QStringList m_queuedWarnings;
    bool m_openingFromJump = false;
    bool m_openingScreen = false;
    bool m_closeAfterEmulation = false;
    bool m_emulationAlternate = false;
    bool m_tooltips = false;
    bool m_undoGuard = false;
    std::atomic<bool> m_valuesPending{false};
    QTimer m_emulationTimer;
    std::set<WindowId> m_tooltipViews;
    std::function<void(bool)> m_restartEmulation;
    std::function<void()> m_timeChange;
    std::function<ComPtr<IUnknown>()> m_dataLinkSource;
    std::function<ComPtr<IUnknown>()> m_channelBaseSource;
    std::unique_ptr<CClockWatch> m_clockWatch;
    std::optional<ScreenRequest> m_screenRequest;
    std::unique_ptr<CScreenRefHost> m_screenRefs;
    int m_currentTool = -1;
    int m_toolGroupMark = 0;
    std::map<CommandId, uint16_t> m_toolVariants;
    // The class of the next ActiveX Controls form.
    CLSID m_activeXClass;
    CPopupGrid* m_variantPicker = nullptr;
    CCopyList m_copyList;
    std::function<CommandId(const QPoint&)> m_viewMenuRunner;
    CMemoryStyleSource m_memoryStyle;
    IStyleSource* m_styleSource = &m_memoryStyle;
    IFormStyleSteps* m_formStyleSteps = nullptr;
    CEmulationMenu* m_emulationMenu = nullptr;
    std::function<std::vector<UserMenuEntry>(CNode&)> m_userMenuEntries;
    std::function<void(CNode&, int)> m_userMenuRun;
    std::function<void(CSvView*)> m_formTableRefresh;
    std::function<bool(const QString&)> m_joinProject;
    QString m_helpFile;
};
