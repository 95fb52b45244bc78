#pragma once
// Replacing a file only once its whole new content is on disk: the data goes
// to a temporary file in the same folder, which is renamed over the target
// when every write succeeded. A failed save leaves the target as it was.

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

// Writes data to path. When backupPath is given and path exists, the previous
// file is copied there before the target is replaced (itself atomically, so a
// failed backup leaves the old backup). Returns false with a reason in *error
// (when given) if anything failed; the target is then untouched.
bool AtomicSave(const QString& path, const QByteArray& data, QString* error,
                const std::optional<QString>& backupPath = {});

// The same for content that comes piece by piece: the pieces go to a
// temporary file, which Commit renames over the target (after the backup)
// once every piece was written. A writer that is not committed leaves the
// target as it was and removes its temporary file.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(const QString& path, const std::optional<QString>& backupPath = {});
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // False once anything failed; later pieces are not written.
    bool Write(const char* data, qint64 size);
    // False with the reason in *error when anything failed.
    bool Commit(QString* error);

private:
    struct State;
    std::unique_ptr<State> m_s;
};

// Removes the temporary files that saves killed before their end left in
// the folder: hidden files ".<name>.skenvar-save.<machine>.<pid>.<8 hex
// digits>" of this machine whose process is gone. A file of another name,
// a link, and a temporary of another machine sharing the folder (whose
// process this machine cannot see) are left alone. Every save does the same
// for its folder. Answers how many were removed.
int RemoveStaleSaveTemps(const QString& folder);
// The 16 hex digits that name this machine in the temporary files of its
// saves (a hash of its machine id).
const QString& SaveTempMachineId();

// The backup of a graphic base: the same folder, the file name with an
// underscore in front ("/p/plant/main.dbg" -> "/p/plant/_main.dbg").
QString UnderscoreBackupPath(const QString& path);
