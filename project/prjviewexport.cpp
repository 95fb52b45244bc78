// The project view's ways out and in: a node, group, screen or library
// written to a file of its own, the nodes converted for the Windows CE
// runtime and for the web viewer, and another project joined to this one.

#include <QDir>
#include <QFileInfo>
#include <unordered_set>

#include "items/avicache.h"
#include "items/rawitem.h"
#include "platform/io/appprofile.h"
#include "platform/io/binaryreader.h"
#include "platform/io/fileio.h"
#include "platform/ui/prompts.h"
#include "project/export/cefile.h"
#include "project/export/webexport.h"
#include "project/export/webexportdlg.h"
#include "project/graphicbase.h"
#include "project/joinprogress.h"
#include "project/mergegraphicsdlg.h"
#include "project/prjview.h"
#include "project/projectjoin.h"
#include "project/settingsdlg.h"
#include "project/svdoc.h"

namespace {

// Profile key under which WebExportCommand keeps the folder of the last XML file chosen; it lies
// in the section of the web export settings.
const QString kLastFolderKey = QStringLiteral("Folder");

}  // namespace

// Binds each export command to its method and to an update handler that greys it. The handlers
// drop the bool results, since the methods tell their failures themselves. The methods check the
// selection again, so they may also be called without going through a menu.
void CPrjView::RegisterExportCommands() {
    using namespace treecmd;
    // Both lambdas hold nothing but this and are copied into the handlers, so they outlive this
    // function and read the selection anew at each update.
    const auto kind = [this] { return SelectedKind(kNodeTree); };
    // The record is the node that holds the selection, so the same test serves the node, group and
    // screen commands; the kind test beside it tells them apart.
    const auto loadedNode = [this] {
        const CNode* n = GetSelectedRecord(kNodeTree);
        return n && n->IsLoaded() && !Emulating();
    };
    m_commands.On(kExportNode, [this] { ExportNodePart(kNodeTree, 0); })
        .OnUpdate(kExportNode,
                  [kind, loadedNode](CCmdUI& ui) {
                      ui.Enable(kind() == TreeItemKind::Node && loadedNode());
                  })
        .On(kSaveGroup, [this] { ExportNodePart(kNodeTree, 1); })
        .OnUpdate(kSaveGroup,
                  [kind, loadedNode](CCmdUI& ui) {
                      ui.Enable(kind() == TreeItemKind::Group && loadedNode());
                  })
        .On(kExportScreen, [this] { ExportNodePart(kNodeTree, 2); })
        .OnUpdate(kExportScreen,
                  [kind, loadedNode](CCmdUI& ui) {
                      ui.Enable(kind() == TreeItemKind::Screen && loadedNode());
                  })
        .On(kLibraryExport,
            [this] {
                // Libraries have no groups, so scope 1 does not occur here: a selected object is
                // written alone (2), otherwise the whole library (0).
                ExportNodePart(kLibraryTree,
                               SelectedKind(kLibraryTree) == TreeItemKind::Object ? 2 : 0);
            })
        .OnUpdate(kLibraryExport,
                  [this](CCmdUI& ui) {
                      // Loading is not tested here; for a library that is not loaded,
                      // ExportNodePart returns false before a dialog opens.
                      const TreeItemKind k = SelectedKind(kLibraryTree);
                      ui.Enable(!Emulating() &&
                                (k == TreeItemKind::Library || k == TreeItemKind::Object));
                  })
        .On(kExportWinCe, [this] { WinCeExportCommand(); })
        .OnUpdate(
            kExportWinCe,
            [this](CCmdUI& ui) { ui.Enable(!Emulating() && !m_doc.NodeTree().Entries().empty()); })
        .On(kExportWeb, [this] { WebExportCommand(); })
        .OnUpdate(kExportWeb, [kind, loadedNode](CCmdUI& ui) {
            ui.Enable(kind() == TreeItemKind::Node && loadedNode());
        });
}

