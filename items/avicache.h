#pragma once
// The AVI clips of the Video forms of a node, as the Windows CE export
// writes them (that runtime plays no video files): each distinct clip once,
// as a record of its decoded frames. The export makes one cache per node
// file, hands it with the file's writer to the screens' forms (each Video
// form asks for its clip, CCtl::WriteCeData) and then writes RecordCount()
// as the file's clip count.
//
// Clip record: u32 name length (UTF-16 code units with the terminator), the
// name in UTF-16LE with its terminator, u32 ini-folder flag (1 ini folder,
// 0 project folder), u32 milliseconds per frame, u32 frame count n, then n
// frames, each a 40-byte BITMAPINFOHEADER (biHeight positive: rows from
// the bottom; biSizeImage the pixel bytes that follow), for 8 bits a
// colour table of 256 four-byte entries (blue, green, red, 0), then
// width x height x bits / 8 bytes of pixels, rows packed without padding.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/io/binarywriter.h"

class CAviClip;

// The two folders a clip name may name a file in.
struct ClipFolders {
    QString projectFolder;
    QString iniFolder;
};

// The file of a clip name as a Video form stores it: a plain relative name
// (backslashes as separators, any case) under the ini folder or the project
// folder. An absolute name, a drive letter or a ".." is refused: nullopt,
// with the reason in refusal. The process's current folder plays no part.
std::optional<QString> ResolveClipPath(const ClipFolders& folders, const QString& name,
                                       bool iniFolder, QString* refusal = nullptr);

// A reason a clip cannot be read or shown, as the clip layer and the
// resolving above give it in English, in the editor's language: load gives
// the text of a string id (empty when it has none). A reason of a known
// format comes back translated with its names and numbers kept; any other,
// or one whose format has no translation, as it is.
QString LocalizeClipReason(const QString& reason, const std::function<QString(uint32_t id)>& load);

class CAviCache {
public:
    // A clip record larger than this is not written.
    static constexpr qint64 kMaxRecordBytes = qint64(256) << 20;

    struct Entry {
        QString name;
        bool iniFolder = true;
        uint32_t frameTimeMs = 50;
        uint32_t frameCount = 0;
        // The clip's record is in the file; a clip that cannot be read has
        // an entry (it is not tried again) but no record.
        bool written = false;
    };

    explicit CAviCache(ClipFolders folders = {}) : m_folders(std::move(folders)) {}

    // The clip's entry, found by name (ignoring case) and folder flag; a new
    // clip gets one, and its record is written at out's end when its file
    // can be read.
    const Entry& GetEntry(BinaryWriter& out, const QString& name, bool iniFolder);
    const std::vector<Entry>& Entries() const { return m_entries; }
    // The records written: the clip count of the file.
    uint32_t RecordCount() const;
    // Why clips wrote no record, one line each ("clip.avi: ..."), in order.
    const QStringList& Problems() const { return m_problems; }

    // The record of an open clip at out's end: every frame it decodes, the
    // count stated as decoded. False (and nothing written) when not one
    // frame decodes or the record would be too large.
    static bool WriteClipRecord(BinaryWriter& out, Entry& entry, CAviClip& clip, QString* error);

private:
    ClipFolders m_folders;
    std::vector<Entry> m_entries;
    QStringList m_problems;
};
