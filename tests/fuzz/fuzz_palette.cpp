// A palette file (.pal).

#include "project/node.h"
#include "tests/fuzz/fuzzcommon.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::Init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto palette =
        CNode::PaletteFromBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!palette || palette->colors.size() != size_t(CNode::kPaletteSize)) __builtin_trap();
    return 0;
}