// Shows one message: the lead, then each entry on its own line. An empty list shows nothing, so
// callers pass their lists without testing them. JoinProject uses it for its closing summary too.
void CPrjView::ReportErrors(uint32_t leadId, const QString& lead, const QStringList& errors,
                            PromptIcon icon) {
    if (errors.isEmpty()) return;
    m_prompts.Message(Text(leadId, lead) + u'\n' + errors.join(u'\n'),
                      Text(kIdsNotice, QStringLiteral("Notice")), PromptButtons::Ok, icon);
}

// Writes the selected part in three steps: turn the scope into a GraphicBaseScope, ask for the
// file, save. All checks come before the dialog, so the user is not asked for a file when there is
// nothing to write.
bool CPrjView::ExportNodePart(int which, int scope) {
    const bool library = which == kLibraryTree;
    CNode* node = GetSelectedRecord(which);
    if (!node || !node->IsLoaded()) return false;
    if (Emulating()) {
        m_prompts.Beep();
        return false;
    }
    // Scope 0 leaves this untouched: with neither a group nor a screen named, the whole node or
    // library is written.
    GraphicBaseScope part;
    if (scope == 1) {
        const std::optional<size_t> group = GetSelectedGroup();
        // The index comes from the tree's selection, so it is checked against the node's present
        // groups before it is used. With 3 groups, the indexes 0 to 2 pass.
        if (library || !group || *group >= node->Groups().size()) return false;
        part.group = &node->Groups()[*group];
    } else if (scope == 2) {
        part.screen = GetSelectedScreen(which);
        if (!part.screen) return false;
    }
    CFileSaveDlg dialog(library ? Text(105, QStringLiteral("Object Libraries (*.dgl)|*.dgl||"))
                                : Text(1228, QStringLiteral("Graphic bases (*.dbg)|*.dbg||")),
                        library ? QStringLiteral("dgl") : QStringLiteral("dbg"),
                        library ? m_doc.IniFolder() : m_doc.ProjectFolder());
    if (!m_prompts.RunModal(dialog) || dialog.Path().isEmpty()) return false;
    // The node takes over the encoding of the open project before it is written: the flag is false
    // for Ansi and true for every other encoding.
    node->SetFileEncodingFlag(m_doc.FileState().encoding != FileEncoding::Ansi);
    CGraphicBase::SaveOptions options;
    options.exportCopy = true;
    options.scope = part;
    QString error;
    if (!CGraphicBase::SaveNodeFile(*node, dialog.Path(), m_doc.FileState(), options, &error)) {
        ReportSaveFailure(m_prompts, Text(kIdsSavingCaption, kSavingCaption), *node, error);
        return false;
    }
    ShowStatus(Text(kIdsExportedTo, QStringLiteral("Exported to %1"))
                   .arg(QDir::toNativeSeparators(dialog.Path())));
    return true;
}

// Converts the whole tree, whatever is selected. Nodes succeed or fail one by one: the result is
// true as soon as one file was written, even if others are reported as failed.
bool CPrjView::WinCeExportCommand() {
    if (Emulating()) {
        m_prompts.Beep();
        return false;
    }
    if (m_doc.NodeTree().Entries().empty()) return false;
    QStringList errors;
    QStringList clips;
    QStringList written;
    for (const CCeExport::NodeResult& r :
         CCeExport::ExportTree(m_doc.NodeTree(), m_doc.FileState())) {
        if (r.written)
            written << QFileInfo(r.path).fileName();
        else
            errors << QStringLiteral("%1: %2").arg(r.node, m_doc.LocalizeFileMessage(r.error));
        // Outside the branch above on purpose: a node that was written can still have clips that
        // were left out.
        for (const QString& clip : r.clipProblems) {
            // "clip: reason", the reason in the editor's language.
            const qsizetype colon = clip.indexOf(QStringLiteral(": "));
            // Split at the first colon followed by a space, so only the reason is translated. For
            // "intro.avi: no file" the colon is at 9: left(11) keeps "intro.avi: " and mid(11)
            // gives "no file". A drive colon as in "C:\a.avi" does not split, and a text without a
            // separator stays whole.
            const QString shown =
                colon < 0 ? clip
                          : clip.left(colon + 2) +
                                LocalizeClipReason(clip.mid(colon + 2), [this](uint32_t id) {
                                    return m_doc.Text(id, QString());
                                });
            clips << QStringLiteral("%1: %2").arg(r.node, m_doc.LocalizeFileMessage(shown));
        }
    }
    ReportErrors(kIdsNotConverted, QStringLiteral("These nodes were not converted:"), errors,
                 PromptIcon::Error);
    ReportErrors(kIdsClipsLeftOut, QStringLiteral("These clips are not in the Windows CE files:"),
                 clips, PromptIcon::Warning);
    // Reached after both reports, so the user has already been told why there is no file.
    if (written.isEmpty()) return false;
    ShowStatus(Text(kIdsConvertedForCe, QStringLiteral("Converted for Windows CE: %1"))
                   .arg(written.join(QStringLiteral(", "))));
    return true;
}

