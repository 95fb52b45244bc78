#pragma once
// Whole-file reading with a size bound, and the fault seam of the file layer.
//
// Every read of a file the editor takes in, and every step of a save, passes
// through here. A test installs a FileFaults to make one step fail (a read, a
// create, a write, a sync, a rename) the same way for every user, root
// included, without touching permissions on the disk.

#include <QByteArray>
#include <QString>
#include <optional>

#include "platform/io/binaryreader.h"

enum class FileOp { Read, Create, Write, Sync, Rename, Link, Remove };

// Decides whether a file operation fails. Fail is called before the
// operation; returning true makes it fail with a simulated error.
class FileFaults {
public:
    virtual ~FileFaults() = default;
    virtual bool Fail(FileOp op, const QString& path) = 0;
};

// Installs a fault source for the lifetime of the object. Sources installed
// together all apply: an operation fails when any of them fails it. They are
// process-wide and consulted from any thread, so each must be thread-safe.
class ScopedFileFaults {
public:
    explicit ScopedFileFaults(FileFaults* faults);
    ~ScopedFileFaults();
    ScopedFileFaults(const ScopedFileFaults&) = delete;
    ScopedFileFaults& operator=(const ScopedFileFaults&) = delete;

private:
    FileFaults* m_faults;
};

// True when the installed fault source fails this operation on this path.
bool FileFaultInjected(FileOp op, const QString& path);
// The error text of an injected fault.
QString InjectedFaultText();

enum class FileReadStatus {
    Ok,
    Missing,     // no such file (or a folder where the file should be)
    Unreadable,  // exists but cannot be opened or read
    TooLarge,    // larger than the bound given
};

struct FileReadResult {
    FileReadStatus status = FileReadStatus::Missing;
    QByteArray data;  // the whole file when status is Ok
    QString reason;   // why, when status is not Ok
    QString error;    // "<path>: <reason>"

    bool Ok() const { return status == FileReadStatus::Ok; }
};

// Reads the whole file at path. A file of more than maxBytes bytes is
// TooLarge; nothing beyond maxBytes + 1 bytes is ever read.
FileReadResult ReadWholeFile(const QString& path, qint64 maxBytes);
// The size from which a file read in is large (its reader's forms go onto
// huge pages where the system gives them on request).
constexpr qint64 kLargeFileBytes = qint64(16) << 20;

// The file at path opened for a reader that takes it a piece at a time
// (BinaryReader's source), named name in its errors: fails as ReadWholeFile
// does, for the size the file has now; a file that shrinks meanwhile is a
// read error of the reader. data stays empty.
struct FileStreamResult : FileReadResult {
    std::optional<BinaryReader> reader;
};
FileStreamResult OpenFileStream(const QString& path, qint64 maxBytes, const QString& name,
                                const RecordFormat& format = {});

// Reads at most maxBytes bytes from the start of the file (for readers that
// take a fixed-size head and ignore the rest).
FileReadResult ReadFileHead(const QString& path, qint64 maxBytes);

// True when a file (not a folder) exists at path.
bool IsExistingFile(const QString& path);
