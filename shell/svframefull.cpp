// The frame's settings sheet, full screen with its tool windows and the
// Service Windows dialog.

#include <QAction>
#include <QMdiArea>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>

#include "platform/ui/commandactions.h"
#include "platform/ui/prompts.h"
#include "platform/ui/uiresources.h"
#include "project/prjview.h"
#include "shell/appstate.h"
#include "shell/ctltable.h"
#include "shell/servicewindowsdlg.h"
#include "shell/settssheet.h"
#include "shell/svframe.h"
#include "shell/svitemcontext.h"
#include "platform/ui/stringtable.h"

namespace {

// Entering full screen records the layout, lends the project, style and contents panes to tool
// windows, and makes the screen pane the central widget; leaving replays that record in reverse.
// Both directions rest on the same saved members: pane places, splitter sizes, bar states and the
// window state, so whatever one side saves the other must put back. The settings sheet works on a
// copy of the current values and writes them back only after it is accepted. While full screen
// lasts, showing or hiding the project view or the contents acts on the tool window, not on the
// pane inside it.
const char* const kBarNames[CSvFrame::kBarCount] = {"toolbar-128", "toolbar-145",
                                                    "toolbar-ID_DYNBAR", "toolbar-3130"};

// A floating window smaller than this is hard to find and to grab.
constexpr QSize kMinToolWindow(160, 120);

}  // namespace

// The empty handler for kCmdAfterFullScreen gives the command a target in the frame:
// LeaveFullScreen dispatches it through the router once the layout is back.
void CSvFrame::RegisterFullScreenCommands() {
    m_commands.On(kCmdSettings, [this] { OnSettings(); })
        .On(kCmdFullScreen, [this] { OnFullScreen(); })
        // Leaving is always possible, even once the last view is closed.
        .OnUpdate(kCmdFullScreen,
                  [this](CCmdUI& ui) {
                      ui.Enable(HasOpenScreen() || m_fullScreen);
                      ui.SetCheck(m_fullScreen);
                  })
        .On(kCmdServiceWindows, [this] { OnServiceWindows(); })
        .On(kCmdAfterFullScreen, [] {});
}

// Looks the bar up by object name at each call and gives null for an unknown kind or a bar that
// does not exist, so callers test the result. Bars floated for full screen are still children of
// the frame and are found as well.
QToolBar* CSvFrame::Bar(int kind) const {
    if (kind < 0 || kind >= kBarCount) return nullptr;
    return findChild<QToolBar*>(QString::fromLatin1(kBarNames[kind]));
}

// ----- the settings sheet -----

void CSvFrame::OnSettings() {
    CSvAppState& st = *m_s.state;
    // A snapshot of the values in force, gathered from the state, the item context, the grid and
    // the document. The sheet edits this copy, and CompareSettings later needs it unchanged.
    EditorSettings before;
    before.snapValue = st.snapStep;
    before.useSnap = st.snapOn;
    before.sensZone = m_s.context->HitTolerance();
    before.undoDepth = st.undoDepth;
    before.gridStep = m_grid.step;
    before.useGrid = m_grid.show;
    before.print = m_s.doc->Print();
    before.alarmBufferSize = m_s.doc->AlarmBufferSize();

    QString caption = m_s.resources->Strings().Text(CSettsSheet::kIdsCaption);
    if (caption.isEmpty()) caption = QStringLiteral("General settings");
    CSettsSheet sheet(caption);
    sheet.Load(before);
    // Nothing has been written yet, so a cancelled sheet leaves every setting as it was.
    if (!m_s.prompts->RunModal(sheet)) return;
    const EditorSettings after = sheet.Result();
    const SettingsChanges changed = CompareSettings(before, after);

    m_s.context->SetHitTolerance(after.sensZone);
    st.snapStep = int16_t(after.snapValue);
    st.snapOn = after.useSnap;
    ShowSnapPane();

    m_s.doc->Print() = after.print;
    const PrintMargins margins{after.print.leftMargin, after.print.rightMargin,
                               after.print.topMargin, after.print.bottomMargin};
    // The views get the margins and background on each accepted sheet, changed or not, unlike the
    // undo depth and the grid below.
    for (CSvView* v : Views()) v->SetPrintSettings(m_s.prompts, margins, after.print.background);

    if (changed.undoDepth) ApplyUndoDepth(after.undoDepth);
    if (changed.grid) {
        m_grid.step = after.gridStep;
        m_grid.show = after.useGrid;
        for (CSvView* v : Views()) v->SetGrid(m_grid);
    }
    if (changed.bufferSize) m_s.doc->SetModified(true);
    m_s.doc->SetAlarmBufferSize(after.alarmBufferSize);
}