// Asks twice, first for the XML file and then for the export settings. Cancelling either dialog
// ends the command before anything is written or any setting is stored.
bool CPrjView::WebExportCommand() {
    CNode* node = GetSelectedRecord(kNodeTree);
    if (!node || !node->IsLoaded() || SelectedKind(kNodeTree) != TreeItemKind::Node) return false;
    if (Emulating()) {
        m_prompts.Beep();
        return false;
    }
    AppProfile* profile = m_export.profile;
    // The start folder is the first of these that is not empty: the web viewer's root folder, the
    // folder of the last export, the project folder. Without a profile only the last remains.
    QString folder = profile ? WebViewerRootFolder(*profile) : QString();
    if (folder.isEmpty() && profile)
        folder = profile->GetProfileString(WebExportSettings::kSection, kLastFolderKey);
    if (folder.isEmpty()) folder = m_doc.ProjectFolder();
    CFileSaveDlg chooser(Text(1243, QStringLiteral("Graphic bases in XML (*.xml)|*.xml||")),
                         QStringLiteral("xml"), folder);
    if (!m_prompts.RunModal(chooser) || chooser.Path().isEmpty()) return false;
    // Made absolute at once, so that the folder stored below does not depend on the current
    // directory.
    const QString xmlPath = QFileInfo(chooser.Path()).absoluteFilePath();
    node->SetFileEncodingFlag(m_doc.FileState().encoding != FileEncoding::Ansi);

    // Stored settings serve as defaults, but the size is always taken from the selected node,
    // since the stored one may come from another node.
    WebExportSettings settings = profile ? WebExportSettings::Load(*profile) : WebExportSettings();
    settings.width = node->Width();
    settings.height = node->Height();
    const auto text = [this](uint32_t id) { return Text(id, QString()); };
    CWebExportDlg dialog(settings, &m_prompts, text);
    if (!m_prompts.RunModal(dialog)) return false;
    // Stored before the export runs, so the user's choices are kept even when the export fails.
    if (profile) {
        dialog.Settings().Save(*profile);
        profile->WriteProfileString(WebExportSettings::kSection, kLastFolderKey,
                                    QFileInfo(xmlPath).absolutePath());
    }

    // The services point into the document's media and file state instead of copying them, so they
    // are valid only while the document stays open; here they end with this function.
    WebExportServices services;
    services.xml.texts = &m_doc.Media().Texts();
    services.xml.bitmaps = &m_doc.Media().Bitmaps();
    services.xml.text = text;
    services.xml.keyNames = m_export.keyNames;
    services.xml.doc = &m_doc.FileState();
    services.startFolder = m_doc.StartFolder();
    services.confirmReplace = [this](const QString& path) {
        return m_prompts.Message(
                   Text(kIdsReplacePicture, QStringLiteral("Replace the picture %1?")).arg(path),
                   Text(kIdsNotice, QStringLiteral("Notice")), PromptButtons::YesNo,
                   PromptIcon::Question) == PromptAnswer::Yes;
    };
    // Errors and success are separate: a result that is ok may still list errors, which are then
    // shown as a warning. Only the ok flag decides the return value.
    const WebExportResult result = RunWebExport(*node, xmlPath, dialog.Settings(), services);
    ReportErrors(kIdsExportFailed, QStringLiteral("The export did not write everything:"),
                 result.errors, result.ok ? PromptIcon::Warning : PromptIcon::Error);
    return result.ok;
}

