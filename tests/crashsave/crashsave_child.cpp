// Saves one kind of file over and over until it is killed:
//   crashsave_child node|ini|profile <folder>
// It prints "saving" once it is about to start, so that the killer aims at
// the saves and not at the start-up. With "hold" it starts one save of the
// node's file, writes 8 MB of it, prints "holding" and waits to be killed.

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/io/atomicsave.h"
#include "tests/crashsave/savers.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    if (std::strcmp(argv[1], "hold") == 0) {
        const QString path = SavedFile(SaveKind::Node, QString::fromLocal8Bit(argv[2]));
        AtomicFileWriter writer(path, UnderscoreBackupPath(path));
        const QByteArray piece(1 << 20, 'x');
        for (int i = 0; i < 8; ++i)
            if (!writer.Write(piece.constData(), piece.size())) return 1;
        std::fputs("holding\n", stdout);
        std::fflush(stdout);
        for (;;) ::pause();
    }
    SaveKind kind;
    if (std::strcmp(argv[1], "node") == 0)
        kind = SaveKind::Node;
    else if (std::strcmp(argv[1], "ini") == 0)
        kind = SaveKind::ProjectIni;
    else if (std::strcmp(argv[1], "profile") == 0)
        kind = SaveKind::AppProfile;
    else
        return 2;
    Saver saver(kind, QString::fromLocal8Bit(argv[2]));
    std::fputs("saving\n", stdout);
    std::fflush(stdout);
    for (int i = 0;; ++i) {
        QString error;
        if (!saver.Save(i % 2, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
}
