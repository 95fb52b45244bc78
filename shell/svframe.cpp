/*
 * Runs the main window: it builds the splitters, bars and status panes, answers frame commands
 * through the router, and opens, fits, parks and closes the views of screens. Open views are kept
 * in a map by id, and a screen carries the id of its view, so tree, document and frame find each
 * other through FindView. Activating a view moves the router's target, the tree's selection and
 * the form table along with it. Work that must not run inside the event that asked for it, such as
 * jumps, emulation restarts and arriving values, is queued to the event loop. Closing stops
 * emulation, asks about unsaved work, writes the profile and then releases the views before the
 * document; m_closing turns late callbacks away.
 */
#include "shell/svframe.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QThread>
#include <QToolBar>
#include <QTreeView>
#include <algorithm>

#include "platform/io/appprofile.h"
#include "platform/io/cnumbers.h"
#include "platform/ui/commandactions.h"
#include "platform/ui/icons.h"
#include "platform/ui/prompts.h"
#include "platform/ui/uiresources.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/screensettings.h"
#include "project/svdoc.h"
#include "project/treerules.h"
#include "project/undolist.h"
#include "shell/appstate.h"
#include "shell/clockwatch.h"
#include "shell/ctltable.h"
#include "shell/screenrefhost.h"
#include "shell/screenwindowstyle.h"
#include "shell/serverchannelaccess.h"
#include "shell/svitemcontext.h"

namespace {

const QString kGeneral = QStringLiteral("General");
const QString kVersion = QStringLiteral("Version");
const QString kProjectView = QStringLiteral("Project View");
const QString kSizes = QStringLiteral("Sizes");
// DrawAttributes reads and writes the same section through literals of its own, so a change of
// this name has to be made there too.
const QString kDrawAttr = QStringLiteral("DrawAttr");
const QString kToolBars = QStringLiteral("ToolBars");
const QString kBarState = QStringLiteral("State");
// The lower bound for the stored column and row sizes and for the project view's height above the
// style bar.
constexpr int kMinPane = 30;
// The project column and the project view's height at the first start (no
// sizes kept yet): the tree's names and the style bar of most forms fit.
constexpr int kFirstColumn = 300;
constexpr int kFirstRows = 260;

// Two integers of a "%d %d" value; the defaults for anything else.
std::pair<int, int> ReadPair(const QString& text, int a, int b) {
    // Each number falls back by itself: "150 x" gives 150 and the second default, while a text
    // with one part gives both defaults. Parts after the second are ignored.
    const QStringList parts = text.simplified().split(u' ');
    if (parts.size() < 2) return {a, b};
    return {int(ParseIntC(parts[0]).value_or(a)), int(ParseIntC(parts[1]).value_or(b))};
}

}  // namespace

// The frame is added to the smaller of pane and screen, and the sum is cut to the pane again. With
// a frame of 4, a pane 800 wide and a screen 640 wide give 644; a screen 2000 wide gives 804, cut
// to 800.
CSize FitScreenWindowSize(CSize pane, CSize screen, const QMargins& frame) {
    const int w = std::min(pane.cx, screen.cx) + frame.left() + frame.right();
    const int h = std::min(pane.cy, screen.cy) + frame.top() + frame.bottom();
    return CSize(std::max(0, std::min(int(pane.cx), w)), std::max(0, std::min(int(pane.cy), h)));
}

// The result is dereferenced unchecked, so the default font text must stay a valid list of 13
// numbers.
DrawAttributes::DrawAttributes() {
    font = *ParseFont(kDefaultFont, kDefaultFace);
}

// All or nothing: a count other than 13 or one part that is no number gives nullopt, and the
// caller keeps the font it had. The first five numbers fill the 32-bit fields, the other eight the
// byte fields.
std::optional<LOGFONT> DrawAttributes::ParseFont(const QString& numbers, const QString& face) {
    const QStringList parts = numbers.simplified().split(u' ', Qt::SkipEmptyParts);
    if (parts.size() != 13) return std::nullopt;
    long long v[13];
    for (int i = 0; i < 13; ++i) {
        const auto n = ParseIntC(parts[i]);
        if (!n) return std::nullopt;
        v[i] = *n;
    }
    LOGFONT f;
    f.lfHeight = int32_t(v[0]);
    f.lfWidth = int32_t(v[1]);
    f.lfEscapement = int32_t(v[2]);
    f.lfOrientation = int32_t(v[3]);
    f.lfWeight = int32_t(v[4]);
    uint8_t* bytes[8] = {&f.lfItalic,  &f.lfUnderline,     &f.lfStrikeOut,
                         &f.lfCharSet, &f.lfOutPrecision,  &f.lfClipPrecision,
                         &f.lfQuality, &f.lfPitchAndFamily};
    // The cast keeps the low eight bits, so a stored 258 becomes 2.
    for (int i = 0; i < 8; ++i) *bytes[i] = uint8_t(v[5 + i]);
    // A LOGFONT face name has room for 32 characters including the closing zero.
    f.SetFaceName(face.left(31));
    return f;
}

// The order of the numbers is the one ParseFont expects; a field moved here must move there as
// well, or stored fonts are read back wrongly.
QString DrawAttributes::FormatFont(const LOGFONT& f) {
    return FormatC("%d %d %d %d %d %d %d %d %d %d %d %d %d", f.lfHeight, f.lfWidth, f.lfEscapement,
                   f.lfOrientation, f.lfWeight, f.lfItalic, f.lfUnderline, f.lfStrikeOut,
                   f.lfCharSet, f.lfOutPrecision, f.lfClipPrecision, f.lfQuality,
                   f.lfPitchAndFamily);
}

// Starts from the constructor's defaults, so a stored font that does not parse leaves the default
// font in place while the other settings are still taken.
DrawAttributes DrawAttributes::Read(const AppProfile& p) {
    DrawAttributes a;
    const QString section = QStringLiteral("DrawAttr");
    if (const auto font =
            ParseFont(p.GetProfileString(section, QStringLiteral("Font"), kDefaultFont),
                      p.GetProfileString(section, QStringLiteral("FontName"), kDefaultFace)))
        a.font = *font;
    a.textJustification = uint16_t(p.GetProfileInt(section, QStringLiteral("TextJust"), 0));
    // The defaults appear twice on purpose: the text serves when the entry is absent, the two
    // numbers when it is there but cannot be read.
    const auto [fg, fill] = ReadPair(
        p.GetProfileString(section, QStringLiteral("Colors"), QStringLiteral("14 1")), 14, 1);
    a.foreground = uint16_t(fg);
    a.fill = uint16_t(fill);
    return a;
}

void DrawAttributes::Write(AppProfile& p) const {
    const QString section = QStringLiteral("DrawAttr");
    p.WriteProfileString(section, QStringLiteral("Font"), FormatFont(font));
    p.WriteProfileString(section, QStringLiteral("FontName"), font.FaceName());
    p.WriteProfileInt(section, QStringLiteral("TextJust"), textJustification);
    p.WriteProfileString(section, QStringLiteral("Colors"),
                         QStringLiteral("%1 %2").arg(foreground).arg(fill));
}

// A title "Plant" with the name "App" gives "Plant - App"; a blank title gives the name alone,
// without the dash.
QString FrameTitle(const QString& documentTitle, const QString& appName) {
    const QString title = documentTitle.trimmed();
    return title.isEmpty() ? appName : title + QStringLiteral(" - ") + appName;
}

