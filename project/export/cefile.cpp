/*
 * Converts one node, or each node of a project tree, into a file made of the graphic base's
 * header, a section of clip records and the graphic base's body. The byte writer leaves two words
 * open after the header, lets the screens append their records through one shared clip cache, then
 * goes back to fill the words in. The tree export hands it nodes that are in memory or temporary
 * copies read from disk, and notes a refused path or failed load in that node's result before
 * going on.
 */
#include "project/export/cefile.h"

#include "items/objectctl.h"
#include "items/rawitem.h"
#include "platform/io/atomicsave.h"
#include "platform/io/binarywriter.h"
#include "platform/io/paths.h"
#include "project/graphicbase.h"
#include "project/projecttree.h"
#include "project/screen.h"

QByteArray CCeExport::Write(CNode& node, DocumentFileState& doc, const ClipFolders& folders,
                            QStringList* clipProblems) {
    BinaryWriter w;
    w.Format().ceRuntime = true;
    CGraphicBase::WriteHeader(node, w, doc);
    // The body's position and the record count are known only once the clips are written, so eight
    // zero bytes hold their place. With a 100-byte header and 50 bytes of records, the word at 100
    // becomes 158.
    const qint64 placeholders = w.Pos();
    w.U32(0);
    w.U32(0);
    // Each Video form of every screen, in tree order, asks for its clip:
    // the first to name one writes its record here.
    CAviCache clips(folders);
    for (CScreen* screen : node.AllScreens()) screen->Root().WriteCeData(w, &clips);
    w.PatchU32(placeholders, uint32_t(w.Pos()));
    w.PatchU32(placeholders + 4, clips.RecordCount());
    CGraphicBase::WriteNodeBody(node, w, false);
    if (clipProblems) *clipProblems = clips.Problems();
    return w.Take();
}

QString CCeExport::OutputPath(const QString& graphicBasePath) {
    return ReplaceExtension(graphicBasePath, kExtension);
}

std::vector<CCeExport::NodeResult> CCeExport::ExportTree(CProjectTree& tree,
                                                         DocumentFileState& doc) {
    std::vector<NodeResult> results;
    const ClipFolders folders{tree.ProjectFolder(), tree.IniFolder()};
    for (const CProjectTree::Entry& e : tree.Entries()) {
        CNode& node = *e.node;
        // Added before anything can fail, so a skipped node has its result too. The reference
        // holds only until the next emplace_back.
        NodeResult& r = results.emplace_back();
        r.node = node.Name();
        const std::optional<QString> base = tree.ResolveRecordFile(node);
        if (!base) {
            r.error = QStringLiteral("%1: the file leaves the project folder")
                          .arg(node.GraphicBaseFile());
            continue;
        }
        r.path = OutputPath(*base);
        QByteArray data;
        try {
            if (node.IsLoaded()) {
                data = Write(node, doc, folders, &r.clipProblems);
            } else {
                // A copy of the record reads the file; the tree's record
                // stays unloaded, and the document's reading state as it was.
                const CNode* readBefore = doc.nodeBeingRead;
                const uint16_t versionBefore = doc.readVersion;
                CNode read(node.Context());
                read.SetName(node.Name());
                read.SetGraphicBaseFile(node.GraphicBaseFile());
                const CGraphicBase::LoadResult loaded =
                    CGraphicBase::LoadNodeFile(read, *base, doc);
                if (loaded.status == CGraphicBase::LoadStatus::Loaded)
                    data = Write(read, doc, folders, &r.clipProblems);
                // Stands ahead of the status test, so that a failed load passes through it before
                // its continue.
                doc.nodeBeingRead = readBefore;
                doc.readVersion = versionBefore;
                if (loaded.status != CGraphicBase::LoadStatus::Loaded) {
                    r.error = loaded.message.contains(*base)
                                  ? loaded.message
                                  : QStringLiteral("%1: %2").arg(*base, loaded.message);
                    continue;
                }
            }
        } catch (const RecordWriteError& e) {
            r.error = QStringLiteral("%1: %2").arg(r.path, e.What());
            continue;
        }
        r.written = AtomicSave(r.path, data, &r.error);
        // Write reports clip problems before the save is tried; without a file there is nothing
        // they could describe.
        if (!r.written) r.clipProblems.clear();
    }
    return results;
}
