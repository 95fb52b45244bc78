#pragma once
// The graphic base of a node (.dbg) and the object library (.dgl): a header
// with the version word, then for a node its node-level forms and a body of
// group markers and screens, for a library its objects one after the other;
// each screen or object ends with the Object part of its root.
//
// Reading is all or nothing: the file goes into a temporary record, which
// the node takes over only when the whole file was read. Writing builds the
// whole file in memory and replaces the previous one (kept as its underscore
// backup) only when every byte could be written.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

#include "project/documentfilestate.h"
#include "project/node.h"

class BinaryReader;
class BinaryWriter;
class IFileProgress;

// What a written file holds: everything, one group of a node, or one screen
// (with its group) or library object.
struct GraphicBaseScope {
    const CScreenGroup* group = nullptr;
    const CScreen* screen = nullptr;
    bool IsWhole() const { return !group && !screen; }
};

class CGraphicBase {
public:
    // Bits of the first word that no graphic base has.
    static constexpr uint16_t kRefusedVersionBits = 0x0D00;
    static constexpr uint16_t kVersionFlag = 0x0010;
    // Version gates.
    static constexpr uint16_t kVersionNodeFields = 0x5000;
    static constexpr uint16_t kVersionAlarmReport = 0x5001;
    static constexpr uint16_t kVersionLastSingleByteNames = 0x5004;
    // Body markers of a node base.
    static constexpr int32_t kMarkerGroup = -1;
    static constexpr int32_t kMarkerGroupEnd = -2;
    static constexpr int32_t kMarkerBodyEnd = -3;
    // Capacities of the stored names, terminator included.
    static constexpr int kScreenNameCapacity = 16;
    static constexpr int kLongNameCapacity = 260;
    static constexpr int kLibraryNameCapacity = 64;
    // Files larger than this are not graphic bases.
    static constexpr qint64 kMaxFileSize = qint64(512) << 20;

    static inline const QString kInvalidFormat = QStringLiteral("Invalid file format!");

    // ----- reading -----
    // The whole file into the node (a library when node.IsLibrary()). Any
    // fault raises ReadError naming the file and the offset; the node and
    // the document states are then as they were. On success the document's
    // file-encoding switch is UTF-16, its read version the file's, and its
    // node being read the node (none for a library).
    static void Read(CNode& node, const QByteArray& data, const QString& fileName,
                     DocumentFileState& doc);
    // The same through a reader standing at the start of the file; what it
    // read is dropped behind it screen by screen.
    static void Read(CNode& node, BinaryReader& r, DocumentFileState& doc);

    enum class LoadStatus { Loaded, CannotOpen, InvalidFormat, ReadFailed };
    struct LoadResult {
        LoadStatus status = LoadStatus::CannotOpen;
        // Why the file was not read; "Invalid file format!" for a refused
        // version word.
        QString message;
        // "Some screens have the same indexes!" is due.
        bool duplicateNumbers = false;
        // The class ids of hosted controls that could not be loaded (their
        // forms are kept as they are), each once.
        QStringList unloadableControls;
        // What the forms read had to say (a missing media entry, a form
        // kept as stored), each text once.
        QStringList warnings;
    };
    // Reads the file at path into the node and marks it loaded; the screen
    // counter is made sure of, whether the file could be read or not.
    static LoadResult LoadNodeFile(CNode& node, const QString& path, DocumentFileState& doc);

    // ----- writing -----
    using WriteScope = GraphicBaseScope;
    // The whole file of the node; standalone is passed to every root.
    // Raises RecordWriteError when a kept form record cannot be written in
    // the current layout.
    static QByteArray Write(CNode& node, DocumentFileState& doc, bool standalone,
                            const WriteScope& scope = {});

    struct SaveOptions {
        // A copy for another place: no backup, and the record's own file
        // stays what it was (still modified, still asking before replacing).
        bool exportCopy = false;
        // Asked before a never-saved record replaces an existing file;
        // without an answer the file is not replaced. No leaves *error empty.
        std::function<bool()> confirmReplace;
        // Only a part of the record; the record stays modified.
        WriteScope scope;
    };
    // Writes the node's file at path, copying the previous file to its
    // underscore backup first (unless exporting). False with a reason in
    // *error when anything failed; the file is then untouched.
    static bool SaveNodeFile(CNode& node, const QString& path, DocumentFileState& doc,
                             const SaveOptions& options, QString* error);

    // ----- parts -----
    static void ReadHeader(CNode& node, BinaryReader& r);
    // progress, when given, hears of each screen or object read.
    static void ReadNodeBody(CNode& node, BinaryReader& r, IFileProgress* progress = nullptr);
    static void ReadLibraryBody(CNode& node, BinaryReader& r, IFileProgress* progress = nullptr);
    // One screen record after its number, into the group.
    static CScreen& ReadScreen(CNode& node, CScreenGroup& group, BinaryReader& r, uint32_t number);
    static void WriteHeader(CNode& node, BinaryWriter& w, DocumentFileState& doc);
    static void WriteNodeBody(CNode& node, BinaryWriter& w, bool standalone,
                              const WriteScope& scope = {}, IFileProgress* progress = nullptr);
};