// The order of the steps matters. The actions exist before the bars are built from them, the
// layout before the hooks into its widgets, and the bars before the profile is read. Commands are
// registered in groups along the way, and the last step shows the document that is already there.
CSvFrame::CSvFrame(const Services& services, QWidget* parent) : QMainWindow(parent), m_s(services) {
    setObjectName(QStringLiteral("CSvFrame"));
    m_actions = new CCommandActions(m_s.resources->Commands(), *m_s.router, this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { OnActivateApp(state == Qt::ApplicationActive); });
    m_commands.On(CPrjView::kCmdOpen, [this] { OpenSelectedScreen(); })
        .On(CPrjView::kCmdCloseScreen,
            [this] {
                if (CScreen* s = GetSelectedScreen(0)) CloseScreenView(FindView(s->ViewId()));
            })
        .On(CPrjView::kCmdLoad, [this] { m_prjView->LoadSelectedNode(); })
        .On(CPrjView::kCmdUnload,
            [this] {
                // Emulation ends while the screens it runs are still there.
                StopEmulationForClose();
                m_prjView->UnloadSelectedNode();
            })
        .On(CPrjView::kCmdSave, [this] { m_prjView->SaveSelectedNode(); })
        .On(kCmdFileOpen, [this] { OpenProjectDialog(); })
        .On(kCmdFileSave,
            [this] {
                QString error;
                // A failed save with an empty error text ends without a message box.
                if (!m_s.doc->SaveProjectSettings({}, &error) && !error.isEmpty())
                    m_s.prompts->Message(error, windowTitle(), PromptButtons::Ok,
                                         PromptIcon::Error);
            })
        .On(kCmdAppExit, [this] { close(); })
        .On(kCmdToggleTooltips, [this] { OnToggleTooltips(); })
        .OnUpdate(kCmdToggleTooltips, [this](CCmdUI& ui) { ui.SetCheck(m_tooltips); })
        .On(kCmdToggleSnap,
            [this] {
                m_s.state->snapOn = !m_s.state->snapOn;
                ShowSnapPane();
            })
        .OnUpdate(kCmdToggleSnap, [this](CCmdUI& ui) { ui.SetCheck(m_s.state->snapOn); })
        .OnUpdate(CPrjView::kCmdOpen, [this](CCmdUI& ui) { ui.Enable(GetSelectedScreen(0)); })
        .OnUpdate(CPrjView::kCmdCloseScreen,
                  [this](CCmdUI& ui) {
                      CScreen* s = GetSelectedScreen(0);
                      // A screen can be selected without being open, so the command also needs a
                      // view for it.
                      ui.Enable(s && FindView(s->ViewId()));
                  })
        .OnUpdate(CPrjView::kCmdLoad,
                  [this](CCmdUI& ui) {
                      CNode* n = GetSelectedNode(1);
                      ui.Enable(n && !n->IsLoaded());
                  })
        .OnUpdate(CPrjView::kCmdUnload,
                  [this](CCmdUI& ui) {
                      CNode* n = GetSelectedNode(1);
                      ui.Enable(n && n->IsLoaded());
                  })
        .OnUpdate(CPrjView::kCmdSave, [this](CCmdUI& ui) {
            CNode* n = GetSelectedNode(1);
            ui.Enable(n && n->IsLoaded());
        });
    RegisterEditCommands();
    RegisterAlignCommands();
    RegisterObjectCommands();
    m_s.router->SetTarget(RouteStage::Frame, this);
    m_clockWatch = std::make_unique<CClockWatch>(*m_s.state);
    m_emulationTimer.setInterval(kEmulationTimerMs);
    connect(&m_emulationTimer, &QTimer::timeout, this, &CSvFrame::OnEmulationTimer);
    m_s.doc->SetScreenWindows(this);
    m_screenRefs = std::make_unique<CScreenRefHost>(*this);
    m_s.context->SetScreenReferences(m_screenRefs.get());
    m_s.context->SetViewLookup([this](WindowId id) { return FindView(id); },
                               [this] { return m_activeView ? m_activeView->Id() : 0; });
    BuildLayout();
    BuildBars();
    RegisterToolCommands();
    SetUpHostedComponents();
    RegisterFullScreenCommands();
    // Comes after BuildBars because restoreState finds the tool bars by their object names, and
    // bars added later would miss their stored places.
    ReadProfile();
    RegisterFrameEditCommands();
    RegisterFileCommands();
    // Needs the panes made by BuildBars and the snap setting read by ReadProfile.
    ShowSnapPane();
    OnDocumentChanged();
}

CSvFrame::~CSvFrame() {
    // The widgets go first, while the frame they report to still exists.
    // The panes go back into the splitters that delete them.
    if (m_fullScreen) LeaveFullScreen();
    // The frame's callbacks test this flag, so signals sent while the widgets are being deleted
    // return early. Full screen is left before it is set.
    m_closing = true;
    m_emulationTimer.stop();
    // The table holds pointers to the child lists of a screen, so it lets go of them before the
    // views are released.
    m_formTable->SetLists(nullptr, nullptr);
    m_s.doc->SetScreenWindows(nullptr);
    disconnect(m_screenPane, nullptr, this, nullptr);
    m_screenPane->viewport()->removeEventFilter(this);
    m_styleBarHost->removeEventFilter(this);
    // Views() returns a copy, which lets OnViewClosed erase entries from the map during the loop.
    for (CSvView* v : Views()) {
        // Without the filter a Close event of the window cannot reach OnViewClosed a second time.
        if (v->parentWidget()) v->parentWidget()->removeEventFilter(this);
        OnViewClosed(v);
    }
    delete m_mainSplitter;
    m_s.context->SetViewLookup({}, {});
    m_s.context->SetScreenReferences(nullptr);
    m_s.context->SetWarningSink({});
    // The stage is cleared only while it still names this frame, so a target set by someone else
    // stays.
    if (m_s.router->Target(RouteStage::Frame) == this)
        m_s.router->SetTarget(RouteStage::Frame, nullptr);
}

// Nests two vertical splitters in a horizontal one: the project view above the style bar's host on
// the left, the form table above the screen pane on the right. Creation order fixes the splitter
// indexes, and the setSizes, sizes and setStretchFactor calls of this class count on them: index 0
// is the project column, the project view and the form table.
void CSvFrame::BuildLayout() {
    m_mainSplitter = new QSplitter(Qt::Horizontal, this);
    m_projectSplitter = new QSplitter(Qt::Vertical, m_mainSplitter);
    m_screenSplitter = new QSplitter(Qt::Vertical, m_mainSplitter);
    m_prjView = new CPrjView(*m_s.doc, *m_s.prompts, m_projectSplitter);
    m_prjView->SetCommandSink([this](CommandId id) { m_s.router->Dispatch(id); });
    // Runs before a node's screens are unloaded, so no view is left pointing at a screen that is
    // gone. Each matching view is closed, whether it stands in the pane or inside another screen.
    m_prjView->SetBeforeUnload([this](CNode& node) {
        for (CSvView* v : Views())
            if (v->Node() == &node) CloseScreenView(v);
    });
    if (const MenuEntry* menus = m_s.resources->Menu(QStringLiteral("1024")))
        m_prjView->SetMenus(m_actions, menus);
    ConnectProjectView();
    ConnectLibraryTree();
    // The style bar and the form table come with their own parts.
    m_styleBarHost = new QWidget(m_projectSplitter);
    m_styleBarHost->setObjectName(QStringLiteral("StyleBarHost"));
    m_styleBarHost->installEventFilter(this);
    // The project view's height under a shown style bar is the user's.
    connect(m_projectSplitter, &QSplitter::splitterMoved, this, [this] {
        // While the host is hidden the project view fills the whole column; taking that height
        // would overwrite the one the user chose.
        if (!m_styleBarHost->isHidden()) m_projectViewHeight = m_projectSplitter->sizes().value(0);
    });
    CCtlTable::Services table;
    table.strings = &m_s.resources->Strings();
    table.prompts = m_s.prompts;
    // The base is asked for at each call and not stored, so the table follows a change of the
    // context's channels. It is null while those are not a server connection.
    table.channelBase = [this]() -> IChannelBase* {
        auto* access = dynamic_cast<CServerChannelAccess*>(m_s.context->Channels());
        return access ? access->Base() : nullptr;
    };
    table.activeView = [this] { return m_activeView.data(); };
    // A tab change leaves no selection behind.
    table.flushSelection = [this] { FlushSelection(); };
    m_formTable = new CCtlTable(std::move(table), m_screenSplitter);
    m_screenPane = new QMdiArea(m_screenSplitter);
    m_screenPane->setObjectName(QStringLiteral("ScreenPane"));
    m_screenPane->setBackground(QApplication::palette().brush(QPalette::Dark));
    // Qt passes null when no sub-window is active; the view target and the form table are then
    // cleared. Otherwise the router, the tree and the table all follow the new view.
    connect(m_screenPane, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
        if (m_closing) return;
        m_activeView = w ? qobject_cast<CSvView*>(w->widget()) : nullptr;
        m_s.router->SetTarget(RouteStage::View, m_activeView.data());
        if (m_activeView && m_activeView->Screen()) SyncTreeToView(m_activeView);
        RefreshFormTable(m_activeView, !m_activeView);
        // The channel table's window follows the shown screen.
        if (m_activeView && m_s.state->emulation) PostRestartEmulation(false);
    });
    m_mainSplitter->setStretchFactor(1, 1);
    m_screenSplitter->setStretchFactor(1, 1);
    m_projectSplitter->setStretchFactor(0, 1);
    setCentralWidget(m_mainSplitter);
    m_screenViewport = m_screenPane->viewport();
    m_screenPane->viewport()->installEventFilter(this);
}

