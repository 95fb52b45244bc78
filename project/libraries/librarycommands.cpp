// The project view's commands of the library tree: new, save, load and
// unload of libraries, new objects and blocks, their settings, opening and
// closing them, and the preview of a library's objects.

#include <QDir>
#include <QTreeView>

#include "platform/io/paths.h"
#include "platform/ui/prompts.h"
#include "project/libraries/libpreview.h"
#include "project/libraries/savelibrarydlg.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/screen.h"
#include "project/screensettings.h"
#include "project/screensettingsdlg.h"
#include "project/settingsdlg.h"
#include "project/svdoc.h"

namespace {

// Ids of interface texts; each is passed to Text along with a default wording.
constexpr uint32_t kIdsNewLibrary = 1099;
constexpr uint32_t kIdsNewObject = 1100;
constexpr uint32_t kIdsNewBlock = 1101;
constexpr uint32_t kIdsLibraryFilter = 105;
constexpr uint32_t kIdsReplaceFile = 3157;
constexpr uint32_t kIdsNoSave = 2343;
constexpr uint32_t kIdsLibraryOutsideIni = 20300;
constexpr uint32_t kIdsSaveLibraryTitle = 20301;

}  // namespace

// Binds each library command to its handler and to an update handler that decides whether it is
// enabled. The conditions are evaluated at each update, so they follow the current selection and
// the emulation state. Commands that change the project or an object are disabled while emulating;
// save, open, close and preview need only a selection.
void CPrjView::RegisterLibraryCommands() {
    using namespace treecmd;
    // The update handlers keep copies of these small lambdas, so they stay valid after this method
    // returns; what they hold is this, and the view must therefore exist as long as the commands
    // are in use.
    const auto library = [this] { return GetSelectedRecord(kLibraryTree) != nullptr; };
    const auto object = [this] { return GetSelectedScreen(kLibraryTree) != nullptr; };
    const auto editing = [this] { return !Emulating(); };
    m_commands.On(kLibraryNew, [this] { NewLibraryCommand(); })
        .OnUpdate(kLibraryNew,
                  [this, editing](CCmdUI& ui) {
                      ui.Enable(editing() && GetSelectedRecord(kNodeTree) != nullptr);
                  })
        .On(kLibrarySave, [this] { SaveLibraryCommand(); })
        .OnUpdate(kLibrarySave, [library](CCmdUI& ui) { ui.Enable(library()); })
        .On(kLibraryLoad, [this] { LoadLibraryCommand(); })
        .OnUpdate(kLibraryLoad, [editing](CCmdUI& ui) { ui.Enable(editing()); })
        .On(kLibraryUnload, [this] { UnloadLibraryCommand(); })
        .OnUpdate(kLibraryUnload,
                  [library, editing](CCmdUI& ui) { ui.Enable(editing() && library()); })
        .On(kNewObject, [this] { NewLibraryObjectCommand(CScreen::kKindObject); })
        .OnUpdate(kNewObject, [library, editing](CCmdUI& ui) { ui.Enable(editing() && library()); })
        .On(kNewBlock, [this] { NewLibraryObjectCommand(CScreen::kKindBlock); })
        .OnUpdate(kNewBlock, [library, editing](CCmdUI& ui) { ui.Enable(editing() && library()); })
        .On(kObjectSettings, [this] { ObjectSettingsCommand(); })
        .OnUpdate(kObjectSettings,
                  [object, editing](CCmdUI& ui) { ui.Enable(editing() && object()); })
        // Open and Close of an object are those of the screens.
        .On(kLibraryOpen, [this] { Post(kCmdOpen); })
        .OnUpdate(kLibraryOpen, [object](CCmdUI& ui) { ui.Enable(object()); })
        .On(kLibraryClose, [this] { Post(kCmdCloseScreen); })
        .OnUpdate(kLibraryClose, [object](CCmdUI& ui) { ui.Enable(object()); })
        .On(kLibraryPreview, [this] { LibraryPreviewCommand(); })
        .OnUpdate(kLibraryPreview, [library](CCmdUI& ui) { ui.Enable(library()); });
    // The library tree gets its file names from the same dialog that the save command uses, so
    // both follow the same rules for naming and replacing.
    m_doc.LibraryTree().SetLibraryFileChooser(
        [this](const CNode& node) { return ChooseLibraryFileName(node); });
}

// Shows the objects of the selected library and selects the one picked; false when the dialog was
// cancelled or nothing was chosen.
bool CPrjView::LibraryPreviewCommand() {
    CNode* library = GetSelectedRecord(kLibraryTree);
    if (!library || !library->IsLibrary()) return false;
    const CScreen* current = GetSelectedScreen(kLibraryTree);
    std::vector<const CObjectCtl*> roots;
    std::vector<CScreen*> objects;
    // Stays 0 when no object of this library is selected, so the preview then starts on the first
    // one.
    int first = 0;
    for (const auto& object : library->Objects()) {
        if (object.get() == current) first = int(roots.size());
        // Both lists grow together: the dialog returns an index into roots, and objects turns the
        // same index back into a screen.
        roots.push_back(&object->Root());
        objects.push_back(object.get());
    }
    CLibPreviewDlg dialog;
    dialog.SetObjects(std::move(roots), library, first);
    // An accepted dialog can still carry -1, for example for an empty library, so the index is
    // checked before it is used.
    if (!m_prompts.RunModal(dialog) || dialog.selected < 0 ||
        dialog.selected >= int(objects.size()))
        return false;
    SelectScreen(objects[size_t(dialog.selected)]);
    // Opened only from the project view's own tab: a lent tree's choice
    // goes to the window that shows it.
    if (m_borrowed != m_libraryView && currentWidget() == static_cast<QWidget*>(m_libraryView))
        Post(kCmdOpen);
    return true;
}

