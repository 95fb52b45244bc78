// The frame's editing commands for the active view (copy, cut, paste,
// delete, the select-all commands, flush selection), applying the style
// bar to the selected forms, and the frame's own commands: save enabling,
// printing, help, join with, the emulation Commands menu and its keys.

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QSplitter>
#include <QVBoxLayout>

#include "items/objectctl.h"
#include "platform/io/paths.h"
#include "platform/ui/commandactions.h"
#include "platform/ui/desktopopen.h"
#include "platform/ui/prompts.h"
#include "platform/ui/uiresources.h"
#include "project/libraries/resdlldlg.h"
#include "project/mediaset.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/screen.h"
#include "project/svdoc.h"
#include "project/treerules.h"
#include "project/undolist.h"
#include "shell/appstate.h"
#include "shell/emulationmenu.h"
#include "shell/formtools.h"
#include "shell/joindlg.h"
#include "shell/svframe.h"

namespace {

// The same ids as the view's own, so the queued calls below can hand them unchanged to the view's
// OnCommand.
constexpr CommandId kCmdPrint = CSvView::kCmdPrint;
constexpr CommandId kCmdPrintPreview = CSvView::kCmdPrintPreview;
constexpr CommandId kCmdHelpContents = 57667;
constexpr CommandId kCmdHelp = 57670;
constexpr CommandId kCmdResources = 32913;
constexpr CommandId kCmdJoinProject = 32921;
constexpr ItemKind kKindScreensReference = 213;
constexpr uint32_t kIdsJoinWith = 1177;
// The user's guide, made from the README when the program is built; it lies
// beside the program, or in the documentation folder of an installed one.
const QString kHelpFileName = QStringLiteral("vl50help.html");

// Looks beside the program first, then in the documentation folder. cleanPath folds the ".." and
// the doubled slash: for a program in /opt/app/bin the second try is
// /opt/app/share/doc/skenvar/vl50help.html. If neither file exists, the path beside the program is
// returned, so OnHelp still has a name to show in its message.
QString FindHelpFile() {
    const QDir program(QCoreApplication::applicationDirPath());
    const QString beside = program.filePath(kHelpFileName);
    if (QFileInfo::exists(beside)) return beside;
    const QString installed = QDir::cleanPath(
        program.filePath(QStringLiteral("../share/doc/skenvar/")) + '/' + kHelpFileName);
    return QFileInfo::exists(installed) ? installed : beside;
}

}  // namespace