void CSvFrame::BuildBars() {
    const CUiResources& res = *m_s.resources;
    if (const MenuEntry* menu = res.Menu(QString::fromLatin1(CUiResources::kMainMenu)))
        m_actions->BuildMenuBar(menuBar(), *menu);
    struct Bar {
        const char* name;
        Qt::ToolBarArea area;
    };
    for (const Bar& b : {Bar{"128", Qt::TopToolBarArea}, Bar{"3130", Qt::TopToolBarArea},
                         Bar{"145", Qt::LeftToolBarArea}, Bar{"ID_DYNBAR", Qt::RightToolBarArea}}) {
        // A tool bar without a resource is left out and the others are still built.
        const ToolbarResource* resource = res.Toolbar(QString::fromLatin1(b.name));
        if (!resource) continue;
        auto* bar = new QToolBar(this);
        // The saved layout refers to the bars by these names, so renaming one loses its stored
        // place.
        bar->setObjectName(QStringLiteral("ToolBar%1").arg(QString::fromLatin1(b.name)));
        m_actions->BuildToolBar(bar, *resource, res.Strings());
        addToolBar(b.area, bar);
    }
    m_actions->ApplyAccelerators(res.Accelerators(), this);
    // Pane 0 holds the prompt and takes the spare width, 1 the position, 2 the size and 3 the
    // short snap mark, hence its smaller minimum width.
    for (int i = 0; i < 4; ++i) {
        m_panes[i] = new QLabel(this);
        m_panes[i]->setObjectName(QStringLiteral("Pane%1").arg(i));
        if (i == 0)
            statusBar()->addWidget(m_panes[i], 1);
        else {
            m_panes[i]->setMinimumWidth(i == 3 ? 20 : 75);
            statusBar()->addPermanentWidget(m_panes[i]);
        }
    }
    connect(m_actions, &CCommandActions::PromptShown, this, &CSvFrame::SetPromptText);
}

// Without a profile the state keeps the values it has and the first-start sizes are used. The
// splitters are sized in both cases.
void CSvFrame::ReadProfile() {
    int column = kFirstColumn, rows = kFirstRows;
    if (AppProfile* p = m_s.profile) {
        const QString sizes = p->GetProfileString(kProjectView, kSizes, QString());
        // An absent entry keeps the first-start sizes, but a damaged one falls back to 120: "200
        // x" gives a column of 200 and 120 rows.
        if (!sizes.isEmpty()) std::tie(column, rows) = ReadPair(sizes, 120, 120);
        CSvAppState& st = *m_s.state;
        st.undoDepth = p->GetProfileInt(kDrawAttr, QStringLiteral("Undo depth"), 3);
        st.snapOn = p->GetProfileInt(kDrawAttr, QStringLiteral("Use snap"), 0) != 0;
        st.snapStep = int16_t(p->GetProfileInt(kDrawAttr, QStringLiteral("Snap value"), 5));
        m_grid.show = p->GetProfileInt(kDrawAttr, QStringLiteral("Use grid"), 0) != 0;
        m_grid.step = p->GetProfileInt(kDrawAttr, QStringLiteral("Grid step"), 5);
        m_s.context->SetHitTolerance(p->GetProfileInt(kDrawAttr, QStringLiteral("Sens zone"), 5));
        m_drawAttr = DrawAttributes::Read(*p);
        // The bars' layout is taken only when the profile carries the current version number; an
        // absent number reads as 0. The other settings are read regardless of it.
        if (p->GetProfileInt(kGeneral, kVersion, 0) == kProfileVersion)
            if (const auto state = p->GetProfileBinary(kToolBars, kBarState)) restoreState(*state);
    }
    column = std::max(column, kMinPane);
    rows = std::max(rows, kMinPane);
    // The column and the project view keep their sizes as the window
    // grows; the screens and the style bar take the rest.
    m_mainSplitter->setSizes({column, 1000});
    // Replaces the factors given in BuildLayout: index 0 no longer grows with the window in either
    // of these two splitters, index 1 does.
    m_mainSplitter->setStretchFactor(0, 0);
    m_mainSplitter->setStretchFactor(1, 1);
    m_projectSplitter->setSizes({rows, 1000});
    m_projectSplitter->setStretchFactor(0, 0);
    m_projectSplitter->setStretchFactor(1, 1);
    // Until the style bar is built its empty host stays hidden, so the
    // project view has the column; its stored height is kept as read.
    m_projectViewHeight = rows;
    m_styleBarHost->hide();
    // The form table starts closed.
    m_screenSplitter->setSizes({0, 1000});
}

// Writes the entries ReadProfile reads, under the same names. It has to run while the splitters
// and bars still have their final layout, so closeEvent calls it before the views are closed.
void CSvFrame::WriteProfile() {
    AppProfile* p = m_s.profile;
    if (!p) return;
    const CSvAppState& st = *m_s.state;
    m_drawAttr.Write(*p);
    p->WriteProfileInt(kDrawAttr, QStringLiteral("Undo depth"), st.undoDepth);
    p->WriteProfileInt(kDrawAttr, QStringLiteral("Use snap"), st.snapOn ? 1 : 0);
    p->WriteProfileInt(kDrawAttr, QStringLiteral("Snap value"), st.snapStep);
    p->WriteProfileInt(kDrawAttr, QStringLiteral("Use grid"), m_grid.show ? 1 : 0);
    p->WriteProfileInt(kDrawAttr, QStringLiteral("Grid step"), m_grid.step);
    p->WriteProfileInt(kDrawAttr, QStringLiteral("Sens zone"), m_s.context->HitTolerance());
    const QList<int> columns = m_mainSplitter->sizes();
    // With the style bar hidden the splitter reports the full column, so the remembered height is
    // written in its place.
    const int rows =
        m_styleBarHost->isHidden() ? m_projectViewHeight : m_projectSplitter->sizes().value(0);
    p->WriteProfileString(kProjectView, kSizes,
                          QStringLiteral("%1 %2").arg(columns.value(0)).arg(rows));
    p->WriteProfileInt(kGeneral, kVersion, kProfileVersion);
    // The switch H changes nothing: the bars' layout is always kept.
    p->WriteProfileBinary(kToolBars, kBarState, saveState());
}

bool CSvFrame::OnCommand(CommandId id) {
    // Once closing has begun the frame reports commands as not handled, since the project view may
    // already be gone.
    if (m_closing) return false;
    // The tree commands come after the frame's own.
    return m_commands.OnCommand(id) || (m_prjView && m_prjView->OnCommand(id));
}

bool CSvFrame::OnUpdate(CommandId id, CCmdUI& state) {
    if (m_closing) return false;
    return m_commands.OnUpdate(id, state) || (m_prjView && m_prjView->OnUpdate(id, state));
}

bool CSvFrame::HasCommand(CommandId id) const {
    return m_commands.HasCommand(id) || (m_prjView && m_prjView->HasCommand(id));
}

void CSvFrame::ConnectProjectView() {
    m_prjView->SetStrings(&m_s.resources->Strings());
    CPrjView::Hooks hooks;
    hooks.isEmulating = [this] { return m_s.state->emulation; };
    hooks.isClosing = [this] { return m_closing; };
    // The two values are bit masks, and one common bit is enough: access 6 with rights 2 gives 2
    // and is allowed, access 4 with rights 2 gives 0 and is refused. Outside emulation every
    // screen is allowed.
    hooks.hasScreenRight = [this](uint8_t access) {
        return !m_s.state->emulation || (access & m_s.state->screenRights) != 0;
    };
    // A parked view is no longer in the map and FindView would miss it, so parked views are
    // dropped separately, before the open one is closed.
    hooks.screenGoes = [this](CScreen& s) {
        m_screenRefs->DropParked(s);
        CloseScreenView(FindView(s.ViewId()));
    };
    // Applies to windows of the pane; a screen without a view, or one shown in another kind of
    // window, has no sub-window caption to change.
    hooks.screenRenamed = [this](CScreen& s, const QString& oldName) {
        CSvView* view = FindView(s.ViewId());
        if (auto* sub = view ? qobject_cast<QMdiSubWindow*>(view->parentWidget()) : nullptr)
            sub->setWindowTitle(RenamedCaption(sub->windowTitle(), oldName, s.Name()));
    };
    // A null screen means that the settings of the whole node changed. The window style is applied
    // before the fitting, because a different frame changes the size the windows need.
    hooks.settingsApplied = [this](CNode& node, CScreen* screen, const SettingsEffect& effect) {
        for (CSvView* v : Views())
            if (v->Node() == &node && (!screen || v->Screen() == screen)) v->RedrawImage();
        if (effect.styleChanged) ApplyNodeWindowStyle(node);
        if (effect.sizeChanged || effect.styleChanged) FitScreenWindows();
    };
    hooks.jumpTo = [this](CPoint percent) { OnOpenScreenAt(percent); };
    hooks.showStatus = [this](const QString& text) { SetPromptText(text); };
    m_prjView->SetHooks(std::move(hooks));
}

