// Saves one kind of file over and over until it is killed:
//   crashsave_child node|ini|profile <folder>
// It prints "saving" once it is about to start, so that the killer aims at
// the saves and not at the start-up.

#include <cstdio>
#include <cstring>

#include "tests/crashsave/savers.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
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
