// One form record through the factory, as the Object reader meets it: after
// the layout header the kind code, then the record.

#include "items/itemfactory.h"
#include "items/rawitem.h"
#include "platform/io/binaryreader.h"
#include "platform/io/binarywriter.h"
#include "tests/fuzz/fuzzcommon.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::Init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RecordFormat format;
    QByteArray body;
    if (!fuzz::SplitFormat(data, size, format, body) || body.size() < 2) return 0;
    const ItemKind kind = ItemKind(uint8_t(body[0]) | uint8_t(body[1]) << 8);
    body.remove(0, 2);
    std::unique_ptr<CSkvItem> form = CreateItemByKind(kind, nullptr);
    if (!form) return 0;
    BinaryReader r(body, QStringLiteral("fuzz.dbg"), format);
    try {
        form->Load(r);
    } catch (const ReadError& e) {
        fuzz::Refused(e);
        return 0;
    }
    form->ResolveReferences(form.get());
    try {
        BinaryWriter w(format);
        form->Save(w, kind);
    } catch (const RecordWriteError&) {
    }
    (void)form->Clone();
    return 0;
}