// Fills the frame's command map with handlers and their enabling rules. The editing handlers
// repeat the emulation and view checks of their update rules, so a command that arrives without
// its menu state having been refreshed still does nothing.
void CSvFrame::RegisterFrameEditCommands() {
    // The choices of the style bar start as the profile keeps them.
    m_memoryStyle.font = m_drawAttr.font;
    m_memoryStyle.justifyChoice = m_drawAttr.textJustification;
    m_memoryStyle.penColor = m_drawAttr.foreground;
    m_memoryStyle.fillColor = m_drawAttr.fill;
    // A path set before this call is kept; the search runs only when none was given.
    if (m_helpFile.isEmpty()) m_helpFile = FindHelpFile();
    // The menu's callback holds a guarded pointer and also tests m_closing, so an action triggered
    // while the frame is going away is dropped instead of dispatched.
    QPointer<CSvFrame> self(this);
    m_emulationMenu = new CEmulationMenu(
        menuBar(), m_actions,
        [self](CommandId id) {
            if (self && !self->m_closing) self->m_s.router->Dispatch(id);
        },
        this);

    // These two rules are shared by several commands. They are captured by value in the update
    // handlers because the handlers live on in m_commands after this function has returned.
    const auto selected = [this] {
        return m_activeView && !m_s.state->emulation && !m_activeView->Selection().Empty();
    };
    const auto editing = [this] { return !m_s.state->emulation; };
    m_commands.On(CSvView::kCmdCopy, [this] { OnCopy(); })
        .OnUpdate(CSvView::kCmdCopy, [selected](CCmdUI& ui) { ui.Enable(selected()); })
        .On(CSvView::kCmdCut,
            [this] {
                // The view is kept in a local so that the form table refreshed at the end is that
                // of the view that was cut from, even if the active view changes during the cut.
                CSvView* view = m_activeView;
                if (!view || m_s.state->emulation) return;
                view->OnCut();
                StyleSource().HideStyleBar();
                RefreshFormTable(view);
            })
        .OnUpdate(CSvView::kCmdCut, [selected](CCmdUI& ui) { ui.Enable(selected()); })
        .On(CSvView::kCmdPaste,
            [this] {
                CSvView* view = m_activeView;
                // CanPaste also covers emulation, so unlike cut there is no separate test for it
                // here.
                if (!view || !CanPaste()) return;
                view->OnPaste();
                RefreshFormTable(view);
            })
        .OnUpdate(CSvView::kCmdPaste, [this](CCmdUI& ui) { ui.Enable(CanPaste()); })
        .On(CSvView::kCmdDelete, [this] { OnDeleteSelected(); })
        .OnUpdate(CSvView::kCmdDelete, [selected](CCmdUI& ui) { ui.Enable(selected()); })
        .On(CSvView::kCmdSelectAll,
            [this] {
                // The first flag takes the static forms, the second the dynamic ones; the two
                // commands after this one set just one of them.
                if (m_activeView && !m_s.state->emulation) m_activeView->SelectAll(true, true);
            })
        .OnUpdate(CSvView::kCmdSelectAll, [editing](CCmdUI& ui) { ui.Enable(editing()); })
        .On(CSvView::kCmdSelectStatics,
            [this] {
                if (m_activeView && !m_s.state->emulation) m_activeView->SelectAll(true, false);
            })
        .OnUpdate(CSvView::kCmdSelectStatics, [editing](CCmdUI& ui) { ui.Enable(editing()); })
        .On(CSvView::kCmdSelectDynamics,
            [this] {
                if (m_activeView && !m_s.state->emulation) m_activeView->SelectAll(false, true);
            })
        .OnUpdate(CSvView::kCmdSelectDynamics, [editing](CCmdUI& ui) { ui.Enable(editing()); })
        .On(CSvView::kCmdFlushSelection, [this] { FlushSelection(); })
        .OnUpdate(CSvView::kCmdFlushSelection, [selected](CCmdUI& ui) { ui.Enable(selected()); })
        .On(treecmd::kNewScreenOrGroup, [this] { OnNewScreenOrGroup(); })
        .OnUpdate(treecmd::kNewScreenOrGroup,
                  [this](CCmdUI& ui) {
                      // Asks for a node outside the libraries that is loaded together with its
                      // channel base, with the first page of the project view in front.
                      const CNode* node = GetSelectedNode(CPrjView::kActiveTree);
                      ui.Enable(node && !node->IsLibrary() && node->IsChannelBaseLoaded() &&
                                m_prjView->currentIndex() == 0 && node->IsLoaded() &&
                                !m_s.state->emulation);
                  })
        .OnUpdate(kCmdFileSave,
                  [this](CCmdUI& ui) {
                      // A change in either tree or in the document itself is enough to enable
                      // saving. With no node selected the loading test is passed over; a selected
                      // node that is not loaded yet keeps Save disabled.
                      const CNode* node = GetSelectedNode(0);
                      const bool changed = m_s.doc->NodeTree().IsAnyNodeModified() ||
                                           m_s.doc->LibraryTree().IsAnyNodeModified() ||
                                           m_s.doc->IsModified();
                      ui.Enable(changed && (!node || node->IsLoaded()) && !m_s.state->emulation);
                  })
        // Reached when the view does not take them itself: handed to it
        // once the current event is done.
        .On(kCmdPrint,
            [this] {
                // The guarded pointer is tested twice: now, to queue nothing without a view, and
                // again when the queued call runs, since the view may have been closed in between.
                if (QPointer<CSvView> view = m_activeView.data())
                    QMetaObject::invokeMethod(
                        this,
                        [view] {
                            if (view) view->OnCommand(kCmdPrint);
                        },
                        Qt::QueuedConnection);
            })
        .OnUpdate(kCmdPrint, [this](CCmdUI& ui) { ui.Enable(m_activeView != nullptr); })
        .On(kCmdPrintPreview,
            [this] {
                // Same queued hand-over as for printing, with the same second test of the view.
                if (QPointer<CSvView> view = m_activeView.data())
                    QMetaObject::invokeMethod(
                        this,
                        [view] {
                            if (view) view->OnCommand(kCmdPrintPreview);
                        },
                        Qt::QueuedConnection);
            })
        // Without a view to show there is nothing to preview, let alone
        // without a project.
        .OnUpdate(kCmdPrintPreview,
                  [this](CCmdUI& ui) { ui.Enable(m_s.doc->IsOpen() && m_activeView != nullptr); })
        .On(kCmdHelpContents, [this] { OnHelp(); })
        .On(kCmdHelp, [this] { OnHelp(); })
        .On(kCmdResources, [this] { OnResources(); })
        .On(kCmdJoinProject, [this] { OnJoinProject(); })
        .OnUpdate(kCmdJoinProject,
                  [this](CCmdUI& ui) {
                      // The application hands the project view's join.
                      ui.Enable(m_joinProject && m_s.doc->IsOpen() && !m_s.state->emulation);
                  })
        .OnRange(kFirstUserMenuCommand, kLastUserMenuCommand,
                 [this](CommandId id) { OnUserMenuCommand(id); })
        .OnUpdateRange(kFirstUserMenuCommand, kLastUserMenuCommand,
                       [this](CCmdUI& ui) { ui.Enable(m_s.state->emulation); });
}