// ----- joining -----

bool CPrjView::UnloadForJoin(CNode& node) {
    // A node that is not loaded has no views to close and no screens to save, so this already
    // counts as success.
    if (!node.IsLoaded()) return true;
    CProjectTree& tree = m_doc.NodeTree();
    QString error;
    // A refusal without an error text is the user's Cancel and needs no message; a text means that
    // saving failed. Either way the node stays loaded with its views open.
    if (!tree.AskSaveNode(node.TreeItem(), AskSaveThroughPrompts(m_prompts, tree), &error)) {
        if (!error.isEmpty()) ReportSaveFailure(m_prompts, tree.AskSaveCaption(), node, error);
        return false;
    }
    // The order matters: views close while their screens still exist, and the bold marks are taken
    // off before the unload because m_boldScreens holds plain screen pointers that would otherwise
    // dangle.
    if (m_beforeUnload) m_beforeUnload(node);
    for (CScreen* screen : node.AllScreens()) SetScreenBold(screen, false);
    tree.UnloadNode(node.TreeItem());
    return true;
}

// Opens the other project beside this one, pairs its nodes with this project's nodes by graphic
// base file and hands each pair to MergeJoinedNode. Problems of single nodes are told there and do
// not stop the loop; only a cancelled merge does.
bool CPrjView::JoinProject(const QString& path) {
    if (Emulating() || !m_doc.IsOpen()) return false;
    CJoinedProject::Services services;
    services.context = m_doc.ItemContext();
    services.startFolder = m_doc.StartFolder();
    services.codePage = m_doc.FileState().codePage;
    services.ownFolder = m_doc.ProjectFolder();
    services.ownIniFolder = m_doc.IniFolder();
    services.ownMedia = &m_doc.Media();
    services.confirmReplace = [this](const QString& ownPath) {
        return m_prompts.Message(Text(kIdsReplaceJoinedFile,
                                      QStringLiteral("Replace %1 with the file of the joined "
                                                     "project?"))
                                     .arg(ownPath),
                                 Text(kIdsNotice, QStringLiteral("Notice")), PromptButtons::YesNo,
                                 PromptIcon::Question) == PromptAnswer::Yes;
    };
    CJoinedProject joined(std::move(services));
    QString error;
    if (!joined.Open(path, &error)) {
        ReportErrors(kIdsJoinFailed, QStringLiteral("The project could not be joined:"),
                     {m_doc.LocalizeFileMessage(error)}, PromptIcon::Error);
        return false;
    }
    // The other project's nodes, in order; each goes into this project's
    // first node of the same graphic base file.
    std::vector<TreeItemHandle> others;
    // The handles are copied first because the loop below deletes entries from this very tree,
    // which would upset an iteration over Entries().
    for (const CProjectTree::Entry& e : joined.Tree().Entries()) others.push_back(e.item);
    // One progress object serves all nodes, with a Begin and End for each merge. The merge dialog
    // built here is never shown; it only supplies its caption.
    CJoinProgress progress(window(), CMergeGraphicsDlg([this](uint32_t id) {
                                         return Text(id, QString());
                                     }).Text(CMergeGraphicsDlg::kIdsCaption),
                           Text(kIdsCancel, QStringLiteral("Cancel")), m_joinProgressDelay);
    int matched = 0;
    QStringList summary;
    for (const TreeItemHandle item : others) {
        const CNode* other = joined.Tree().Record(item);
        if (!other) continue;
        CNode* own = nullptr;
        // The names are compared exactly as stored. Own nodes are not marked as used, so two
        // joined nodes with the same file both go into the same own node, one after the other.
        for (const CProjectTree::Entry& e : m_doc.NodeTree().Entries())
            if (e.node->GraphicBaseFile() == other->GraphicBaseFile()) {
                own = e.node.get();
                break;
            }
        if (!own) continue;
        ++matched;
        const MergeOutcome outcome = MergeJoinedNode(*own, joined, item, progress, &summary);
        // Done for every outcome. By now the own node holds no screens taken from this one: after
        // a merge it was unloaded or read back into forms of its own project.
        joined.Tree().DeleteNodeItem(item);
        // Cancelling ends the whole join, but nodes merged before this one stay merged, as their
        // files are already written.
        if (outcome == MergeOutcome::Cancelled) break;
    }
    // Added media belong to the project rather than to a node, so the project counts as changed
    // even when the merge they were added for was then cancelled.
    if (joined.AddedMedia()) m_doc.SetModified(true);
    Rebuild();
    ReportErrors(kIdsJoinFailed, QStringLiteral("The project could not be joined:"),
                 joined.TakeErrors(), PromptIcon::Warning);
    // Here matched counts the pairs found, including nodes left as they were. Each pair has put at
    // least one line into the summary, so the closing report below is not empty.
    if (matched == 0) {
        m_prompts.Message(Text(kIdsNoNodesToMerge, kNoNodesToMerge),
                          Text(kIdsNotice, QStringLiteral("Notice")), PromptButtons::Ok,
                          PromptIcon::Information);
        return false;
    }
    ReportErrors(kIdsJoinMerged, QStringLiteral("The join merged:"), summary,
                 PromptIcon::Information);
    return true;
}

