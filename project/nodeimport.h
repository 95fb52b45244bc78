#pragma once
// Inserting a graphic base or library file into a record that is already
// loaded: the file's node-level forms that the node does not hold yet are
// added as copies; its screens go into the node with their groups
// (hierarchy) or all into one group; library objects go into the library.
// Screens whose numbers clash with the node's are given free numbers, and
// every reference to them among what the import brought follows.
//
// The file is read whole first: a file that cannot be read adds nothing.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "project/documentfilestate.h"
#include "project/node.h"

struct NodeImportOptions {
    // Node records: groups of the file become groups of the node.
    bool hierarchy = true;
    // Without hierarchy: the group that takes the screens; past the last
    // group: the last one, or a new group of this name when there is none.
    size_t targetGroup = 0;
    QString newGroupName = QStringLiteral("New group");
};

struct NodeImportResult {
    bool ok = false;
    // Why nothing was imported.
    QString message;
    // The screens (objects) the import added, in file order.
    std::vector<CScreen*> screens;
    // The renumbering that was made (old, new).
    std::vector<ScreenRenumber> pairs;
    // What the forms read noted, as a load notes it.
    QStringList warnings;
    QStringList unloadableControls;
};

class CNodeImport {
public:
    // Reads the file's bytes into the node (fileName names it in messages).
    static NodeImportResult Import(CNode& node, const QByteArray& data, const QString& fileName,
                                   DocumentFileState& doc, const NodeImportOptions& options);
    // Reads the file at path.
    static NodeImportResult ImportFile(CNode& node, const QString& path, DocumentFileState& doc,
                                       const NodeImportOptions& options);
    // Whether the node holds a form that counts as the same as `form`: one
    // with a command list, the same channel and attribute and as many
    // commands whose first data words are pairwise equal. Forms without a
    // command list are never held.
    static bool HoldsNodeForm(const CNode& node, const CSkvItem& form);
    // Gives each imported screen whose number a numbered screen of the node
    // has the next free number, then remaps the references of the imported
    // screens and of the node-level forms from `firstNewForm` on.
    static std::vector<ScreenRenumber> RenumberImportedScreens(CNode& node,
                                                               const std::vector<CScreen*>& screens,
                                                               size_t firstNewForm);
};