// ----- full screen -----

void CSvFrame::OnFullScreen() {
    // A frame that is closing keeps its layout; rebuilding it now would move panes about during
    // teardown.
    if (m_closing) return;
    if (m_fullScreen)
        LeaveFullScreen();
    else
        EnterFullScreen();
    // The selection's marks belong to the layout that was.
    m_s.router->Dispatch(CSvView::kCmdFlushSelection);
    // The command can also come from a menu or key, so the button's check is set from m_fullScreen
    // rather than left to the click. Only a checkable action shows a check, hence the order.
    if (QAction* button = m_actions->Find(kCmdFullScreen)) {
        button->setCheckable(true);
        button->setChecked(m_fullScreen);
    }
    // Comes last because the space for the screen windows is known only after the switch.
    FitScreenWindows();
}

// Lends a pane to the tool window of its kind and notes in m_panePlaces where it came from. The
// window is created on first use and kept for later, so a second call only renames it.
CBoatFrame* CSvFrame::HostInToolWindow(int kind, QWidget* pane, const QString& caption, bool show) {
    PanePlace& place = m_panePlaces[kind];
    // Cleared first, so that a call without a pane does not leave the place from an earlier full
    // screen behind.
    place = PanePlace{};
    CBoatFrame*& boat = m_toolWindows[kind];
    if (!boat) {
        boat = new CBoatFrame(caption, this);
        boat->setObjectName(QStringLiteral("CBoatFrame%1").arg(kind));
    } else {
        boat->setWindowTitle(caption);
    }
    // The frame's accelerators work while a tool window is active too.
    for (QAction* action : actions())
        if (!boat->actions().contains(action)) boat->addAction(action);
    if (!pane) return boat;
    // Where the pane is now, so that the window opens over it.
    QRect rect(pane->mapToGlobal(QPoint(0, 0)), pane->size());
    // Each side grows on its own: a pane of 100 x 300 opens as 160 x 300.
    rect.setSize(rect.size().expandedTo(kMinToolWindow));
    // Parent, hidden flag and splitter index must be read before SetHostedWindow takes the pane;
    // ReturnFromToolWindow works from these values.
    place.parent = pane->parentWidget();
    // isHidden tells the pane's own flag, while isVisible would also be false when just a parent
    // is hidden.
    place.hidden = pane->isHidden();
    if (auto* splitter = qobject_cast<QSplitter*>(place.parent.data()))
        place.index = splitter->indexOf(pane);
    boat->setGeometry(rect);
    boat->SetHostedWindow(pane);
    // A pane that was hidden in the frame would leave its window blank; from here on the window
    // alone decides what is seen.
    pane->show();
    boat->setVisible(show);
    if (show) boat->raise();
    return boat;
}

// Takes the pane out of its tool window and puts it back at the noted place. The window itself
// stays, hidden and empty, for the next full screen.
void CSvFrame::ReturnFromToolWindow(int kind, const PanePlace& place) {
    CBoatFrame* boat = m_toolWindows[kind];
    if (!boat) return;
    QWidget* pane = boat->HostedWindow();
    boat->hide();
    boat->SetHostedWindow(nullptr);
    if (!pane) return;
    if (auto* splitter = qobject_cast<QSplitter*>(place.parent.data()))
        splitter->insertWidget(std::max(0, place.index), pane);
    else
        pane->setParent(place.parent);
    // Changing the parent can alter visibility, so the noted flag is applied after the move.
    pane->setVisible(!place.hidden);
}

