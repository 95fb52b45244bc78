#pragma once
// The project file (.cvl) that the suite's other tools write and the editor
// only reads: line 1 ignored, line 2 the project name and the node count,
// then one line per node: a leading character, the node name, a token that
// is not used, the channel base name and the rest of the line, the node's
// graphic base file without extension. Also the folders a project file
// implies: the project folder, the ini folder and the project ini file.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

#include "platform/io/codepage.h"

struct ProjectFileNode {
    QString name;
    QString channelBase;
    // The graphic base file as stored, ".dbg" appended.
    QString file;
};

struct ProjectFileContents {
    QString projectName;
    // The name, " (", the file's path and ") ".
    QString projectTitle;
    int declaredCount = 0;
    std::vector<ProjectFileNode> nodes;
    // Why the reading stopped early or lines were left out; empty when the
    // whole file was read. Nodes read before a fault stay.
    QStringList errors;
    bool IsComplete() const { return errors.isEmpty(); }
};

class CProjectFile {
public:
    static constexpr int kMaxNodeNameLength = 63;
    static constexpr int kMaxChannelBaseLength = 255;
    static constexpr int kMaxFileStemLength = 251;
    // Larger files are not project files.
    static constexpr qint64 kMaxFileSize = qint64(16) << 20;
    static constexpr int kMaxCountDigits = 9;

    static inline const QString kInvalidFormat = QStringLiteral("Invalid file format !");
    static inline const QString kExtension = QStringLiteral("cvl");

    // Parses the bytes of a project file at path (path only goes into the
    // title and the messages).
    static ProjectFileContents Parse(const QByteArray& data, const QString& path,
                                     const CodePage& codePage);
    // Reads and parses the file; a file that cannot be read, is too large or
    // has another extension than "cvl" gives no nodes and an error.
    static ProjectFileContents Read(const QString& path, const CodePage& codePage);

    // The project file's path without its extension.
    static QString ProjectFolderOf(const QString& projectFilePath);
    // The start folder's "ini" when it exists, else the project folder's.
    static QString IniFolderFor(const QString& startFolder, const QString& projectFolder);
    // The project folder, a separator, its last component and ".ini".
    static QString ProjectIniPath(const QString& projectFolder);
};
