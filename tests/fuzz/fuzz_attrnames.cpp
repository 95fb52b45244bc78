// The text of a channel attribute name string: byte 0 picks the table, the
// rest is the string's bytes.

#include "shell/attributenames.h"
#include "tests/fuzz/fuzzcommon.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::Init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    CAttrNames names;
    names.LoadTable(AttrTable(data[0] % 3),
                    QByteArrayView(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1));
    for (int code = -1; code <= 256; ++code) {
        if (const char* name = names.GetAttrName(code))
            if (std::strlen(name) > size_t(kAttrNameMaxLength)) __builtin_trap();
        (void)names.GetAttrNameText(code);
    }
    return 0;
}
