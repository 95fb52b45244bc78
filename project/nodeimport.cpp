/*
 * Reads a file's bytes into a temporary node record and then moves what it brought into the loaded
 * node. Node-level forms are compared with the ones already held and cloned where none matches,
 * while screens and library objects change owner. Each screen arrives marked as unnumbered, and
 * only when all are in place are clashing numbers replaced and references remapped. A refused
 * version or a read error returns before the node is touched.
 */
#include "project/nodeimport.h"

#include <algorithm>

#include "items/actionrecord.h"
#include "items/ctl.h"
#include "items/loadnotes.h"
#include "platform/io/binaryreader.h"
#include "platform/io/fileio.h"
#include "project/graphicbase.h"
#include "project/projecttree.h"

namespace {

// The first data word of each command; nullopt when the list cannot say.
std::optional<std::vector<uint32_t>> FirstWords(const ICommandList& list) {
    // A command without parameters gives the word 0, so it compares equal to one whose first
    // parameter holds the number 0.
    std::vector<ActionRecord> records;
    if (!list.ToActionRecords(records)) return std::nullopt;
    std::vector<uint32_t> words;
    for (const ActionRecord& r : records)
        words.push_back(r.params.empty() ? 0u : r.params.front().number);
    return words;
}

// The counts are compared before the words, so forms with different numbers of commands are told
// apart even where a list cannot convert itself to records.
bool SameForm(const CCtl& held, const CCtl& form) {
    if (!held.Commands() || !form.Commands()) return false;
    if (held.Channel() != form.Channel() || held.Attribute() != form.Attribute()) return false;
    if (held.Commands()->Count() != form.Commands()->Count()) return false;
    const auto a = FirstWords(*held.Commands());
    const auto b = FirstWords(*form.Commands());
    // A list that cannot tell its words is compared by its count alone.
    return !a || !b || *a == *b;
}

}  // namespace

// An item that is not a CCtl, or has no command list, always answers false, so Import adds it each
// time the file is inserted. The node's list is read afresh on each call, so copies added earlier
// in the same import are compared too.
bool CNodeImport::HoldsNodeForm(const CNode& node, const CSkvItem& form) {
    const auto* ctl = dynamic_cast<const CCtl*>(&form);
    if (!ctl || !ctl->Commands()) return false;
    for (const auto& held : node.NodeItems())
        if (const auto* h = dynamic_cast<const CCtl*>(held.get()); h && SameForm(*h, *ctl))
            return true;
    return false;
}

// Works in two passes. If the node has screens 1 and 2 and the file brings 2 and 3, screen 3 is
// marked as numbered first, and the clashing 2 then gets a number other than 3.
std::vector<ScreenRenumber> CNodeImport::RenumberImportedScreens(
    CNode& node, const std::vector<CScreen*>& screens, size_t firstNewForm) {
    std::vector<ScreenRenumber> pairs;
    // Screens that clash with none keep their numbers; they count as
    // numbered at once, so that no clashing screen is given one of them.
    std::vector<CScreen*> clashing;
    for (CScreen* s : screens) {
        // The imported screens are already in the node but still marked unnumbered, which keeps a
        // screen from clashing with itself. Of two imported screens with one number, the first can
        // keep it and the second then clashes.
        if (CProjectTree::FindScreenByNumber(node, s->Number(), false))
            clashing.push_back(s);
        else
            s->SetNumbered(true);
    }
    for (CScreen* s : clashing) {
        // The number is set and marked before the next round, so the following search sees it as
        // taken.
        const uint32_t number = CProjectTree::NextScreenNumber(node);
        pairs.push_back({s->Number(), number});
        s->SetNumber(number);
        s->SetNumbered(true);
        s->SetStartScreen(false);
    }
    if (pairs.empty()) return pairs;
    // All imported screens are remapped, not just the renumbered ones, as any of them may refer to
    // one. Screens the node had before are left out: their references mean the node's own screens.
    for (CScreen* s : screens) s->RemapScreenNumbers(pairs, false);
    const auto& forms = node.NodeItems();
    for (size_t i = firstNewForm; i < forms.size(); ++i)
        if (auto* ctl = dynamic_cast<CCtl*>(forms[i].get())) ctl->RemapScreens(pairs);
    return pairs;
}

