#include "project/projectfile.h"

#include <QDir>
#include <QFileInfo>

#include "platform/io/fileio.h"
#include "platform/io/paths.h"

namespace {

QString LineError(const QString& path, int line, const QString& why) {
    return QStringLiteral("%1: line %2: %3 (%4)")
        .arg(path, QString::number(line), why, CProjectFile::kInvalidFormat);
}

}  // namespace

ProjectFileContents CProjectFile::Parse(const QByteArray& data, const QString& path,
                                        const CodePage& codePage) {
    ProjectFileContents out;
    // Space, CR and LF are the same byte in every single-byte code page, so
    // the text can be cut after decoding.
    const QString text = codePage.Decode(data);
    const qsizetype end1 = text.indexOf(u'\n');
    if (end1 < 0) {
        out.errors << LineError(path, 2, QStringLiteral("no project line"));
        return out;
    }
    const qsizetype end2 = text.indexOf(u'\n', end1 + 1);
    if (end2 < 0) {
        out.errors << LineError(path, 2, QStringLiteral("no project line"));
        return out;
    }
    QString line2 = text.mid(end1 + 1, end2 - end1 - 1);
    if (line2.endsWith(u'\r')) line2.chop(1);

    // The name runs up to the first space after its first word.
    qsizetype i = 0;
    while (i < line2.size() && line2[i] == u' ') ++i;
    const qsizetype nameEnd = line2.indexOf(u' ', i);
    out.projectName = nameEnd < 0 ? line2 : line2.left(nameEnd);
    out.projectTitle = out.projectName + QStringLiteral(" (") + path + QStringLiteral(") ");
    if (nameEnd < 0) {
        out.errors << LineError(path, 2, QStringLiteral("no node count"));
        return out;
    }
    qsizetype d = nameEnd + 1;
    const qsizetype digitsStart = d;
    while (d < line2.size() && line2[d].isDigit() && line2[d].unicode() < 0x80) ++d;
    if (d == digitsStart) {
        out.errors << LineError(path, 2, QStringLiteral("no node count"));
        return out;
    }
    if (d - digitsStart > kMaxCountDigits) {
        out.errors << LineError(path, 2, QStringLiteral("node count out of range"));
        return out;
    }
    out.declaredCount = line2.mid(digitsStart, d - digitsStart).toInt();

    qsizetype pos = end2 + 1;
    for (int n = 0; n < out.declaredCount; ++n) {
        const int lineNo = n + 3;
        if (pos >= text.size()) {
            out.errors << LineError(
                path, lineNo,
                QStringLiteral("%1 nodes announced, %2 present").arg(out.declaredCount).arg(n));
            break;
        }
        qsizetype lf = text.indexOf(u'\n', pos);
        // A last line without its line end still counts.
        QString line = text.mid(pos, lf < 0 ? -1 : lf - pos);
        pos = lf < 0 ? text.size() : lf + 1;
        if (line.endsWith(u'\r')) line.chop(1);

        const qsizetype s1 = line.indexOf(u' ', 1);
        const qsizetype s2 = s1 < 0 ? -1 : line.indexOf(u' ', s1 + 1);
        const qsizetype s3 = s2 < 0 ? -1 : line.indexOf(u' ', s2 + 1);
        if (s3 < 0) {
            out.errors << LineError(path, lineNo, QStringLiteral("node line lacks fields"));
            break;
        }
        ProjectFileNode node;
        node.name = line.mid(1, s1 - 1);
        node.channelBase = line.mid(s2 + 1, s3 - s2 - 1);
        const QString stem = line.mid(s3 + 1);
        // A longer field would not fit its record; cutting the file stem
        // would name another file, so such a line is left out.
        if (node.name.isEmpty() || node.name.size() > kMaxNodeNameLength) {
            out.errors << LineError(path, lineNo, QStringLiteral("bad node name"));
            continue;
        }
        if (node.channelBase.size() > kMaxChannelBaseLength) {
            out.errors << LineError(path, lineNo, QStringLiteral("channel base name too long"));
            continue;
        }
        if (stem.isEmpty() || stem.size() > kMaxFileStemLength) {
            out.errors << LineError(path, lineNo, QStringLiteral("bad graphic base file"));
            continue;
        }
        node.file = stem + QStringLiteral(".dbg");
        out.nodes.push_back(std::move(node));
    }
    return out;
}

ProjectFileContents CProjectFile::Read(const QString& path, const CodePage& codePage) {
    ProjectFileContents out;
    if (QFileInfo(path).suffix().compare(kExtension, Qt::CaseInsensitive) != 0) {
        out.errors << QStringLiteral("%1: %2").arg(path, kInvalidFormat);
        return out;
    }
    const FileReadResult read = ReadWholeFile(path, kMaxFileSize);
    if (read.status == FileReadStatus::TooLarge) {
        out.errors << QStringLiteral("%1: file too large (%2)").arg(path, kInvalidFormat);
        return out;
    }
    if (!read.Ok()) {
        out.errors << read.error;
        return out;
    }
    return Parse(read.data, path, codePage);
}

QString CProjectFile::ProjectFolderOf(const QString& projectFilePath) {
    return StripExtension(projectFilePath);
}

QString CProjectFile::IniFolderFor(const QString& startFolder, const QString& projectFolder) {
    if (!startFolder.isEmpty()) {
        if (const auto ini = ResolveUnder(startFolder, QStringLiteral("ini"));
            ini && QFileInfo(*ini).isDir())
            return *ini;
    }
    return QDir(projectFolder).filePath(QStringLiteral("ini"));
}

QString CProjectFile::ProjectIniPath(const QString& projectFolder) {
    QString folder = projectFolder;
    while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
    const QString last = QFileInfo(folder).fileName();
    return folder + u'/' + last + QStringLiteral(".ini");
}