CNode* CSvFrame::GetSelectedNode(int which) const {
    return m_prjView ? m_prjView->GetSelectedRecord(which) : nullptr;
}

CScreen* CSvFrame::GetSelectedScreen(int which) const {
    return m_prjView ? m_prjView->GetSelectedScreen(which) : nullptr;
}

// With an empty name and a kind from 0 to 2, the style bar's current choice replaces both name and
// key. When nothing is chosen there, the lookup goes on with the arguments as given.
CMediaItem* CSvFrame::GetMediaEntry(int kind, const QString& name, uint32_t key) {
    // Without a name: the entry chosen in the style bar's picker.
    if (name.isEmpty() && kind >= 0 && kind <= 2)
        if (const std::optional<MediaChoice> chosen = StyleSource().CurrentMedia(MediaKind(kind)))
            return m_s.doc->Media().GetMediaEntry(kind, chosen->name, chosen->resourceId);
    return m_s.doc->Media().GetMediaEntry(kind, name, key);
}

CProjectMedia* CSvFrame::ProjectMedia() const {
    return m_s.doc ? &m_s.doc->Media() : nullptr;
}

const CProjectTree* CSvFrame::LibraryTree() const {
    return m_s.doc ? &m_s.doc->LibraryTree() : nullptr;
}

void CSvFrame::LoadMediaSets(const ProfileFile& ini) {
    m_s.doc->Media().LoadIni(ini);
}

void CSvFrame::SaveMediaSets(ProfileFile& ini) const {
    m_s.doc->Media().SaveIni(ini);
}

// Gives null for an unknown id, and for a parked view too, since parking takes it out of the map.
// Callers can therefore pass the id of a screen that is not open.
CSvView* CSvFrame::FindView(WindowId id) const {
    const auto it = m_views.find(id);
    return it == m_views.end() ? nullptr : it->second.data();
}

// Returns a copy without null entries, so callers may close views while they loop over it.
std::vector<CSvView*> CSvFrame::Views() const {
    std::vector<CSvView*> out;
    for (const auto& [id, view] : m_views)
        if (view) out.push_back(view);
    return out;
}

// The views go before the tree is rebuilt, because closing one still resets the bold mark of its
// screen in the tree.
void CSvFrame::OnDocumentChanged() {
    CloseAllViews();
    m_prjView->Rebuild();
    UpdateTitle();
}

void CSvFrame::UpdateTitle() {
    setWindowTitle(FrameTitle(m_s.doc->Title(), QStringLiteral("skenvar")));
}

// The old value of the flag is put back instead of false, so that an opening nested in another
// does not end the outer one's mark.
CSvView* CSvFrame::OpenSelectedScreen() {
    const bool opening = m_openingScreen;
    m_openingScreen = true;
    CSvView* view = OpenSelectedScreenNow();
    m_openingScreen = opening;
    return view;
}

// Returns the view opened or brought forward, or null when nothing suitable is selected or the
// rights do not allow it. With a node given, the screen comes from the library tree's selection.
// The screen is first taken back from any Screens Reference and any parked view, and only then is
// an open view looked for.
CSvView* CSvFrame::OpenSelectedScreenNow(CNode* given) {
    CNode* node = given ? given : GetSelectedNode(0);
    CScreen* screen = given ? GetSelectedScreen(CPrjView::kLibraryTree) : GetSelectedScreen(0);
    if (!node || !screen) return nullptr;
    const bool library = node->IsLibrary();
    // A project screen is opened through its group, whose name goes into the title; library
    // screens have none.
    if (!library && m_prjView->GetSelectedGroupName().isEmpty()) return nullptr;
    if (m_s.state->emulation && !(screen->Access() & m_s.state->screenRights)) return nullptr;
    // A screen shown inside a Screens Reference comes out into the pane.
    if (screen->NoWalk()) m_screenRefs->CloseInside(int32_t(screen->Number()), screen->HostView());
    // A view kept hidden for a switch back gives the screen up.
    m_screenRefs->DropParked(*screen);
    if (CSvView* open = FindView(screen->ViewId())) {
        // One view per screen: an open one only comes forward.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(open->parentWidget())) {
            m_screenPane->setActiveSubWindow(sub);
            sub->raise();
        }
        // Repeats what the activation handler does, since Qt sends no activation signal when the
        // window is already the active one.
        m_activeView = open;
        m_s.router->SetTarget(RouteStage::View, open);
        UpdateObjectTool(open);
        RefreshFormTable(open);
        if (m_s.state->emulation) PostRestartEmulation(false);
        return open;
    }
    // Gives "Node: Group: Screen" with the group's name cut to 16 characters, or "Node: Screen"
    // for a library.
    const QString title =
        library
            ? QStringLiteral("%1: %2").arg(node->Name(), screen->Name())
            : QStringLiteral("%1: %2: %3")
                  .arg(node->Name(), m_prjView->GetSelectedGroupName().left(16), screen->Name());
    // Counted up before use, so the number of a closed view does not pass to the next one and a
    // stale id finds nothing. A screen without a view carries 0.
    const WindowId id = ++m_nextViewId;
    auto* view = new CSvView(id, m_s.context->DrawingKit());
    view->SetGrid(m_grid);
    const PrintSettings& print = m_s.doc->Print();
    view->SetPrintSettings(
        m_s.prompts,
        PrintMargins{print.leftMargin, print.rightMargin, print.topMargin, print.bottomMargin},
        print.background);
    view->SetPrinterSetup(print.setup);
    QMdiSubWindow* sub = m_screenPane->addSubWindow(view, ScreenWindowFlags(node->WindowStyle()));
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(title);
    // Lets eventFilter see the Close event when the user shuts the window, which is how the frame
    // learns that the view goes.
    sub->installEventFilter(this);
    // Entered before the screen is set, so a lookup by id made during the setting already finds
    // the view.
    m_views[id] = view;
    SetUpViewEditing(view);
    view->SetScreen(node, screen);
    AttachFormCreation(view);
    m_prjView->SetScreenBold(screen, true);
    // A window that comes maximised (over a maximised one) is given its
    // size when it is first restored, once it has its frame back.
    connect(sub, &QMdiSubWindow::windowStateChanged, this,
            [this, sub, view](Qt::WindowStates before, Qt::WindowStates now) {
                // Goes on only for a change from maximised to the normal state, and only while the
                // window was not fitted yet. FitScreenWindow sets the property, so sizes the user
                // chooses later are not undone by another maximise and restore.
                if (m_closing || !(before & Qt::WindowMaximized) ||
                    (now & (Qt::WindowMaximized | Qt::WindowMinimized)) ||
                    sub->property(kFittedProperty).toBool())
                    return;
                QMetaObject::invokeMethod(
                    this,
                    [this, guard = QPointer<CSvView>(view)] {
                        // The call arrives through the event queue, and the view may have been
                        // closed by then; the guard is null in that case.
                        if (guard && !m_closing) FitScreenWindow(guard);
                    },
                    Qt::QueuedConnection);
            });
    // Shown before the fitting, which derives the frame's thickness from the real sizes of the
    // window and its viewport. The view is already bound to its screen here, and FitScreenWindow
    // skips one that is not.
    sub->show();
    m_activeView = view;
    m_s.router->SetTarget(RouteStage::View, view);
    FitScreenWindows();
    m_screenPane->setActiveSubWindow(sub);
    view->setFocus();
    RefreshFormTable(view);
    // A screen opened while emulation runs joins it after this event.
    if (m_s.state->emulation) PostRestartEmulation(false);
    return view;
}

