#pragma once
// The node converted for the Windows CE runtime (".dbgce"), which cannot
// play video files: the node's graphic base with a section of decoded video
// clips between its header and its body.
//
//   header        as in the graphic base, version word first
//   u32           file position of the body (the end of the clip section)
//   u32           number of clip records that follow
//   clip records  one per distinct clip of the node's Video forms
//   body          as in the graphic base

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

#include "items/avicache.h"

class CNode;
class CProjectTree;
struct DocumentFileState;

class CCeExport {
public:
    static inline const QString kExtension = QStringLiteral("dbgce");

    // The file of a node whose screens are in memory. Its Video forms' clips
    // are looked for in the folders; a clip that cannot be read writes no
    // record (and is not counted), with its reason in *clipProblems.
    static QByteArray Write(CNode& node, DocumentFileState& doc, const ClipFolders& folders,
                            QStringList* clipProblems = nullptr);
    // Where the file of a node's graphic base goes: beside it, the last
    // component's extension replaced (".dbgce" appended when it has none).
    static QString OutputPath(const QString& graphicBasePath);

    struct NodeResult {
        QString node;
        // The file written, or the one that was not.
        QString path;
        bool written = false;
        // Why not.
        QString error;
        // The clips left out of a file that was written, one line each.
        QStringList clipProblems;
    };
    // Every node of the tree, each to its own file: a loaded node as it is
    // in memory, any other read from its graphic base first (one that cannot
    // be read is left out, never written empty). A file is replaced only
    // once its whole new content is on disk. Clips are looked for in the
    // tree's project and ini folders.
    static std::vector<NodeResult> ExportTree(CProjectTree& tree, DocumentFileState& doc);
};
