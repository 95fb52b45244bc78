// A project file (.cvl): byte 0 picks the code page, the rest is the file.

#include "project/projectfile.h"
#include "tests/fuzz/fuzzcommon.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::Init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const QByteArray file(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1);
    const ProjectFileContents contents =
        CProjectFile::Parse(file, QStringLiteral("/p/fuzz.cvl"), fuzz::CodePageByIndex(data[0]));
    if (contents.nodes.size() > size_t(file.size())) __builtin_trap();
    return 0;
}