void CSvFrame::SyncTreeToView(CSvView* view) {
    if (m_closing || !view || !view->Screen()) return;
    CNode* node = view->Node();
    // The selection is left alone when it already matches, so activating a view from the tree does
    // not select the same screen again.
    if (GetSelectedScreen(0) != view->Screen()) {
        m_prjView->setCurrentIndex(node && node->IsLibrary() ? 1 : 0);
        m_prjView->SelectScreen(view->Screen());
    }
    // The server holds the channel base of the node being worked on.
    if (node && !node->IsLibrary() && m_s.doc->ChannelBaseNode() != node)
        m_s.doc->LoadChannelBase(*node);
}

// The one place where the frame lets go of a view for good, reached from CloseScreenView, the
// window's Close event and the destructor. References are dropped from the outside in: screens
// shown inside, the form table, the tree's mark, the screen itself, then the map, the active view
// and the router's target. The widget is not deleted here.
void CSvFrame::OnViewClosed(CSvView* view) {
    if (!view) return;
    // The screens shown inside it go with it.
    m_screenRefs->CloseAllInside(view->Id());
    // The table lets go of the forms before they can go.
    if (!m_closing && (view == m_formTableView || view == m_activeView))
        RefreshFormTable(nullptr, true);
    if (CScreen* screen = view->Screen()) {
        m_prjView->SetScreenBold(screen, false);
        screen->SetView(0);
    }
    view->SetScreen(nullptr, nullptr);
    m_tooltipViews.erase(view->Id());
    m_views.erase(view->Id());
    if (m_activeView == view) m_activeView = nullptr;
    if (m_s.router->Target(RouteStage::View) == view)
        m_s.router->SetTarget(RouteStage::View, nullptr);
}

void CSvFrame::CloseScreenView(CSvView* view) {
    if (!view) return;
    OnViewClosed(view);
    if (auto* sub = qobject_cast<QMdiSubWindow*>(view->parentWidget())) {
        // OnViewClosed has already run, and with the filter in place the Close event would run it
        // again.
        sub->removeEventFilter(this);
        sub->close();
    } else if (auto* inside = qobject_cast<CRefScreenWindow*>(view->parentWidget())) {
        // Hidden at once but deleted only when control is back in the event loop, so a call that
        // came from inside the window can still finish.
        inside->hide();
        inside->deleteLater();
    }
}

// Hides a view without closing it. It leaves the map, the table, the tree's bold mark and the
// router as in OnViewClosed, but keeps its screen, and the screen keeps its view id.
// UnparkScreenView can therefore bring it back under the same id.
void CSvFrame::ParkScreenView(CSvView* view) {
    if (!view) return;
    // The frame lets go of the view; its screen and forms stay with it.
    if (!m_closing && (view == m_formTableView || view == m_activeView))
        RefreshFormTable(nullptr, true);
    if (CScreen* screen = view->Screen()) {
        m_prjView->SetScreenBold(screen, false);
        view->SetFormTooltips(false);
    }
    m_tooltipViews.erase(view->Id());
    m_views.erase(view->Id());
    if (m_activeView == view) m_activeView = nullptr;
    if (m_s.router->Target(RouteStage::View) == view)
        m_s.router->SetTarget(RouteStage::View, nullptr);
    if (QWidget* window = view->parentWidget()) window->hide();
}

// Restores the bookkeeping that ParkScreenView removed; showing the window is left to the caller.
// The map entry comes first, because SetViewTooltips looks the view up by its id.
void CSvFrame::UnparkScreenView(CSvView* view) {
    CScreen* screen = view ? view->Screen() : nullptr;
    if (!screen) return;
    m_views[view->Id()] = view;
    m_prjView->SetScreenBold(screen, true);
    SetViewTooltips(*screen, m_s.state->emulation && m_tooltips);
}

void CSvFrame::CloseAllViews() {
    for (CSvView* v : Views()) CloseScreenView(v);
}

