// A profile (ini) file: byte 0 picks the code page, the rest is the file;
// it is then queried and updated as the application profile is.

#include "platform/io/profilefile.h"
#include "tests/fuzz/fuzzcommon.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::Init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const QByteArray file(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1);
    ProfileFile profile = ProfileFile::FromBytes(file, fuzz::CodePageByIndex(data[0]));
    const QStringList sections = profile.Sections();
    for (const QString& section : sections) {
        for (const QString& key : profile.Keys(section)) {
            (void)profile.GetString(section, key);
            (void)profile.GetInt(section, key, -1);
        }
    }
    const QString first = sections.isEmpty() ? QStringLiteral("S") : sections.first();
    profile.WriteString(first, QStringLiteral("Added"), QStringLiteral("1"));
    profile.WriteString(QStringLiteral("New"), QStringLiteral("Key"), QStringLiteral("v"));
    if (!sections.isEmpty()) {
        const QStringList keys = profile.Keys(first);
        if (!keys.isEmpty()) profile.WriteString(first, keys.first(), std::nullopt);
        profile.DeleteSection(sections.last());
    }
    (void)profile.Bytes();
    return 0;
}
