// The default library list of the ini folder (defglibs.txt): byte 0 picks
// the code page, the rest is the file.

#include "project/projecttree.h"
#include "tests/fuzz/fuzzcommon.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::Init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const QByteArrayView text(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1);
    const QStringList files = CProjectTree::ParseLibraryList(text, fuzz::CodePageByIndex(data[0]));
    for (const QString& file : files)
        if (file.size() > CProjectTree::kMaxLibraryNameLength + 4) __builtin_trap();
    return 0;
}