// Watches three kinds of objects: the sub-windows for Close, the pane's viewport for Resize and
// the style bar's host for being shown. No event is swallowed; each goes on to QMainWindow.
bool CSvFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close)
        if (auto* sub = qobject_cast<QMdiSubWindow*>(watched))
            OnViewClosed(qobject_cast<CSvView*>(sub->widget()));
    // The viewport has its new size only once the pane has laid it out: a
    // fit on the pane's own resize would take the size before the move.
    if (watched == m_screenViewport && event->type() == QEvent::Resize) FitScreenWindows();
    // The style bar comes under the project view, which keeps its height.
    if (watched == m_styleBarHost && event->type() == QEvent::ShowToParent &&
        m_styleBarHost->parentWidget() == m_projectSplitter) {
        const QList<int> sizes = m_projectSplitter->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        // The total is 0 until the splitter has been laid out. With a total of 700, a kept height
        // of 260 gives 260 and 440, while 500 is cut to half, 350 and 350. The lower bound wins in
        // a tiny column: a total of 40 gives 30 and 10.
        if (total > 0) {
            const int rows =
                std::clamp(m_projectViewHeight, kMinPane, std::max(kMinPane, total / 2));
            m_projectSplitter->setSizes({rows, total - rows});
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void CSvFrame::FitScreenWindows() {
    if (m_closing) return;
    const QSize paneSize = m_screenPane->viewport()->size();
    const CSize pane(paneSize.width(), paneSize.height());
    for (CSvView* v : Views()) FitScreenWindow(v, pane);
}

void CSvFrame::FitScreenWindow(CSvView* v) {
    const QSize paneSize = m_screenPane->viewport()->size();
    FitScreenWindow(v, CSize(paneSize.width(), paneSize.height()));
}

void CSvFrame::FitScreenWindow(CSvView* v, CSize pane) {
    auto* sub = qobject_cast<QMdiSubWindow*>(v->parentWidget());
    // Screens shown inside a reference keep the place their host form gives them.
    if (!sub || !v->Screen() || v->Screen()->NoWalk()) return;
    // A maximised or minimised window is the pane's to place.
    if (sub->isMaximized() || sub->isMinimized()) return;
    // The frame of the sub-window and the view's border, without scroll bars.
    const QSize outer = sub->size();
    const QSize inner = v->maximumViewportSize();
    // FitScreenWindowSize uses just the sums of opposite margins, so the whole difference can
    // stand on the right and bottom. An outer size of 648 x 510 around an inner 640 x 480 gives 8
    // and 30.
    const QMargins frame(0, 0, std::max(0, outer.width() - inner.width()),
                         std::max(0, outer.height() - inner.height()));
    const CSize size = FitScreenWindowSize(pane, v->ScreenSize(), frame);
    sub->setGeometry(0, 0, size.cx, size.cy);
    sub->setProperty(kFittedProperty, true);
}

// The search is limited to the node selected in the node tree, so the same key may serve different
// screens in different nodes.
CScreen* CSvFrame::FindScreenByHotKey(uint32_t key) const {
    const CNode* node = GetSelectedNode(CPrjView::kNodeTree);
    if (!node) return nullptr;
    return m_s.doc->NodeTree().FindScreenByHotKey(node->TreeItem(), key);
}

bool CSvFrame::JumpToScreen(uint32_t number, CPoint percent) {
    CNode* node = GetSelectedNode(CPrjView::kNodeTree);
    if (!node || m_closing) return false;
    CScreen* target = nullptr;
    for (CScreen* s : node->AllScreens())
        if (s->Number() == number) {
            target = s;
            break;
        }
    if (!target) return false;
    // The screen exists but the operator may not see it: the request counts as answered, and false
    // is kept for a number the node does not have.
    if (!(target->Access() & m_s.state->screenRights)) return true;
    m_prjView->setCurrentIndex(0);
    m_prjView->SelectScreen(target);
    // Opened after the key or click that asked, never inside its handling.
    QMetaObject::invokeMethod(
        this, [this, percent] { OnOpenScreenAt(percent); }, Qt::QueuedConnection);
    return true;
}

// While the mark is set OnValuesArrived draws nothing, so values do not reach a half-opened
// screen. A point of 0, 0 means no particular place and leaves the scroll position alone.
void CSvFrame::OnOpenScreenAt(CPoint percent) {
    if (m_closing) return;
    m_openingFromJump = true;
    CSvView* view = OpenSelectedScreen();
    m_openingFromJump = false;
    // The view opened or brought forward shows the point of the jump.
    if (view && (percent.x != 0 || percent.y != 0)) view->RequestScroll(percent.x, percent.y);
}

// Asks about the project's nodes first, then the library's, then the project settings. The first
// cancel or failed save returns false and skips the rest, though what was saved before it stays
// saved.
bool CSvFrame::QuerySaveProject() {
    for (CProjectTree* tree : {&m_s.doc->NodeTree(), &m_s.doc->LibraryTree()}) {
        // The record asked about is the one selected while the question is
        // open; a save that fails names it.
        const CProjectTree::AskSaveFn prompt = AskSaveThroughPrompts(*m_s.prompts, *tree);
        const CNode* asked = nullptr;
        const CProjectTree::AskSaveFn ask = [&](const CNode& node) {
            asked = &node;
            m_prjView->SelectNode(&node);
            return prompt(node);
        };
        QString error;
        if (!tree->QuerySaveAllNodes(ask, &error)) {
            // An empty error means that the question was cancelled, which needs no message.
            if (!error.isEmpty() && asked)
                ReportSaveFailure(*m_s.prompts, tree->AskSaveCaption(), *asked, error);
            return false;
        }
    }
    if (m_s.doc->IsModified()) {
        const QString text = m_s.doc->Text(CSvDoc::kIdsSettingsChanged, CSvDoc::kSettingsChanged);
        switch (m_s.prompts->Message(text, windowTitle(), PromptButtons::YesNoCancel,
                                     PromptIcon::Question)) {
            case PromptAnswer::Cancel:
                return false;
            case PromptAnswer::Yes: {
                QString error;
                if (!m_s.doc->SaveProjectSettings({}, &error)) {
                    if (!error.isEmpty())
                        m_s.prompts->Message(error, windowTitle(), PromptButtons::Ok,
                                             PromptIcon::Error);
                    return false;
                }
                break;
            }
            default:
                break;
        }
        // Reached after a successful save and after the answer No alike, so the same question does
        // not come up again.
        m_s.doc->SetModified(false);
    }
    return true;
}

// A close may take two passes. During emulation the first one ignores the event, queues the
// emulation command and then another close, and Qt delivers queued calls to one object in order.
// On the second pass m_closeAfterEmulation is set, so the close goes on even if emulation is still
// running, and StopEmulationForClose ends it after the save questions.
void CSvFrame::closeEvent(QCloseEvent* event) {
    if (m_closing) {
        event->accept();
        return;
    }
    if (m_s.state->emulation && !m_closeAfterEmulation) {
        // Emulation stops first; the close comes again after it.
        m_closeAfterEmulation = true;
        m_prjView->EndLabelEditNow();
        QMetaObject::invokeMethod(
            this, [this] { m_s.router->Dispatch(kCmdEmulation); }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        event->ignore();
        return;
    }
    m_prjView->EndLabelEditNow();
    if (!QuerySaveProject()) {
        // Refused: the next close during emulation stops it first again.
        m_closeAfterEmulation = false;
        event->ignore();
        return;
    }
    StopEmulationForClose();
    m_s.router->Dispatch(kCmdSelectItem);
    // The bars' layout is kept as it is outside full screen.
    if (m_fullScreen) OnFullScreen();
    WriteProfile();
    // Done before m_closing is set, because OnViewClosed empties the form table only while that
    // flag is false.
    CloseAllViews();
    m_closing = true;
    m_s.context->SetClosing(true);
    // The selections are cleared before the document deletes its records, and the tree is rebuilt
    // afterwards.
    ForgetTreeSelection();
    m_s.doc->OnCloseDocument();
    // The tree must not show records that are gone.
    m_prjView->Rebuild();
    event->accept();
    emit Closed();
}

QString QtFileFilter(const QString& filter) {
    // "Text (*.a)|*.a|Other (*.b)|*.b||": the descriptions, which name
    // their patterns in brackets as Qt's filters do.
    const QStringList parts = filter.split(u'|');
    QStringList out;
    // Takes the parts in pairs of description and pattern and stops at the first empty
    // description, which the closing "||" produces. "Text|*.a||" becomes "Text (*.a)"; a
    // description that already has a bracket is kept, and the pairs are joined with ";;".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) break;
        out << (parts[i].contains(u'(') ? parts[i]
                                        : QStringLiteral("%1 (%2)").arg(parts[i], parts[i + 1]));
    }
    return out.join(QStringLiteral(";;"));
}

QString CSvFrame::ProjectFileFilter() const {
    const QString filter = QtFileFilter(m_s.doc->Text(kIdsProjectFilter, QString()));
    return filter.isEmpty() ? QStringLiteral("Velmora projects (*.cvl)") : filter;
}

void CSvFrame::OpenProjectDialog() {
    const QString path = QFileDialog::getOpenFileName(this, QString(), m_s.doc->ProjectFolder(),
                                                      ProjectFileFilter());
    if (!path.isEmpty()) OpenProject(path);
}

void CSvFrame::SetPromptText(const QString& text) {
    m_panes[0]->setText(text);
    emit PromptTextShown(text);
}

void CSvFrame::RepaintPromptPane() {
    // repaint() draws at once instead of waiting for the event loop, so the text changes even
    // during long work on this thread.
    if (m_panes[0]->isVisible()) m_panes[0]->repaint();
}

void CSvFrame::ShowFormRect(const CRect& rect) {
    // Screen coordinates with y up: the left and the upper edge, whichever
    // way round the rectangle holds them.
    const int64_t left = std::min(rect.left, rect.right);
    const int64_t upper = std::max(rect.top, rect.bottom);
    // Worked out in 64 bits, as the difference of two 32-bit edges can overflow. Left 300, right
    // 100, top 50 and bottom 200 show "100, 200" and "200 x 150".
    const int64_t width = int64_t(rect.right) - rect.left;
    const int64_t height = int64_t(rect.bottom) - rect.top;
    m_panes[1]->setText(QStringLiteral("%1, %2").arg(left).arg(upper));
    m_panes[2]->setText(QStringLiteral("%1 x %2")
                            .arg(width < 0 ? -width : width)
                            .arg(height < 0 ? -height : height));
}

void CSvFrame::ShowSnapPane() {
    const QString snap = m_s.resources->Strings().Text(1125);
    m_panes[3]->setText(m_s.state->snapOn ? (snap.isEmpty() ? QStringLiteral("SNAP") : snap)
                                          : QString());
    // The menu's check mark says the same as the pane.
    m_actions->Update(kCmdToggleSnap);
}

QString CSvFrame::PaneText(int pane) const {
    return pane >= 0 && pane < 4 ? m_panes[pane]->text() : QString();
}

// The emulation command gets the first chance, so that its handler can shut things down its own
// way. The state is then read again, and only if it is still on are the screens and the frame
// switched off directly.
void CSvFrame::StopEmulationForClose() {
    if (!m_s.state->emulation) return;
    m_s.router->Dispatch(kCmdEmulation);
    if (!m_s.state->emulation) return;
    // Nobody stopped it: the screens and the frame leave emulation here.
    m_s.doc->StopScreensEmulation();
    m_s.state->emulation = false;
    SetEmulationMode(false);
}

// Switches the frame's own parts; the caller sets the emulation flag in the state. Form table,
// menu, timer, kept views and button follow, and on the way out the tree is brought back to the
// active view.
void CSvFrame::SetEmulationMode(bool on) {
    m_formTable->setEnabled(!on);
    SetupEmulationMenu(on, true);
    if (on) {
        // The library preview is an editing aid.
        CloseAuxWindow();
        m_emulationTimer.start();
    } else {
        m_emulationTimer.stop();
        // The windows kept for switches back go with the emulation.
        m_screenRefs->DropKeptViews(0);
        if (m_activeView) SyncTreeToView(m_activeView);
    }
    if (!m_closing) {
        // The reset also unchecks the button, so the real state has to be set after it.
        SetEmulationButton(true);
        QAction* button = m_actions->Action(kCmdEmulation);
        button->setCheckable(true);
        button->setChecked(on);
    }
}

// May be called from any thread: widgets belong to the thread of the interface, so a call from
// elsewhere queues itself there. Without reset each call swaps the two pictures, which makes the
// button blink.
void CSvFrame::SetEmulationButton(bool reset) {
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, reset] { SetEmulationButton(reset); }, Qt::QueuedConnection);
        return;
    }
    if (m_closing) return;
    m_emulationAlternate = reset ? false : !m_emulationAlternate;
    QAction* button = m_actions->Action(kCmdEmulation);
    const QIcon icon =
        LoadBitmapIcon(m_emulationAlternate ? kEmulationBitmapAlternate : kEmulationBitmap);
    // A picture that cannot be loaded leaves the current icon on the button.
    if (!icon.isNull()) button->setIcon(icon);
    if (reset) {
        button->setCheckable(true);
        button->setChecked(false);
    }
}

