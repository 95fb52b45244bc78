// What the resource library editor reads and writes: byte 0 bit 0 set, the
// rest is a bitmap file to be stored (a resource made of it must decode);
// bit 0 clear, the rest is a module whose resources, read, are written back
// with one more bitmap and one more string block: the module written must
// read back with exactly those resources, or the module is refused.

#include <tuple>

#include "project/libraries/resourcedata.h"
#include "project/pewriter.h"
#include "tests/fuzz/fuzzcommon.h"

namespace {

using Key = std::tuple<QString, uint32_t, QString, uint32_t, uint16_t, QByteArray, uint32_t>;

std::vector<Key> Keys(const std::vector<PeResource>& resources) {
    std::vector<Key> keys;
    for (const PeResource& r : resources)
        keys.emplace_back(r.typeName, r.type, r.name, r.id, r.language, r.data, r.codePage);
    std::sort(keys.begin(), keys.end());
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::Init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1);
    if (data[0] & 1) {
        QString error;
        const QByteArray dib = BitmapResourceOfFile(bytes, &error);
        if (dib.isEmpty() && error.isEmpty()) __builtin_trap();
        if (!dib.isEmpty() && DecodeDibResource(dib, &error).isNull()) __builtin_trap();
        return 0;
    }
    try {
        CResourceLibrary library = CResourceLibrary::Read(bytes, QStringLiteral("fuzz.dll"));
        for (const PeResource& r : library.Resources())
            if (r.type == kResourceTypeStr && !r.IsNamed()) {
                try {
                    (void)DecodeStringBlock(r.data, library.Name());
                } catch (const ReadError& e) {
                    fuzz::Refused(e);
                }
            }
        StringBlock block;
        block[3] = QStringLiteral("added");
        library.Update(kResourceTypeStr, 4000, 0x0419, EncodeStringBlock(block));
        library.Update(kResourceTypeBitmap, 65535, 0x0409, QByteArray(40, '\0'));
        const QByteArray written = library.Bytes();
        const PeResources back = PeResources::Read(written, QStringLiteral("written.dll"));
        if (Keys(back.All()) != Keys(library.Resources())) __builtin_trap();
    } catch (const ReadError& e) {
        fuzz::Refused(e);
    }
    return 0;
}