bool CPrjView::NewLibraryCommand() {
    const CNode* node = GetSelectedRecord(kNodeTree);
    // The update handler already disables the command in these cases; the test is repeated for
    // calls that do not come through it.
    if (Emulating() || !node) {
        m_prompts.Beep();
        return false;
    }
    const CNode* selected = GetSelectedRecord(kLibraryTree);
    const TreeItemHandle item =
        m_doc.LibraryTree().NewLibrary(Text(kIdsNewLibrary, QStringLiteral("New library")), node,
                                       selected ? selected->TreeItem() : 0);
    if (!item) return false;
    // The project's library list changed.
    m_doc.SetModified(true);
    // The node tree keeps its selection while the new library is selected in its own tree. Only
    // then is the tab shown and the label opened, since the editor works on the selected entry.
    Rebuild(CurrentSelection(kNodeTree), Selection{item, std::nullopt, nullptr});
    setCurrentIndex(1);
    EditSelectedLabel();
    return true;
}

// Asks for the file of a library and returns its stored name. A library without a file is offered
// under its own name. Nothing is written here; an empty optional means that the dialog was
// cancelled or that the entry gave no usable name.
std::optional<QString> CPrjView::ChooseLibraryFileName(const CNode& library) {
    CSaveLibraryDlg dialog(m_doc.IniFolder(), QStringLiteral("*.dgl"),
                           library.GraphicBaseFile().isEmpty() ? library.Name()
                                                               : library.GraphicBaseFile(),
                           &m_prompts);
    dialog.fileOf = &CProjectTree::LibraryFileNameOf;
    dialog.ownFile = library.GraphicBaseFile();
    // The dialog's built-in wording is passed in as the default, so it stays when no other text is
    // found.
    dialog.replaceQuestion = Text(kIdsReplaceFile, dialog.replaceQuestion);
    dialog.noSaveText = Text(kIdsNoSave, dialog.noSaveText);
    dialog.title = Text(kIdsSaveLibraryTitle, dialog.title);
    if (!m_prompts.RunModal(dialog)) return std::nullopt;
    const QString file = CProjectTree::LibraryFileNameOf(dialog.fileName);
    if (file.isEmpty()) return std::nullopt;
    return file;
}

bool CPrjView::SaveLibraryCommand() {
    CNode* library = GetSelectedRecord(kLibraryTree);
    if (!library) return false;
    const std::optional<QString> file = ChooseLibraryFileName(*library);
    if (!file) return false;
    // A copy taken before saving, because saving under another name can change the library's file.
    const QString before = library->GraphicBaseFile();
    QString error;
    CProjectTree& tree = m_doc.LibraryTree();
    if (!tree.SaveLibraryAs(library->TreeItem(), *file, &error)) {
        ReportSaveFailure(m_prompts, Text(kIdsSavingCaption, kSavingCaption), *library, error);
        return false;
    }
    // The project refers to its libraries by file name: going from a.dgl to b.dgl modifies it,
    // saving to a.dgl again does not.
    if (library->GraphicBaseFile() != before) m_doc.SetModified(true);
    return true;
}