// Works from files rather than from what is on screen: the own node is saved or dropped, loaded
// again, merged in memory, saved and unloaded. Every way out adds a line to the summary. Until
// MergeFrom runs, leaving early costs the own node nothing but its loaded state.
CPrjView::MergeOutcome CPrjView::MergeJoinedNode(CNode& own, CJoinedProject& joined,
                                                 TreeItemHandle item, CJoinProgress& progress,
                                                 QStringList* summary) {
    CNode* other = joined.Tree().Record(item);
    CProjectTree& tree = m_doc.NodeTree();
    // "Boiler (boiler.dbg): ...", the node named as the tree shows it.
    const auto tell = [&](uint32_t id, const QString& english, qsizetype same = -1,
                          qsizetype added = -1) {
        // Without counts, same is -1 and the text has two places. With same 3 and added 2 the line
        // reads "Boiler (boiler.dbg): 3 screens replaced, 2 added". All places are filled by one
        // arg call, so a percent sign in a node name is not taken for a place.
        const QString text = Text(id, english);
        summary->push_back(same < 0 ? text.arg(own.Name(), own.GraphicBaseFile())
                                    : text.arg(own.Name(), own.GraphicBaseFile(),
                                               QString::number(same), QString::number(added)));
    };
    // Adds the summary line and yields the outcome in one go, so that no early return can forget
    // the line.
    const auto leftOut = [&] {
        tell(kIdsNodeLeft, QStringLiteral("%1 (%2): left as it was"));
        return MergeOutcome::LeftOut;
    };
    // Both paths are settled before anything is asked or unloaded. An empty result means that the
    // file would lie outside its project's folder.
    const std::optional<QString> ownPath = tree.ResolveRecordFile(own);
    const std::optional<QString> otherPath = joined.Tree().ResolveRecordFile(*other);
    const auto fail = [&](const QString& text) {
        ReportErrors(kIdsJoinFailed, QStringLiteral("The project could not be joined:"),
                     {QStringLiteral("%1: %2").arg(own.Name(), text)}, PromptIcon::Error);
    };
    if (!ownPath || !otherPath) {
        fail(QStringLiteral("%1: the file leaves the project folder").arg(own.GraphicBaseFile()));
        return leftOut();
    }
    if (!IsExistingFile(*otherPath)) {
        fail(QStringLiteral("%1: no such file").arg(*otherPath));
        return leftOut();
    }
    QString error;
    // A node that has no file yet takes the other one as it is (unless its
    // screens in memory are saved now).
    if (!IsExistingFile(*ownPath)) {
        if (!UnloadForJoin(own)) return leftOut();
        // Tested a second time because UnloadForJoin may just have saved the node and so created
        // the file. In that case the normal merge below goes on, with the own node already
        // unloaded.
        if (!IsExistingFile(*ownPath)) {
            // Loading serves only to bring over the media that the node uses. If it fails, the
            // file is still taken as it is.
            if (joined.LoadNode(item, &error)) joined.MergeUsedMedia();
            if (!joined.ReplaceOwnFile(*ownPath, *otherPath)) return leftOut();
            tell(kIdsFileTaken, QStringLiteral("%1 (%2): the joined project's file taken"));
            return MergeOutcome::Merged;
        }
    }
    CMergeGraphicsDlg dialog([this](uint32_t id) { return Text(id, QString()); });
    dialog.mergeMode = m_mergeMode;
    dialog.nodeText = Text(kIdsMergeWhich, QStringLiteral("The node %1 of the joined project "
                                                          "goes into the node %2 (%3)."))
                          .arg(other->Name(), own.Name(), own.GraphicBaseFile());
    if (!m_prompts.RunModal(dialog)) return leftOut();
    // Kept only after OK, and offered as the preset for the next node and the next join.
    m_mergeMode = dialog.mergeMode;
    // The other node is loaded before the own one is unloaded, so an unreadable file leaves the
    // own node loaded and its views open.
    if (!joined.LoadNode(item, &error)) {
        fail(m_doc.LocalizeFileMessage(error));
        return leftOut();
    }
    joined.MergeUsedMedia();
    if (!UnloadForJoin(own)) return leftOut();
    // The global scope has to be written out: inside this class MergeMode names the member
    // function, not the enumeration.
    if (m_mergeMode == int(::MergeMode::ReplaceBase)) {
        if (!joined.ReplaceOwnFile(*ownPath, *otherPath)) return leftOut();
        tell(kIdsBaseReplaced, QStringLiteral("%1 (%2): the whole graphic base replaced"));
        return MergeOutcome::Merged;
    }
    // Read afresh from its file, which now holds the user's changes if they were saved. A load
    // that fails part way must not leave a loaded node behind, hence the unload.
    if (!tree.LoadNode(own.TreeItem(), &error)) {
        fail(m_doc.LocalizeFileMessage(error));
        if (own.IsLoaded()) tree.UnloadNode(own.TreeItem());
        return leftOut();
    }
    // Screens of a name this node has are replaced or combined, the others added.
    std::unordered_set<QString> names;
    for (const CScreen* screen : own.AllScreens()) names.insert(screen->Name());
    // Counted before the merge, because MergeFrom changes the own screens. If this node has A and
    // B and the other has B, C and D, then same is 1 and added is 2.
    qsizetype same = 0;
    qsizetype added = 0;
    for (const CScreen* screen : other->AllScreens())
        ++(names.contains(screen->Name()) ? same : added);
    NodeMergeHooks hooks;
    // The bold mark goes first, while the pointer is still good; then the frame closes the
    // screen's view.
    hooks.screenGoes = [this](CScreen& s) {
        SetScreenBold(&s, false);
        if (m_hooks.screenGoes) m_hooks.screenGoes(s);
    };
    hooks.newGroupName = Text(1118, QStringLiteral("New group"));
    hooks.progress = [&progress](size_t done, size_t total) {
        return progress.Advance(done, total);
    };
    progress.Begin(
        Text(kIdsMergingNode, QStringLiteral("Merging the node %1 ...")).arg(own.Name()));
    own.MergeFrom(*other, static_cast<::MergeMode>(m_mergeMode), hooks);
    progress.End();
    if (progress.Cancelled()) {
        // Part-merged in memory only: the node's file is as it was.
        if (m_beforeUnload) m_beforeUnload(own);
        for (CScreen* screen : own.AllScreens()) SetScreenBold(screen, false);
        // The part-merged screens are thrown away, so the changed mark goes with them; the next
        // load reads the untouched file.
        own.SetModified(false);
        tree.UnloadNode(own.TreeItem());
        tell(kIdsJoinCancelled, QStringLiteral("%1 (%2): the join was cancelled here; the node "
                                               "was left as it was"));
        return MergeOutcome::Cancelled;
    }
    // Written before the save, so a failed save adds a second line for the same node. ReplaceBase
    // has already returned above and does not reach this point.
    if (m_mergeMode == int(::MergeMode::ReplaceSimilar))
        tell(kIdsScreensReplaced, QStringLiteral("%1 (%2): %3 screens replaced, %4 added"), same,
             added);
    else
        tell(kIdsScreensCombined, QStringLiteral("%1 (%2): %3 screens combined, %4 added"), same,
             added);
    if (!tree.SaveNode(own.TreeItem(), &error)) {
        ReportSaveFailure(m_prompts, Text(kIdsSavingCaption, kSavingCaption), own, error);
        // The closing summary says the merge is not on disk.
        if (KeepUnsavedMerge(own, *ownPath))
            tell(kIdsMergeUnsaved,
                 QStringLiteral("%1 (%2): not saved; the merged node stays loaded and changed"));
        else
            tell(kIdsMergeLost, QStringLiteral("%1 (%2): not saved; the merge is lost"));
        // Still counted as merged, so that the join goes on with the remaining nodes; the summary
        // tells that the file was not written.
        return MergeOutcome::Merged;
    }
    // The merged screens hold forms of the joined project: the node goes
    // before the join does.
    if (m_beforeUnload) m_beforeUnload(own);
    tree.UnloadNode(own.TreeItem());
    return MergeOutcome::Merged;
}

