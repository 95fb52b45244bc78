// A stored path from a project or graphic base file, resolved under a base
// folder as the readers resolve them. Whatever it resolves to must stay in
// the base folder on the disk. The folder holds entries that differ only in
// case, links that lead inside and outside it, and a dangling link.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

#include "platform/io/paths.h"
#include "tests/fuzz/fuzzcommon.h"

namespace {

QString g_base;
QString g_realBase;

void Touch(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::Init(argc, argv);
    static QTemporaryDir dir;
    if (!dir.isValid()) std::abort();
    const QString root = dir.path();
    g_base = root + QStringLiteral("/base");
    QDir().mkpath(g_base + QStringLiteral("/Nodes/Sub"));
    QDir().mkpath(g_base + QStringLiteral("/nodes"));
    QDir().mkpath(g_base + QStringLiteral("/Pics"));
    Touch(g_base + QStringLiteral("/Pics/Pic.bmp"));
    Touch(g_base + QStringLiteral("/Nodes/Node1.dbg"));
    Touch(root + QStringLiteral("/secret.txt"));
    QFile::link(root, g_base + QStringLiteral("/Out"));
    QFile::link(g_base + QStringLiteral("/Nodes"), g_base + QStringLiteral("/In"));
    QFile::link(root + QStringLiteral("/missing"), g_base + QStringLiteral("/Dangling"));
    QFile::link(QStringLiteral("../secret.txt"), g_base + QStringLiteral("/Pics/Up.bmp"));
    g_realBase = QFileInfo(g_base).canonicalFilePath();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString stored = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)FileTitle(stored);
    (void)ReplaceExtension(StripExtension(stored), QStringLiteral("dbg"));
    const std::optional<QString> path = ResolveUnder(g_base, stored);
    if (!path) return 0;
    if (!IsInside(g_base, *path)) {
        std::fprintf(stderr, "resolved outside the base: %s\n", qPrintable(*path));
        __builtin_trap();
    }
    // The deepest part of the result that exists must really be inside.
    QString existing = *path;
    while (existing.size() > g_base.size() && !QFileInfo::exists(existing) &&
           !QFileInfo(existing).isSymLink())
        existing.truncate(existing.lastIndexOf(QLatin1Char('/')));
    const QFileInfo info(existing);
    const QString real = info.canonicalFilePath();
    if (info.isSymLink() && real.isEmpty()) {
        std::fprintf(stderr, "resolved through a dangling link: %s\n", qPrintable(*path));
        __builtin_trap();
    }
    if (!real.isEmpty() && !IsInside(g_realBase, real)) {
        std::fprintf(stderr, "resolved outside the base on the disk: %s -> %s\n", qPrintable(*path),
                     qPrintable(real));
        __builtin_trap();
    }
    return 0;
}
