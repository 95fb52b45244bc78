#pragma once
// The rules of the project trees that need no widget: how an edited label
// is cut and stored, how a view's caption follows a renamed screen, which
// context menu an item gets and which of its commands are off, and the
// node's size choices.

#include <QString>
#include <optional>
#include <vector>

#include "platform/core/rect.h"
#include "platform/ui/commands.h"

// The items of the two trees.
enum class TreeItemKind { None, Node, Group, Screen, Library, Object };

// The longest label of each kind: groups, screens and objects 15
// characters, libraries 63; nodes take their names from the project file.
int LabelLimit(TreeItemKind kind);
// Whether a label edit may begin on the item.
bool CanEditLabel(TreeItemKind kind);
// The text an ended edit stores, cut while it is copied; nullopt when the
// edit is refused (an empty text, a node).
std::optional<QString> CutLabel(TreeItemKind kind, const QString& text);
// A renamed screen's view caption: the last occurrence of the old name
// (looked for from the second character on) and everything after it become
// the new name; without an occurrence the caption stays.
QString RenamedCaption(const QString& caption, const QString& oldName, const QString& newName);

// Command ids of the tree menus.
namespace treecmd {
constexpr CommandId kLoad = 1030;
constexpr CommandId kUnload = 1031;
constexpr CommandId kSave = 1028;
constexpr CommandId kOpen = 32776;
constexpr CommandId kClose = 32779;
constexpr CommandId kAddGroup = 32864;
constexpr CommandId kAddScreen = 32773;
constexpr CommandId kDeleteScreen = 32774;
constexpr CommandId kDeleteGroup = 32933;
constexpr CommandId kDeleteObject = 32797;
constexpr CommandId kScreenSettings = 32813;
constexpr CommandId kNodeSettings = 32778;
constexpr CommandId kNewScreenOrGroup = 32828;
constexpr CommandId kExportNode = 32802;
constexpr CommandId kSaveGroup = 32865;
constexpr CommandId kExportScreen = 32804;
constexpr CommandId kExportWinCe = 32936;
constexpr CommandId kExportWeb = 32934;
constexpr CommandId kImportNode = 32806;
constexpr CommandId kImportScreen = 32805;
constexpr CommandId kInsertGroup = 32866;
constexpr CommandId kLibraryNew = 32792;
constexpr CommandId kLibraryLoad = 32794;
constexpr CommandId kLibrarySave = 32793;
constexpr CommandId kLibraryUnload = 32795;
constexpr CommandId kLibraryPreview = 32935;
constexpr CommandId kLibraryOpen = 32798;
constexpr CommandId kLibraryClose = 32799;
constexpr CommandId kNewObject = 32796;
constexpr CommandId kNewBlock = 32801;
constexpr CommandId kObjectChannels = 32812;
constexpr CommandId kObjectSettings = 3049;
constexpr CommandId kLibraryExport = 32867;
constexpr CommandId kLibraryImport = 32868;
constexpr CommandId kPrint = 57607;
}  // namespace treecmd

struct TreeMenuInput {
    bool libraryTree = false;
    TreeItemKind item = TreeItemKind::None;
    bool emulation = false;
    // Node items: loaded, changed, shown bold (its channel base or file was
    // read), and whether a group may be added (see CanAddGroup).
    bool loaded = false;
    bool modified = false;
    bool canAddGroup = false;
    // Object items: 2 for a block.
    int objectKind = 1;
    // Library tree: whether a node is selected in the node tree.
    bool nodeSelected = false;
};

struct TreeMenuRule {
    // The submenu of menu resource 1024 to show; -1 for none.
    int submenu = -1;
    std::vector<CommandId> disabled;
    std::vector<CommandId> removed;
    bool Disables(CommandId id) const;
};

// The context menu of the item under the click and what it turns off.
TreeMenuRule ContextMenuRule(const TreeMenuInput& in);

// A group may be added to a loaded node, and to one whose graphic base does
// not exist yet (a new node); never to a node whose file exists but was not
// read, whose next save would replace that file.
bool CanAddGroup(bool loaded, bool fileExists);

// The node size choices: 0 640 x 480, 1 800 x 600, 2 1024 x 768,
// 3 1152 x 864, 4 1280 x 1024, 5 1600 x 1200, 6 any other size.
int SizeChoiceOf(CSize size);
// The size of a choice; 6 (and anything unknown) gives the custom size.
CSize SizeOfChoice(int choice, CSize custom);