NodeImportResult CNodeImport::Import(CNode& node, const QByteArray& data, const QString& fileName,
                                     DocumentFileState& doc, const NodeImportOptions& options) {
    NodeImportResult result;
    const bool library = node.IsLibrary();
    // The first two bytes are joined as a little-endian word, so 34 12 reads as 0x1234.
    if (data.size() >= 2 &&
        (uint16_t(uint8_t(data[0]) | uint8_t(data[1]) << 8) & CGraphicBase::kRefusedVersionBits)) {
        result.message = CGraphicBase::kInvalidFormat;
        return result;
    }
    CNode read(node.Context());
    read.SetLibrary(library);
    read.SetName(node.Name());
    read.SetSize(node.Width(), node.Height());
    try {
        // The scope ends with the try block, so its notes are copied into the result before that.
        const LoadNotes::Scope notes(library);
        CGraphicBase::Read(read, data, fileName, doc);
        result.warnings = notes.Warnings();
        result.unloadableControls = notes.UnloadableControls();
    } catch (const ReadError& e) {
        result.message = e.Message();
        result.warnings.clear();
        result.unloadableControls.clear();
        return result;
    }
    // The temporary record is destroyed when this function returns, so doc is pointed at the
    // lasting node.
    if (!library) doc.nodeBeingRead = &node;
    size_t targetGroup = options.targetGroup;
    // With three groups, a target of 7 becomes index 2; with none, a group is added and the index
    // becomes 0.
    if (!library && !options.hierarchy && targetGroup >= node.Groups().size()) {
        if (node.Groups().empty()) node.AddGroup(options.newGroupName);
        targetGroup = node.Groups().size() - 1;
    }

    // Taken before any screen is added, otherwise a start screen from the file would count as the
    // node's own.
    const std::vector<CScreen*> before = node.AllScreens();
    const bool hadStart = std::any_of(before.begin(), before.end(),
                                      [](const CScreen* s) { return s->IsStartScreen(); });
    const size_t firstNewForm = node.NodeItems().size();
    for (const auto& form : read.NodeItems())
        if (!HoldsNodeForm(node, *form)) node.AddNodeItem(form->Clone());

    // Screens are taken over before their numbers are checked, so that
    // the check sees the node's screens and the ones read so far.
    const auto take = [&](std::unique_ptr<CScreen>& from, auto&& add) {
        // The number is read before the move empties the pointer. The counter only ever rises: 12
        // and a screen 20 give 20, while a screen 5 leaves it at 12.
        const uint32_t number = from->Number();
        from->SetNumbered(false);
        CScreen& added = add(std::move(from));
        node.SetScreenCounter(std::max(node.ScreenCounter(), number));
        result.screens.push_back(&added);
    };
    if (library) {
        for (auto& object : read.Objects())
            take(object, [&](std::unique_ptr<CScreen> s) -> CScreen& {
                return node.AddObject(std::move(s));
            });
    } else {
        for (CScreenGroup& group : read.Groups()) {
            CScreenGroup* into = nullptr;
            if (options.hierarchy) {
                CScreenGroup& added = node.AddGroup(group.name);
                into = &added;
            }
            for (auto& screen : group.screens) {
                // Groups added above may have moved the target.
                CScreenGroup& target = into ? *into : node.Groups()[targetGroup];
                take(screen, [&](std::unique_ptr<CScreen> s) -> CScreen& {
                    return node.AddScreen(target, std::move(s));
                });
            }
        }
    }
    // The screens taken over have left null pointers in these lists.
    read.ClearScreens();
    // The node keeps one start screen.
    if (hadStart)
        for (CScreen* s : result.screens) s->SetStartScreen(false);
    result.pairs = RenumberImportedScreens(node, result.screens, firstNewForm);
    node.SetModified(true);
    result.ok = true;
    return result;
}

NodeImportResult CNodeImport::ImportFile(CNode& node, const QString& path, DocumentFileState& doc,
                                         const NodeImportOptions& options) {
    FileReadResult read = ReadWholeFile(path, CGraphicBase::kMaxFileSize);
    if (!read.Ok()) {
        NodeImportResult result;
        result.message = QStringLiteral("cannot open %1").arg(read.error);
        return result;
    }
    return Import(node, read.data, path, doc, options);
}
