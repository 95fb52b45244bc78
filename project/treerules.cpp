/*
 * Answers the project trees' questions with pure functions that keep no state: tree code describes
 * the item or size and acts on the answer. LabelLimit is the base of the label rules, since a
 * limit of 0 also means that the label cannot be edited. ContextMenuRule starts from a rule
 * without a menu and fills it in step by step, so an early return means no menu.
 */
#include "project/treerules.h"

#include <algorithm>

int LabelLimit(TreeItemKind kind) {
    switch (kind) {
        case TreeItemKind::Library:
            return 63;
        case TreeItemKind::Group:
        case TreeItemKind::Screen:
        case TreeItemKind::Object:
            return 15;
        default:
            return 0;
    }
}

bool CanEditLabel(TreeItemKind kind) {
    return LabelLimit(kind) > 0;
}

std::optional<QString> CutLabel(TreeItemKind kind, const QString& text) {
    if (!CanEditLabel(kind) || text.isEmpty()) return std::nullopt;
    // A text shorter than the limit is stored whole; a screen name of 20 characters keeps its
    // first 15.
    return text.left(LabelLimit(kind));
}

QString RenamedCaption(const QString& caption, const QString& oldName, const QString& newName) {
    if (oldName.isEmpty() || caption.size() < 2) return caption;
    const qsizetype at = caption.lastIndexOf(oldName);
    // Covers both no match (-1) and a match at the very start (0). With "N1:Main*" and Main
    // renamed to Pump the match is at 3, which gives "N1:Pump" without the star.
    if (at < 1) return caption;
    return caption.left(at) + newName;
}

bool TreeMenuRule::Disables(CommandId id) const {
    return std::find(disabled.begin(), disabled.end(), id) != disabled.end();
}

TreeMenuRule ContextMenuRule(const TreeMenuInput& in) {
    using namespace treecmd;
    TreeMenuRule rule;
    if (in.emulation) return rule;
    if (in.libraryTree) {
        if (!in.nodeSelected) return rule;
        rule.submenu = 2;
        switch (in.item) {
            case TreeItemKind::None:
                rule.disabled = {kDeleteObject, kLibraryOpen,    kLibraryClose,  kNewObject,
                                 kNewBlock,     kObjectChannels, kLibraryExport, kLibraryImport,
                                 kPrint,        kLibraryUnload,  kLibrarySave};
                break;
            case TreeItemKind::Library:
                rule.disabled = {kDeleteObject, kLibraryOpen, kLibraryClose, kObjectChannels};
                break;
            case TreeItemKind::Object:
                if (in.objectKind == 2) rule.disabled = {kObjectChannels};
                break;
            default:
                break;
        }
        return rule;
    }
    switch (in.item) {
        case TreeItemKind::Node:
            rule.submenu = 1;
            rule.removed = {kLibraryNew};
            if (in.loaded) {
                rule.disabled.push_back(kLoad);
                if (!in.modified) rule.disabled.push_back(kSave);
            } else {
                // This assigns the whole list, so it must come before kAddGroup is appended below.
                rule.disabled = {kNodeSettings, kImportNode, kExportNode,
                                 kUnload,       kSave,       kExportWeb};
            }
            if (!in.canAddGroup) rule.disabled.push_back(kAddGroup);
            break;
        case TreeItemKind::Group:
            rule.submenu = 3;
            break;
        case TreeItemKind::Screen:
            rule.submenu = 0;
            break;
        default:
            break;
    }
    return rule;
}

bool CanAddGroup(bool loaded, bool fileExists) {
    return loaded || !fileExists;
}

namespace {

// The position in this table is the choice number, and both functions below use its length, 6, as
// their bound.
constexpr CSize kSizeChoices[] = {{640, 480},  {800, 600},   {1024, 768},
                                  {1152, 864}, {1280, 1024}, {1600, 1200}};

}  // namespace

int SizeChoiceOf(CSize size) {
    for (int i = 0; i < 6; ++i)
        if (kSizeChoices[i] == size) return i;
    return 6;
}

CSize SizeOfChoice(int choice, CSize custom) {
    return choice >= 0 && choice < 6 ? kSizeChoices[choice] : custom;
}
