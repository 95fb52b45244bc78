#pragma once
// Joining another project to the open one. The other project is read into
// an object of its own (CJoinedProject): its project file into a tree that
// no view shows, its media sets from its own ini file, and each of its
// nodes' graphic bases when it is merged. The forms of the other project
// draw their media from its sets; what a merged node uses is copied into
// the open project (its files, and its entries in the open project's sets),
// asking before a different file of the same name is replaced.
//
// CNode::MergeFrom merges one node record into another in the three modes
// of the "Merging graphics" dialog; the project view drives the join.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "items/icommandlist.h"
#include "items/itemcontext.h"
#include "project/documentfilestate.h"
#include "project/projectmedia.h"
#include "project/projecttree.h"

// The merge modes of the "Merging graphics" dialog.
enum class MergeMode : int { ReplaceBase = 0, ReplaceSimilar = 1, CombineSimilar = 2 };

struct NodeMergeHooks {
    // Before a screen of the node is deleted (its view closes).
    std::function<void(CScreen&)> screenGoes;
    // The group that takes the other node's screens when this node has none.
    QString newGroupName = QStringLiteral("New group");
    // Told before each screen of the other node and, while the forms of a
    // screen are combined, after every so many of them (done of total
    // steps: one per screen and one per form it brings), and once at the
    // end; false stops the merge at once, with this node part-merged: the
    // caller drops it.
    std::function<bool(size_t done, size_t total)> progress;
};

// The number table of a merge: for every screen of the other node, in tree
// order, its number and the one it gets in this node: that of this node's
// first screen of the same name, else the next number of this node's
// counter that none of its screens has.
std::vector<ScreenRenumber> MergeNumberTable(CNode& node, const CNode& other);

class CJoinedProject {
public:
    struct Services {
        // The context of the open project's forms.
        IItemContext* context = nullptr;
        // Where the "ini" folder is looked for first.
        QString startFolder;
        CodePage codePage;
        // The open project's folders and media sets.
        QString ownFolder;
        QString ownIniFolder;
        CProjectMedia* ownMedia = nullptr;
        // Asked before a file of the open project is replaced by a different
        // one of the joined project; false keeps the open project's file.
        std::function<bool(const QString& ownPath)> confirmReplace;
    };

    explicit CJoinedProject(Services services);
    ~CJoinedProject();
    CJoinedProject(const CJoinedProject&) = delete;
    CJoinedProject& operator=(const CJoinedProject&) = delete;

    // Reads the project file and the media sets of the other project. False
    // with the reason in *error when the project file cannot be read.
    bool Open(const QString& projectFile, QString* error);
    const QString& Folder() const { return m_folder; }
    CProjectTree& Tree() { return *m_tree; }

    // Reads a node of the other project; its forms' referenced files are
    // copied into the open project.
    bool LoadNode(TreeItemHandle item, QString* error);
    // The media entries in use by the loaded nodes of the other project are
    // made entries of the open project's sets, their files copied first.
    // True when the open project's sets gained an entry.
    bool MergeUsedMedia();
    // Whether any merge of the media so far gave the open project's sets an entry.
    bool AddedMedia() const { return m_addedMedia; }

    // Copies a file named by the other project's data (relative to its
    // project folder, or its ini folder) into the same place of the open
    // project. A name that would leave the folder is refused; a different
    // file of that name is replaced only when confirmReplace agrees; an
    // equal one is left as it is. True when the open project has the file.
    bool CopyProjectFile(const QString& name, bool iniFolder = false);
    // Copies bytes to a file of the open project through a temporary file;
    // an existing file is kept as its underscore backup.
    bool ReplaceOwnFile(const QString& ownPath, const QString& otherPath);

    // What went wrong so far (missing or unreadable files, refused names),
    // each naming its file; emptied by the call.
    QStringList TakeErrors();

private:
    class JoinContext;
    void Error(const QString& text);

    Services m_s;
    QString m_folder;
    QString m_iniFolder;
    DocumentFileState m_fileState;
    std::unique_ptr<JoinContext> m_context;
    CProjectMedia m_media;
    // After the context and the media: the records go first.
    std::unique_ptr<CProjectTree> m_tree;
    QStringList m_errors;
    bool m_addedMedia = false;
};