void CSvFrame::OnEmulationTimer() {
    // Printing runs to its end on this thread, so no redraw can meet it.
    if (m_closing) return;
    // The time change is handled before the redraw, so the windows are drawn with its effects in
    // place.
    if (m_clockWatch->Check()) OnTimeChange();
    m_s.doc->RedrawScreenWindows();
}

void CSvFrame::OnTimeChange() {
    if (m_timeChange) m_timeChange();
}

void CSvFrame::PostValuesArrived() {
    // Merges bursts: while a call is pending, exchange returns true and nothing more is queued. A
    // hundred arrivals before the event loop gets to them cost a single redraw.
    if (m_valuesPending.exchange(true)) return;
    QMetaObject::invokeMethod(this, &CSvFrame::OnValuesArrived, Qt::QueuedConnection);
}

void CSvFrame::OnValuesArrived() {
    // Cleared before the drawing, so values that arrive during it queue another pass instead of
    // being lost.
    m_valuesPending = false;
    if (m_closing || m_openingFromJump || !m_s.state->emulation) return;
    for (CScreen* screen : m_s.doc->NodeScreens())
        if (!screen->ClosingMark() && FindView(screen->ViewId())) DrawChangedForms(*screen);
}

void CSvFrame::PostRestartEmulation(bool rebuild) {
    QMetaObject::invokeMethod(
        this, [this, rebuild] { OnRestartEmulation(rebuild); }, Qt::QueuedConnection);
}

// The restart callback runs before the active screen is put into emulation. Since the call was
// queued, the active view may have changed or gone since it was asked for, and it is looked at
// here, not at the time of the request.
void CSvFrame::OnRestartEmulation(bool rebuild) {
    if (m_closing) return;
    m_openingScreen = true;
    if (m_restartEmulation) m_restartEmulation(rebuild);
    if (m_activeView && m_activeView->Screen())
        m_s.doc->SetScreenEmulation(*m_activeView->Screen(), true, false);
    m_openingScreen = false;
}

void CSvFrame::OnToggleTooltips() {
    m_tooltips = !m_tooltips;
    if (QAction* item = m_actions->Find(kCmdToggleTooltips)) {
        item->setCheckable(true);
        item->setChecked(m_tooltips);
    }
    // The choice is remembered outside emulation too, but the screens show tips only when both are
    // on.
    m_s.doc->SetScreensTooltips(m_s.state->emulation && m_tooltips);
}

void CSvFrame::OnActivateApp(bool active) {
    if (m_closing || !m_tooltips || !m_activeView) return;
    CFormTooltip& tip = m_activeView->FormTooltip();
    if (!tip.TipWindow()) return;
    // Coming back gives the view the tips its screen's switch allows; the
    // tip shown when the editor went to the background goes with it.
    const CScreen* screen = m_activeView->Screen();
    tip.Activate(m_activeView->viewport(), active && screen && ViewTooltipsOn(*screen));
}

// The request comes some time after the form made it, so host, screen and their link are checked
// again. A screen that already has a view is left as it is.
void CSvFrame::OnOpenReferencedScreen(const ScreenRequest& request) {
    if (m_closing) return;
    CSvView* host = FindView(request.host);
    if (!host || !host->Screen()) return;
    CScreen* screen = CScreenRefHost::ScreenOfNode(host->Node(), request.screen);
    // The form may have let the screen go meanwhile, or shown it already.
    if (!screen || !screen->NoWalk() || screen->HostView() != host->Id()) return;
    if (FindView(screen->ViewId())) return;
    m_screenRequest = request;
    const bool opening = m_openingScreen;
    m_openingScreen = true;
    OpenEmbeddedView(*host, *screen, request);
    m_openingScreen = opening;
    m_screenRequest.reset();
}

// Makes the view of a screen that a form of the host shows, either in a window inside the host's
// viewport or, for a screen with references of its own, in a sub-window of the pane. Both ways
// share the view's set-up, and the caller has checked that no view exists yet.
CSvView* CSvFrame::OpenEmbeddedView(CSvView& host, CScreen& screen, const ScreenRequest& request) {
    CNode* node = host.Node();
    const bool caption = request.extraStyle & kCaptionStyle;
    const QRect rect = ReferenceWindowRect(host, request.itemRect);
    QWidget* window = nullptr;
    CSvView* view = nullptr;
    {
        QString group;
        // The screen does not come from the tree's selection here, so the group for the title is
        // found by looking for the screen in the node's groups.
        for (const CScreenGroup& g : node->Groups())
            for (const auto& s : g.screens)
                if (s.get() == &screen) group = g.name;
        const QString title =
            QStringLiteral("%1: %2: %3").arg(node->Name(), group.left(16), screen.Name());
        view = new CSvView(++m_nextViewId, m_s.context->DrawingKit());
        const PrintSettings& print = m_s.doc->Print();
        view->SetPrintSettings(
            m_s.prompts,
            PrintMargins{print.leftMargin, print.rightMargin, print.topMargin, print.bottomMargin},
            print.background);
        view->SetPrinterSetup(print.setup);
        if (screen.HasScreensReference()) {
            // A screen that holds references of its own shows in the pane, at
            // the form's place: none of its references is shown inside.
            QMdiSubWindow* sub = m_screenPane->addSubWindow(
                view, caption ? Qt::SubWindow : Qt::SubWindow | Qt::FramelessWindowHint);
            sub->setAttribute(Qt::WA_DeleteOnClose);
            sub->setWindowTitle(title);
            sub->installEventFilter(this);
            // The rectangle is relative to the host's viewport and is converted to the pane's,
            // because this window is a child of the pane.
            sub->setGeometry(QRect(host.viewport()->mapTo(m_screenPane->viewport(), rect.topLeft()),
                                   rect.size()));
            window = sub;
        } else {
            auto* frame = new CRefScreenWindow(host.viewport(), caption, title);
            frame->SetView(view);
            frame->Place(rect);
            window = frame;
        }
    }
    m_views[view->Id()] = view;
    SetUpViewEditing(view);
    // Bound and in emulation before it is shown, so that its screen is drawn
    // once, at its first paint, in the state it shows.
    view->SetScreenDeferred(node, &screen);
    AttachFormCreation(view);
    m_prjView->SetScreenBold(&screen, true);
    if (m_s.state->emulation) {
        // Its forms start emulation, and the channel table's window takes
        // them in.
        m_s.doc->SetScreenEmulation(screen, true, true);
        PostRestartEmulation(false);
    }
    // The form may keep its screen hidden; the view is then ready but stays invisible.
    window->setVisible(screen.IsShownInHost());
    window->raise();
    return view;
}

// Lists the screens of the pane's sub-windows, hidden ones included; those in a window inside
// another screen are not among them.
std::vector<CScreen*> CSvFrame::ScreensInPane() const {
    std::vector<CScreen*> out;
    if (m_closing) return out;
    for (QMdiSubWindow* sub : m_screenPane->subWindowList())
        if (auto* view = qobject_cast<CSvView*>(sub->widget()))
            if (view->Screen()) out.push_back(view->Screen());
    return out;
}

void CSvFrame::DrawChangedForms(CScreen& screen) {
    CSvView* view = FindView(screen.ViewId());
    if (!view) return;
    // The forms whose values changed draw themselves at once; each form
    // still waiting for a repaint then has its old and new place drawn again.
    view->DrawChangedForms();
    screen.Root().RepaintAll();
}

// Keeps m_tooltipViews in step with the views: an id is in the set while its tips are on. A screen
// without an open view changes nothing.
void CSvFrame::SetViewTooltips(CScreen& screen, bool on) {
    CSvView* view = FindView(screen.ViewId());
    if (!view) return;
    view->SetFormTooltips(on);
    if (on)
        m_tooltipViews.insert(screen.ViewId());
    else
        m_tooltipViews.erase(screen.ViewId());
}

void CSvFrame::EnableView(CScreen& screen, bool enabled) {
    if (CSvView* view = FindView(screen.ViewId())) view->setEnabled(enabled);
}