void CSvFrame::EnterFullScreen() {
    m_fullScreen = true;
    // Must come before FloatBarsForFullScreen, since removed bars would be missing from the saved
    // docking layout.
    m_barsBeforeFullScreen = saveState();
    m_windowStateBeforeFullScreen = windowState();
    // Read while the panes are still in their splitters: sizes() has one entry per widget, and a
    // lent pane would drop out of the list.
    m_splitterSizes[0] = m_mainSplitter->sizes();
    m_splitterSizes[1] = m_projectSplitter->sizes();
    m_splitterSizes[2] = m_screenSplitter->sizes();

    const QString strings[] = {m_s.resources->Strings().Text(1129),
                               m_s.resources->Strings().Text(1151)};
    HostInToolWindow(kProjectWindow, m_prjView,
                     strings[0].isEmpty() ? QStringLiteral("Project") : strings[0], true);
    // The style window shows only when the style bar did.
    const bool styleShown = m_styleBarHost && !m_styleBarHost->isHidden();
    HostInToolWindow(kStyleWindow, m_styleBarHost,
                     m_styleBarHost ? m_styleBarHost->windowTitle() : QString(), styleShown);
    HostInToolWindow(kContentsWindow, m_formTable,
                     strings[1].isEmpty() ? UiText(u"Screen contents") : strings[1], true);

    // The screen pane alone fills the window.
    m_screenPanePlace = PanePlace{m_screenSplitter, m_screenSplitter->indexOf(m_screenPane),
                                  m_screenPane->isHidden()};
    // Taken out first because setCentralWidget disposes of the widget it replaces, and the
    // splitter is needed again on leaving. Its new parent keeps it owned by the frame.
    QWidget* splitter = takeCentralWidget();
    if (splitter) {
        splitter->setParent(this);
        splitter->hide();
    }
    setCentralWidget(m_screenPane);
    m_screenPane->show();
    m_paneFrameBeforeFullScreen = m_screenPane->frameShape();
    m_screenPane->setFrameShape(QFrame::NoFrame);

    FloatBarsForFullScreen();
    menuBar()->hide();
    // Adds the flag to the present state, so a maximized window stays marked as maximized.
    setWindowState(windowState() | Qt::WindowFullScreen);
}

// Undoes EnterFullScreen: window state, screen pane, lent panes, splitter sizes, then the bars.
void CSvFrame::LeaveFullScreen() {
    m_fullScreen = false;
    setWindowState(m_windowStateBeforeFullScreen & ~Qt::WindowFullScreen);
    // The pane goes back into its splitter under the main splitter.
    if (centralWidget() == m_screenPane) {
        // The frame must let go of the pane before the main splitter becomes central again, or it
        // would dispose of the pane as the replaced widget.
        takeCentralWidget();
        // The index was noted after the other panes had left, so this pane goes back before them.
        // Had the contents stood at 0 and the screen at 1, the screen was noted as 0; inserting it
        // at 0 and then the contents at 0 restores the order.
        m_screenSplitter->insertWidget(std::max(0, m_screenPanePlace.index), m_screenPane);
        m_screenPane->setVisible(!m_screenPanePlace.hidden);
        setCentralWidget(m_mainSplitter);
        m_mainSplitter->show();
    }
    m_screenPane->setFrameShape(QFrame::Shape(m_paneFrameBeforeFullScreen));
    ReturnFromToolWindow(kProjectWindow, m_panePlaces[kProjectWindow]);
    // Overrides the noted hidden flag: the project view is shown after full screen even if it was
    // hidden before.
    m_prjView->show();
    ReturnFromToolWindow(kStyleWindow, m_panePlaces[kStyleWindow]);
    ReturnFromToolWindow(kContentsWindow, m_panePlaces[kContentsWindow]);
    // Sizes are matched to widgets by position, so they are set only when all panes are back.
    m_mainSplitter->setSizes(m_splitterSizes[0]);
    m_projectSplitter->setSizes(m_splitterSizes[1]);
    m_screenSplitter->setSizes(m_splitterSizes[2]);

    menuBar()->show();
    RestoreBarsAfterFullScreen();
    // The Tooltips item keeps its check mark.
    if (QAction* item = m_actions->Find(kCmdToggleTooltips)) {
        item->setCheckable(true);
        item->setChecked(m_tooltips);
    }
    // The command runs from the event loop, after the current one has finished. By then the frame
    // may be gone or closing, which the pointer and m_closing catch.
    QPointer<CSvFrame> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self && !self->m_closing) self->m_s.router->Dispatch(kCmdAfterFullScreen);
        },
        Qt::QueuedConnection);
}

void CSvFrame::FloatBarsForFullScreen() {
    // One running value is passed by reference from bar to bar, so the order of the list matters
    // for their positions.
    int stack = 10;
    statusBar()->hide();
    for (int kind : {kMainBar, kStaticBar, kDynamicBar, kServiceBar})
        if (QToolBar* bar = Bar(kind)) FloatBarForFullScreen(bar, m_barStates[kind], stack);
}

