#include "platform/io/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>

namespace {

// Start of the extension dot in the last component, or -1. A leading dot
// names a hidden file and is not an extension.
qsizetype ExtensionDot(const QString& path) {
    const qsizetype nameStart =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > nameStart ? dot : -1;
}

bool IsDriveSpec(const QString& component) {
    return component.size() >= 2 && component[1] == QLatin1Char(':') && component[0].isLetter() &&
           component[0].unicode() < 0x80;
}

// The entry of folder named like name: the exact name, else the only
// case-insensitive match. Empty when there is none or several.
QString MatchEntry(const QString& folder, const QString& name) {
    const QFileInfo exact(folder + QLatin1Char('/') + name);
    if (exact.exists() || exact.isSymLink()) return name;
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                                       QDir::System | QDir::NoDotAndDotDot);
    QString found;
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) != 0) continue;
        if (!found.isEmpty()) return {};
        found = entry;
    }
    return found;
}

}  // namespace

QString FromStoredPath(const QString& storedPath) {
    QString out = storedPath;
    out.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return out;
}

QString ToNativeSeparators(const QString& storedPath) {
    return FromStoredPath(storedPath);
}

QString ToStoredPath(const QString& path) {
    QString out = path;
    out.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return out;
}

bool IsInside(const QString& base, const QString& path) {
    if (!QDir::isAbsolutePath(base) || !QDir::isAbsolutePath(path)) return false;
    const QString b = QDir::cleanPath(base);
    const QString p = QDir::cleanPath(path);
    if (p == b) return true;
    if (b == QLatin1String("/")) return true;
    return p.startsWith(b) && p.at(b.size()) == QLatin1Char('/');
}

std::optional<QString> ResolveUnder(const QString& baseFolder, const QString& storedPath) {
    if (!QDir::isAbsolutePath(baseFolder)) return std::nullopt;
    const QString native = FromStoredPath(storedPath);
    if (native.startsWith(QLatin1Char('/'))) return std::nullopt;
    const QStringList parts = native.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!parts.isEmpty() && IsDriveSpec(parts.first())) return std::nullopt;
    for (const QString& part : parts)
        if (part == QLatin1String("..")) return std::nullopt;

    const QString base = QDir::cleanPath(baseFolder);
    // Links are judged by where they really lead, so the base is taken
    // canonically too (it may itself be reached through a link).
    const QString realBase = QFileInfo(base).canonicalFilePath();
    QString current = base;
    bool onDisk = !realBase.isEmpty();
    for (const QString& part : parts) {
        if (part == QLatin1String(".")) continue;
        QString name = part;
        if (onDisk) {
            const QString match = MatchEntry(current, part);
            if (match.isEmpty()) {
                onDisk = false;
            } else {
                name = match;
                const QFileInfo info(current + QLatin1Char('/') + name);
                if (info.isSymLink()) {
                    // A dangling link could be created through to anywhere.
                    const QString target = info.canonicalFilePath();
                    if (target.isEmpty() || !IsInside(realBase, target)) return std::nullopt;
                }
            }
        }
        current += QLatin1Char('/') + name;
    }
    if (onDisk) {
        const QString real = QFileInfo(current).canonicalFilePath();
        if (!real.isEmpty() && !IsInside(realBase, real)) return std::nullopt;
    }
    return current;
}

QString FileTitle(const QString& path) {
    const qsizetype nameStart =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1;
    const qsizetype dot = ExtensionDot(path);
    return path.mid(nameStart, dot < 0 ? -1 : dot - nameStart);
}

QString StripExtension(const QString& path) {
    const qsizetype dot = ExtensionDot(path);
    return dot < 0 ? path : path.left(dot);
}

QString ReplaceExtension(const QString& path, const QString& extension) {
    QString out = StripExtension(path);
    if (extension.isEmpty()) return out;
    if (!extension.startsWith(QLatin1Char('.'))) out += QLatin1Char('.');
    return out + extension;
}