// Carries the merged node over in memory: write it to bytes, unload it, read the bytes back.
// Returns false when writing or reading fails; the node is then unloaded and its merged state is
// gone.
bool CPrjView::KeepUnsavedMerge(CNode& own, const QString& path) {
    CProjectTree& tree = m_doc.NodeTree();
    // The merged screens hold forms made for the joined project, which goes
    // when the join ends: the node is read back from its own bytes into
    // forms of this project, and stays loaded and modified for a later save.
    DocumentFileState& state = m_doc.FileState();
    QByteArray bytes;
    try {
        bytes = CGraphicBase::Write(own, state, false);
    } catch (const RecordWriteError&) {
        // Empty bytes stand for a failed write. The exception is not passed on, because the node
        // has to be unloaded in that case too.
        bytes.clear();
    }
    // Only after the bytes were taken, since unloading destroys the merged screens. Views and bold
    // marks go first, as in UnloadForJoin.
    if (m_beforeUnload) m_beforeUnload(own);
    for (CScreen* screen : own.AllScreens()) SetScreenBold(screen, false);
    tree.UnloadNode(own.TreeItem());
    if (bytes.isEmpty()) return false;
    try {
        CGraphicBase::Read(own, bytes, path, state);
    } catch (const ReadError&) {
        return false;
    }
    // Reading the bytes directly goes round the tree's LoadNode, so its marks are set by hand. The
    // modified mark comes after the read and keeps the merge from passing for saved.
    own.SetLoaded(true);
    own.EnsureScreenCounter();
    own.SetModified(true);
    // Loaded nodes are shown bold; the entry only records this, and the Rebuild at the end of
    // JoinProject brings it into the view.
    if (CProjectTree::Entry* e = tree.Find(own.TreeItem())) e->bold = true;
    return true;
}