// Adds a library file from the settings folder to the project. The result is true only when a
// library was newly added; choosing one that is already loaded just selects it and returns false.
bool CPrjView::LoadLibraryCommand() {
    if (Emulating()) {
        m_prompts.Beep();
        return false;
    }
    const QString ini = m_doc.IniFolder();
    CFileChooserDlg chooser(Text(kIdsLibraryFilter, QStringLiteral("Object Libraries (*.dgl)|*.dgl||")),
                            ini);
    if (!m_prompts.RunModal(chooser) || chooser.Path().isEmpty()) return false;
    const QString caption = Text(kIdsLoadingCaption, kLoadingCaption);
    // The project keeps its libraries by their names in the settings folder.
    if (ini.isEmpty() || !IsInside(ini, chooser.Path())) {
        QString text = Text(kIdsLibraryOutsideIni,
                            QStringLiteral("%1 is not in the settings folder %2."));
        m_prompts.Message(text.arg(chooser.Path(), ini), caption, PromptButtons::Ok,
                          PromptIcon::Warning);
        return false;
    }
    // The path relative to the settings folder, in stored form: libs/a.dgl below that folder is
    // kept without the folder itself. It has to be in this form before it is compared with the
    // names of the loaded libraries.
    const QString file = ToStoredPath(QDir(ini).relativeFilePath(chooser.Path()));
    CProjectTree& tree = m_doc.LibraryTree();
    // Case is ignored, so LIBS/A.dgl finds a library loaded as libs/a.dgl.
    for (const CProjectTree::Entry& e : tree.Entries())
        if (e.node->GraphicBaseFile().compare(file, Qt::CaseInsensitive) == 0) {
            // Loaded once only: the one there is shown.
            setCurrentIndex(1);
            Rebuild(CurrentSelection(kNodeTree), Selection{e.item, std::nullopt, nullptr});
            return false;
        }
    // Drawn with the selected node's palette.
    if (const CNode* node = GetSelectedRecord(kNodeTree); node && node->Palette())
        tree.SetLibraryPalette(node->Palette());
    QString error;
    if (!tree.AddLibrary(file, &error)) {
        m_prompts.Message(error, caption, PromptButtons::Ok, PromptIcon::Error);
        // The views are rebuilt after a failure too, but the project is not marked as modified.
        Rebuild();
        return false;
    }
    m_doc.SetModified(true);
    setCurrentIndex(1);
    // Takes the last entry for the new library, so this depends on AddLibrary appending at the
    // end.
    Rebuild(CurrentSelection(kNodeTree),
            Selection{tree.Entries().back().item, std::nullopt, nullptr});
    m_libraryView->setFocus();
    // Notes do not undo the load: the library is already in the tree when they are shown, and the
    // result stays true.
    if (const QString notes = tree.LoadNotesText(); !notes.isEmpty())
        m_prompts.Message(notes, caption, PromptButtons::Ok, PromptIcon::Warning);
    return true;
}

// Removes the selected library from the project after offering to save it. Any refusal or failure
// before UnloadNode leaves it loaded.
bool CPrjView::UnloadLibraryCommand() {
    CNode* library = GetSelectedRecord(kLibraryTree);
    if (!library) return false;
    if (Emulating()) {
        m_prompts.Beep();
        return false;
    }
    Post(kCmdFlushSelection);
    CProjectTree& tree = m_doc.LibraryTree();
    // The handle is fetched while the library exists; after UnloadNode the library pointer must
    // not be used.
    const TreeItemHandle item = library->TreeItem();
    QString error;
    if (!tree.AskSaveNode(item, AskSaveThroughPrompts(m_prompts, tree), &error)) {
        // An empty error means that the user backed out, which needs no message.
        if (!error.isEmpty()) ReportSaveFailure(m_prompts, tree.AskSaveCaption(), *library, error);
        return false;
    }
    // The hook runs while the library is still complete, so that its receiver can let go of it.
    if (m_beforeUnload) m_beforeUnload(*library);
    tree.UnloadNode(item);
    m_doc.SetModified(true);
    Rebuild();
    return true;
}

// Creates an object or a block in the selected library and opens its label for editing; here the
// kind decides only the default name, and the tree does the creation.
bool CPrjView::NewLibraryObjectCommand(uint8_t kind) {
    CNode* library = GetSelectedRecord(kLibraryTree);
    if (!library) return false;
    if (Emulating()) {
        m_prompts.Beep();
        return false;
    }
    const bool block = kind == CScreen::kKindBlock;
    CScreen* object = m_doc.LibraryTree().NewLibraryObject(
        *library, kind,
        block ? Text(kIdsNewBlock, QStringLiteral("New block"))
              : Text(kIdsNewObject, QStringLiteral("New object")));
    if (!object) return false;
    Rebuild(CurrentSelection(kNodeTree), Selection{library->TreeItem(), std::nullopt, object});
    setCurrentIndex(1);
    // The new entry lies below its library, which is expanded first so that the label being edited
    // is visible.
    m_libraryView->expand(m_libraryView->currentIndex().parent());
    EditSelectedLabel();
    return true;
}

bool CPrjView::ObjectSettingsCommand() {
    CNode* library = GetSelectedRecord(kLibraryTree);
    CScreen* object = GetSelectedScreen(kLibraryTree);
    if (!library || !object) return false;
    if (Emulating()) {
        m_prompts.Beep();
        return false;
    }
    const bool block = object->Kind() == CScreen::kKindBlock;
    // The dialog works on settings taken from the object, so a cancel leaves the object as it was;
    // changes reach it only through ApplyObjectSettings.
    CScreenSettingsDlg dialog(ScreenSettings::From(*object),
                              block ? CScreenSettingsDlg::kBlockTemplate
                                    : CScreenSettingsDlg::kObjectTemplate);
    dialog.SetServices(DialogServices(*library, object));
    // Only a block can start as analog, namely when its root is not discrete; for an object this
    // is false whatever its root says.
    dialog.SetAnalog(block && !object->Root().IsDiscrete());
    if (!m_prompts.RunModal(dialog)) return false;
    const SettingsEffect effect =
        ApplyObjectSettings(*library, *object, dialog.State(), dialog.Analog());
    // The hook is optional; it receives the effect of the change so that its owner can update what
    // depends on the object.
    if (m_hooks.settingsApplied) m_hooks.settingsApplied(*library, object, effect);
    return true;
}