// Names the view commands that RegisterFrameEditCommands handles in the frame. Print and print
// preview are registered there too but answer false here, because the view gets the first chance
// at those. An editing command added to one place has to be considered in the other.
bool CSvFrame::FrameTakesViewCommand(CommandId id) {
    switch (id) {
        case CSvView::kCmdCopy:
        case CSvView::kCmdCut:
        case CSvView::kCmdPaste:
        case CSvView::kCmdDelete:
        case CSvView::kCmdSelectAll:
        case CSvView::kCmdSelectStatics:
        case CSvView::kCmdSelectDynamics:
        case CSvView::kCmdFlushSelection:
            return true;
        default:
            return false;
    }
}

// A null source falls back to the frame's own remembered style, so m_styleSource always points at
// something after this call.
void CSvFrame::SetStyleSource(IStyleSource* source) {
    m_styleSource = source ? source : &m_memoryStyle;
}

void CSvFrame::SetStyleBar(IStyleSource* source, QWidget* widget) {
    SetStyleSource(source);
    // Without a widget only the source changes; the host and the splitter stay as they are.
    if (!widget) return;
    // The host gets its layout on the first call only; later widgets are added to the same one.
    if (!m_styleBarHost->layout()) {
        auto* layout = new QVBoxLayout(m_styleBarHost);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    m_styleBarHost->layout()->addWidget(widget);
    // Chosen once: showing the bar for a tool or a form never widens it.
    m_projectSplitter->setMinimumWidth(
        std::max(m_projectSplitter->minimumWidth(), widget->minimumWidth()));
    // When the bar's widget is destroyed, its source must no longer be used, so the frame returns
    // to the remembered style. The comparison leaves a different source alone if one was set in
    // the meantime.
    connect(widget, &QObject::destroyed, this, [this, source] {
        if (m_styleSource == source) m_styleSource = &m_memoryStyle;
    });
}

// Takes the view in the current subwindow as the active one and makes it the router's view target,
// so both change together. If there is no current subwindow, or it holds something other than a
// CSvView, both keep their former value.
void CSvFrame::SyncActiveView() {
    QMdiSubWindow* sub = m_screenPane->currentSubWindow();
    if (auto* view = sub ? qobject_cast<CSvView*>(sub->widget()) : nullptr) {
        m_activeView = view;
        m_s.router->SetTarget(RouteStage::View, view);
    }
}

// ----- selection and styles -----

void CSvFrame::FlushSelection() {
    // The view is remembered before SyncActiveView, which may replace m_activeView: the selection
    // to clear is that of the view that was active until now. SyncActiveView still runs when there
    // was no such view.
    if (m_s.state->emulation || m_closing) return;
    CSvView* before = m_activeView;
    SyncActiveView();
    if (!before) return;
    // False only drops the selection; OnDeleteSelected passes true to delete the forms with it.
    before->ClearSelection(false);
    // With a tool in hand, choosing the select tool goes through OnCommand like a user's choice;
    // with none, hiding the style bar is all that remains.
    if (m_currentTool == kNoTool)
        StyleSource().HideStyleBar();
    else
        OnCommand(kToolSelectItem);
}

void CSvFrame::ApplyStyleToSelection() {
    CSvView* view = m_activeView;
    if (!view) return;
    const std::vector<CSkvItem*> forms = view->Selection().Items();
    // The step and the modified mark go to the screen and node the forms
    // belong to, whatever the tree has selected meanwhile.
    CScreen* screen = view->Screen();
    // The undo step is recorded before the loop below touches the forms, so it can hold their
    // former properties. An empty selection or a view without a screen adds no step.
    if (!forms.empty() && screen)
        screen->UndoList().AddUndoAction(CUndoList::kProps, &screen->Root(), nullptr, forms);
    for (CSkvItem* form : forms) ApplyStyleToForm(form);
    if (CNode* node = view->Node()) node->SetModified(true);
    // Cleared only after the loop, so that every form is styled from the same state of the source.
    StyleSource().ClearModified();
}

// Bundles what the styling function needs from the frame into a host: two callbacks into the
// active view, the screen size and the form steps. The callbacks hold a guarded pointer and do
// nothing once the view is gone.
void CSvFrame::ApplyStyleToForm(CSkvItem* form) {
    if (!form) return;
    StyleApplyHost host;
    QPointer<CSvView> view = m_activeView.data();
    host.recomputeSelection = [view] {
        if (view) view->OnSelectionChanged(false, true);
    };
    host.invalidateView = [view] {
        if (view) view->RedrawImage();
    };
    // The screen of the view the form is in, whatever the tree shows.
    const CScreen* screen = view && view->Screen() ? view->Screen() : GetSelectedScreen(0);
    // With neither a view's screen nor a selected one, the host keeps its default size.
    if (screen) host.selectedScreenSize = screen->GetScreenSize();
    host.formSteps = m_formStyleSteps;
    ::ApplyStyleToForm(StyleSource(), host, form);
}

// ----- the editing commands -----

bool CSvFrame::CanPaste() const {
    // One form of the screens-reference kind refuses the whole paste on a screen that is not of
    // kind kKindScreen: four plain forms and one such reference paste nothing. On an ordinary
    // screen the contents are not looked at.
    if (!m_copyList.CanPaste()) return false;
    if (const CSvView* view = m_activeView.data();
        view && view->Screen() && view->Screen()->Kind() != CScreen::kKindScreen)
        for (const CSkvItem* f : m_copyList.Items())
            if (f->GetKind() == kKindScreensReference) return false;
    // At least one subwindow must be open.
    return !m_s.state->emulation && !m_screenPane->subWindowList().isEmpty();
}

void CSvFrame::OnCopy() {
    if (!m_activeView || m_s.state->emulation) return;
    // The view clones its selection into the copy list and names itself
    // the source; commands among the clones name the clones.
    m_activeView->OnCopy();
}

void CSvFrame::OnDeleteSelected() {
    CSvView* view = m_activeView;
    if (!view || m_s.state->emulation) return;
    // The deletion comes first, so the form table is refreshed from what is left.
    view->ClearSelection(true);
    RefreshFormTable(view);
    StyleSource().HideStyleBar();
}

void CSvFrame::OnNewScreenOrGroup() {
    // A selected node gets a new group; any other selected item gets a new screen.
    const TreeItemKind kind = m_prjView->SelectedKind(CPrjView::kNodeTree);
    if (kind == TreeItemKind::None) return;
    // The tree's own commands, as its Insert key gives them.
    m_s.router->Dispatch(kind == TreeItemKind::Node ? treecmd::kAddGroup : treecmd::kAddScreen);
}

// ----- help and join -----

void CSvFrame::OnResources() {
    if (m_closing) return;
    // Texts come from the program's resources, with the English wording used when the table has no
    // entry for the id.
    const CStringTable& strings = m_s.resources->Strings();
    const auto text = [&strings](uint32_t id, const QString& english) {
        const QString t = strings.Text(id);
        return t.isEmpty() ? english : t;
    };
    CResLibraryEditor editor(m_s.doc->IniFolder(), *m_s.prompts);
    editor.SetTextSource(text);
    const MenuEntry* contextMenus = m_s.resources->Menu(QStringLiteral("1024"));
    // "Res_menu" is the fifth popup of the context menus.
    const MenuEntry* resourceMenu =
        contextMenus && contextMenus->children.size() > 4 ? &contextMenus->children[4] : nullptr;
    CResDllDlg dialog(editor, *m_s.prompts, m_s.resources->Menu(QStringLiteral("3142")),
                      resourceMenu);
    dialog.text = text;
    m_s.prompts->RunModal(dialog);
    // If the dialog wrote nothing, the loaded libraries still match their files and nothing is
    // read again.
    if (editor.WrittenFiles().empty()) return;
    // The libraries of the media sets that were written are read again;
    // the pickers let their entries go first.
    StyleSource().HideStyleBar();
    const QString ini = m_s.doc->IniFolder();
    for (CMediaSet* set :
         std::initializer_list<CMediaSet*>{&m_s.doc->Media().Texts(), &m_s.doc->Media().Bitmaps()})
        for (const auto& group : set->Groups()) {
            // Only library groups come from a file. Each one's name is resolved under the ini
            // folder and compared with the written files as file infos, so differently spelled
            // paths to one file can still match. The first match ends the search, so a group is
            // read again at most once.
            if (!group->IsLibrary()) continue;
            const auto path = ResolveUnder(ini, group->Name());
            for (const QString& written : editor.WrittenFiles())
                if (path && QFileInfo(*path) == QFileInfo(written)) {
                    set->EnumDllResources(*group);
                    break;
                }
        }
}

void CSvFrame::OnHelp() {
    const QString file = QDir::toNativeSeparators(m_helpFile);
    // The file is looked for at each call, so a help file added while the program runs is found.
    if (!QFileInfo::exists(m_helpFile)) {
        m_s.prompts->Message(QStringLiteral("There is no help file (%1).").arg(file), windowTitle(),
                             PromptButtons::Ok, PromptIcon::Information);
        return;
    }
    // The failure callback may come after the frame is gone, so it tests the guarded pointer
    // before using the prompts.
    QPointer<CSvFrame> self(this);
    OpenWithDesktop(m_helpFile, this, [self, file] {
        if (!self) return;
        self->m_s.prompts->Message(
            QStringLiteral("No program could show the help file (%1).").arg(file),
            self->windowTitle(), PromptButtons::Ok, PromptIcon::Warning);
    });
}

void CSvFrame::OnJoinProject() {
    if (!m_joinProject || !m_s.doc->IsOpen() || m_s.state->emulation) return;
    QString filter = m_s.doc->Text(kIdsProjectFilter, QString());
    if (filter.isEmpty()) filter = QStringLiteral("Velmora projects (*.cvl)|*.cvl||");
    QString title = m_s.resources->Strings().Text(kIdsJoinWith);
    if (title.isEmpty()) title = QStringLiteral("Join with");
    CJoinProjectDlg dialog(title, QtFileFilter(filter), m_s.doc->ProjectFolder());
    // A cancelled dialog and an empty path both leave the project untouched.
    if (!m_s.prompts->RunModal(dialog) || dialog.Path().isEmpty()) return;
    m_joinProject(dialog.Path());
}

// ----- emulation -----

void CSvFrame::SetupEmulationMenu(bool on, bool rebuildKeys) {
    if (!m_emulationMenu) return;
    // Taking the menu down comes before the closing test and needs no node, so it also works while
    // the frame closes.
    if (!on) {
        m_emulationMenu->Setup(false, rebuildKeys, {}, QString());
        return;
    }
    if (m_closing) return;
    CNode* node = GetSelectedNode(CPrjView::kNodeTree);
    if (!node) return;
    // Without a provider of entries the menu is still set up, with an empty list.
    const std::vector<UserMenuEntry> entries =
        m_userMenuEntries ? m_userMenuEntries(*node) : std::vector<UserMenuEntry>{};
    QString title = m_s.resources->Strings().Text(CEmulationMenu::kIdsCommands);
    if (title.isEmpty()) title = QStringLiteral("Commands");
    m_emulationMenu->Setup(true, rebuildKeys, entries, title);
}

void CSvFrame::OnUserMenuCommand(CommandId id) {
    if (!m_s.state->emulation || m_closing) return;
    CNode* node = GetSelectedNode(CPrjView::kNodeTree);
    if (!node || !m_userMenuRun || !m_userMenuEntries) return;
    // Ids count up from the first user command, so the first entry has index 0. The entries are
    // asked for again, since the list may have changed since the menu was built: with three
    // entries, index 3 is ignored.
    const int index = int(id - kFirstUserMenuCommand);
    if (size_t(index) < m_userMenuEntries(*node).size()) m_userMenuRun(*node, index);
}

// The path is stored only when a file was accepted.
bool CJoinProjectDlg::ExecWidget(QWidget* parent) {
    QFileDialog dialog(parent, m_title, m_folder, m_filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("cvl"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    m_path = dialog.selectedFiles().first();
    return true;
}
