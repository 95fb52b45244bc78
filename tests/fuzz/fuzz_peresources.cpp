// A resource library as the media sets read it: byte 0 bit 0 clear, the rest
// is a module: its resources, its string table and every bitmap decoded;
// bit 0 set, the rest is one bitmap resource.

#include "project/peresources.h"
#include "tests/fuzz/fuzzcommon.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::Init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1);
    QString error;
    if (data[0] & 1) {
        const QImage image = DecodeDibResource(bytes, &error);
        if (image.isNull() && error.isEmpty()) __builtin_trap();
        return 0;
    }
    try {
        const PeResources module = PeResources::Read(bytes, QStringLiteral("fuzz.dll"));
        for (const PeResource& res : module.All()) {
            if (res.type != kResourceTypeBitmap) continue;
            error.clear();
            const QImage image = DecodeDibResource(res.data, &error);
            if (image.isNull() && error.isEmpty()) __builtin_trap();
        }
        (void)module.Strings();
    } catch (const ReadError& e) {
        fuzz::Refused(e);
    }
    return 0;
}