void CSvFrame::FloatBarForFullScreen(QToolBar* bar, FullScreenBarState& state, int& stack) {
    // Dock area and visibility are read before removeToolBar, which takes the bar from the layout
    // and hides it.
    state.area = toolBarArea(bar);
    const bool shown = !bar->isHidden();
    const QSize display = screen() ? screen()->geometry().size() : QSize(800, 600);
    const QPoint at = FullScreenFloatPosition(state.floatPos, display, stack);
    // Out of the layout, as a small window of its own that does not dock.
    removeToolBar(bar);
    // Becoming a window of its own hides the bar again, so setVisible comes at the end.
    bar->setParent(this, Qt::Tool);
    bar->setOrientation(Qt::Horizontal);
    bar->setMovable(false);
    bar->move(at);
    bar->adjustSize();
    bar->setVisible(shown);
}

// The bars must belong to the frame's layout again before restoreState, which can place only tool
// bars the main window knows.
void CSvFrame::RestoreBarsAfterFullScreen() {
    for (int kind : {kMainBar, kStaticBar, kDynamicBar, kServiceBar})
        if (QToolBar* bar = Bar(kind)) RestoreBar(bar, m_barStates[kind]);
    // Every bar back where it was docked (or floating) before.
    restoreState(m_barsBeforeFullScreen);
    statusBar()->show();
}

void CSvFrame::RestoreBar(QToolBar* bar, FullScreenBarState& state) {
    // Read while the bar is still a window, so this is a screen position; FloatBarForFullScreen
    // starts from it next time.
    state.floatPos = bar->pos();
    bar->setParent(this, Qt::Widget);
    bar->setMovable(true);
    addToolBar(state.area, bar);
}

// ----- the tool windows and the Service Windows dialog -----

void CSvFrame::ShowProjectView(bool show) {
    // In full screen the pane's own visibility is left alone, as hiding it would leave an empty
    // window.
    if (m_fullScreen && m_toolWindows[kProjectWindow]) {
        m_toolWindows[kProjectWindow]->setVisible(show);
        if (show) m_toolWindows[kProjectWindow]->raise();
    } else {
        m_prjView->setVisible(show);
    }
}

void CSvFrame::ShowFormTable(bool show) {
    if (m_fullScreen && m_toolWindows[kContentsWindow]) {
        m_toolWindows[kContentsWindow]->setVisible(show);
        if (show) m_toolWindows[kContentsWindow]->raise();
    } else if (m_formTable) {
        m_formTable->setVisible(show);
    }
}

void CSvFrame::OnServiceWindows() {
    using Dlg = CServiceWindowsDlg;
    Dlg::State state;
    state.fullScreen = m_fullScreen;
    // A missing bar or pane counts as not shown, which leaves its box clear.
    const auto shown = [](const QWidget* w) { return w && !w->isHidden(); };
    state.checked[Dlg::kProject] =
        m_fullScreen ? shown(m_toolWindows[kProjectWindow]) : shown(m_prjView);
    state.checked[Dlg::kContents] =
        m_fullScreen ? shown(m_toolWindows[kContentsWindow]) : shown(m_formTable);
    state.checked[Dlg::kDynamics] = shown(Bar(kDynamicBar));
    state.checked[Dlg::kStatics] = shown(Bar(kStaticBar));
    state.checked[Dlg::kSystem] = shown(Bar(kMainBar));
    state.checked[Dlg::kService] = shown(Bar(kServiceBar));
    state.checked[Dlg::kStatus] = shown(statusBar());
    Dlg dialog(state);
    if (!m_s.prompts->RunModal(dialog)) return;
    const Dlg::State& s = dialog.Values();
    // Outside full screen these two boxes are not applied; only the bars and the status bar follow
    // the dialog.
    if (m_fullScreen) {
        ShowProjectView(s.checked[Dlg::kProject]);
        ShowFormTable(s.checked[Dlg::kContents]);
    }
    const std::pair<int, Dlg::Box> bars[] = {{kStaticBar, Dlg::kStatics},
                                             {kDynamicBar, Dlg::kDynamics},
                                             {kServiceBar, Dlg::kService},
                                             {kMainBar, Dlg::kSystem}};
    for (const auto& [kind, box] : bars)
        if (QToolBar* bar = Bar(kind)) bar->setVisible(s.checked[box]);
    // The status bar stays hidden throughout full screen, whatever its box says.
    if (!m_fullScreen) statusBar()->setVisible(s.checked[Dlg::kStatus]);
}
