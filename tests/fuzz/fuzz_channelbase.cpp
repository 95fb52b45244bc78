// A channel-base file (.chb). Operator password hashes are only checked for
// their form here; no key is derived while the file is read.

#include "suite/channelbasefile.h"
#include "tests/fuzz/fuzzcommon.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::Init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const auto def = ChannelBaseFile::Parse(file, QStringLiteral("fuzz.chb"), &error);
    if (!def && error.isEmpty()) __builtin_trap();
    return 0;
}
