// Writes the example project: makeexample <folder> (the repository's
// examples/ folder when the files are to be made again).
#include <QCoreApplication>
#include <cstdio>

#include "examples/plantexample.h"
#include "items/itemfactory.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: makeexample <folder>\n");
        return 2;
    }
    RegisterItemForms();
    QString error;
    if (!plantexample::WriteAll(args[1], &error)) {
        std::fprintf(stderr, "makeexample: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