void CSvFrame::ForgetTreeSelection() {
    // The tree's items name records; none may stay selected once the
    // document deletes them, or the next rebuild would look one up.
    m_prjView->NodeTreeView()->setCurrentIndex(QModelIndex());
    m_prjView->LibraryTreeView()->setCurrentIndex(QModelIndex());
}

// ----- editing in the screen views -----

void CSvFrame::RegisterEditCommands() {
    const auto updateStep = [this](CCmdUI& ui, bool undo) {
        CSvView* v = m_activeView;
        // Undo is held back in emulation, while m_undoGuard is set and while the style bar is
        // open, whatever steps the view has.
        const bool can = v && HasOpenScreen() && !m_s.state->emulation && !m_undoGuard &&
                         !StyleSource().IsVisible() && (undo ? v->CanUndo() : v->CanRedo());
        QString name;
        if (can) undo ? v->GetUndoName(name) : v->GetRedoName(name);
        QString format = m_s.resources->Strings().Text(undo ? 1140 : 1141);
        if (format.isEmpty())
            format = undo ? QStringLiteral("&Undo %s\tCtrl+Z") : QStringLiteral("&Redo %s\tCtrl+Y");
        // With the step "Move" the text becomes "&Undo Move" followed by the tab and the shortcut.
        // When the step is not available the name is empty and the item is disabled.
        ui.SetText(QString(format).replace(QStringLiteral("%s"), name));
        ui.Enable(can);
    };
    // The flag has the opposite sense of the one in updateStep: here true means redo, there it
    // means undo.
    m_commands.On(kCmdUndo, [this] { UndoInActiveView(false); })
        .On(kCmdRedo, [this] { UndoInActiveView(true); })
        .OnUpdate(kCmdUndo, [updateStep](CCmdUI& ui) { updateStep(ui, true); })
        .OnUpdate(kCmdRedo, [updateStep](CCmdUI& ui) { updateStep(ui, false); });
}

void CSvFrame::SetUpViewEditing(CSvView* view) {
    CSvView::EditServices services;
    services.state = m_s.state;
    services.copyList = &m_copyList;
    services.strings = &m_s.resources->Strings();
    services.contextMenu = [this](const QPoint& global) { return RunViewMenu(global); };
    // The services that capture this pointer do nothing once the frame has been destroyed.
    QPointer<CSvFrame> self(this);
    services.frameTakes = &CSvFrame::FrameTakesViewCommand;
    services.postCommand = [self](CommandId id) {
        if (self && !self->m_closing) self->m_s.router->Dispatch(id);
    };
    services.channelById = [this](ObjChannelRec& rec) {
        auto* access = dynamic_cast<CServerChannelAccess*>(m_s.context->Channels());
        IChannelBase* base = access ? access->Base() : nullptr;
        return base && ServerSucceeded(base->GetChannelById(&rec));
    };
    services.beep = [this] { m_s.prompts->Beep(); };
    services.jumpToScreen = [self](uint32_t number, CPoint percent) {
        if (self) self->JumpToScreen(number, percent);
    };
    // The band of the form about to be placed, while the view shows the
    // screen of the active view.
    services.newFormSize = [self, view]() -> std::optional<CSize> {
        if (!self || self->m_closing || !self->m_activeView ||
            self->m_activeView->Screen() != view->Screen())
            return std::nullopt;
        return self->StyleSource().NewFormSize();
    };
    // The click's selection shows its blocks only while the tree's screen
    // is the view's.
    services.bringScreenForward = [self, view] {
        if (self && !self->m_closing && self->GetSelectedScreen(0) != view->Screen())
            self->SyncTreeToView(view);
    };
    view->SetEditServices(std::move(services));
    SetUpControlledItems(view);
    // Deleting, cutting, pasting, grouping and placing forms all end in a
    // change of the selection: the table shows it, and builds its rows
    // again when the screen's forms changed.
    connect(view, &CSvView::SelectionChanged, this, [this, view] {
        // The form table follows the view whose lists it shows and the style bar follows the
        // active one; the two can differ for a moment, so they are tested separately.
        if (!m_closing && view == m_formTableView) m_formTable->OnSelectionChanged();
        if (!m_closing && view == m_activeView) StyleSource().SelectionChanged(view);
    });
    connect(view, &CSvView::SelectionAboutToChange, this, [this, view] {
        // Style changes still open belong to the forms selected now, so they are settled before
        // the selection moves to others.
        if (!m_closing && view == m_activeView) StyleSource().ApplyOrAskChanges(false);
    });
    connect(view, &CSvView::CursorPosShown, this,
            [this](CPoint p) { m_panes[1]->setText(QStringLiteral("%1, %2").arg(p.x).arg(p.y)); });
    connect(view, &CSvView::FormRectShown, this, [this](std::optional<CRect> rect) {
        // No rectangle means there is nothing to show, and both position and size are emptied so
        // that no old numbers remain.
        if (rect) {
            ShowFormRect(*rect);
        } else {
            m_panes[1]->clear();
            m_panes[2]->clear();
        }
    });
}

// Returns the chosen command without running it, or 0 when the menu is dismissed or its resource
// is too short; index 6 needs at least seven submenus. A runner, when set, replaces the menu on
// screen.
CommandId CSvFrame::RunViewMenu(const QPoint& global) {
    if (m_viewMenuRunner) return m_viewMenuRunner(global);
    const MenuEntry* menus = m_s.resources->Menu(QStringLiteral("1024"));
    constexpr size_t kViewMenu = 6;
    if (!menus || menus->children.size() <= kViewMenu) return 0;
    // A menu of its own, so that the choice is answered, not triggered.
    QMenu menu(this);
    for (const MenuEntry& e : menus->children[kViewMenu].children) {
        if (e.kind == MenuEntry::Kind::Separator) {
            menu.addSeparator();
            continue;
        }
        if (e.kind != MenuEntry::Kind::Command) continue;
        QAction* a = menu.addAction(e.text);
        a->setData(e.id);
        // The states are asked from the router each time the menu opens, so they fit the selection
        // of the moment.
        a->setEnabled(m_s.router->Update(e.id).Enabled());
    }
    QAction* chosen = menu.exec(global);
    return chosen ? CommandId(chosen->data().toUInt()) : 0;
}

// Clearing takes precedence over a given view, and a null view without clear changes nothing. A
// view that has no screen clears the table as well.
void CSvFrame::RefreshFormTable(CSvView* view, bool clear) {
    if (m_closing || !m_formTable) return;
    if (!clear && !view) return;
    if (m_formTableRefresh && !clear) m_formTableRefresh(view);
    if (clear || !view->Screen()) {
        m_formTableView = nullptr;
        m_formTable->SetLists(nullptr, nullptr);
        return;
    }
    m_formTableView = view;
    const CObjectCtl& root = view->Screen()->Root();
    // The table gets pointers to the screen's own lists, not copies. It must be cleared before the
    // screen or its forms go, which OnViewClosed and the destructor see to.
    m_formTable->SetLists(&root.DynamicChildren(), &root.StaticChildren());
}

void CSvFrame::ApplyUndoDepth(int depth) {
    // The clamped value is stored and handed on, so the state and the lists agree. Screens in both
    // trees that already have a list are changed, open or not.
    m_s.state->undoDepth = CUndoList::ClampDepth(depth);
    for (CProjectTree* tree : {&m_s.doc->NodeTree(), &m_s.doc->LibraryTree()})
        for (const CProjectTree::Entry& e : tree->Entries())
            for (CScreen* screen : e.node->AllScreens())
                if (screen->HasUndoList()) screen->UndoList().SetMaxSteps(m_s.state->undoDepth);
}

void CSvFrame::ApplyNodeWindowStyle(const CNode& node) {
    const Qt::WindowFlags flags = ScreenWindowFlags(node.WindowStyle());
    for (CSvView* v : Views()) {
        auto* sub = qobject_cast<QMdiSubWindow*>(v->parentWidget());
        // Screens shown inside a Screens Reference form keep their frame.
        if (!sub || v->Node() != &node || !v->Screen() || v->Screen()->NoWalk()) continue;
        // Equal flags are skipped because setting them hides the window, which would make it
        // flicker for nothing.
        if (sub->windowFlags() == flags) continue;
        // setWindowFlags hides a visible window, so the earlier visibility is remembered and a
        // window that was hidden stays so.
        const bool shown = sub->isVisible();
        sub->setWindowFlags(flags);
        if (shown) sub->show();
    }
}
