// Command lists and dynamics: after the layout header a selector byte picks
// a user-menu entry's list (0), a form's list after the form's own count
// (1), or the Moving, Scaling or Rotating dynamic (2-4).

#include <cstdio>

#include "forms/commandlist.h"
#include "items/itemregistry.h"
#include "items/objectctl.h"
#include "items/rawitem.h"
#include "items/xmlout.h"
#include "platform/io/binaryreader.h"
#include "platform/io/binarywriter.h"
#include "tests/fuzz/fuzzcommon.h"

namespace {

QByteArray WriteList(const CCommandList& list, const RecordFormat& format) {
    BinaryWriter w(format);
    list.Write(w);
    return w.Data();
}

void UseList(CCommandList& list, CCtl* form, RecordFormat format) {
    // A save (in the current layout) must read back and save the same.
    format.version = kCurrentFileVersion;
    const QByteArray written = WriteList(list, format);
    CCommandList again;
    try {
        BinaryReader r(written, QStringLiteral("written.dbg"), format);
        again.ReadRecord(r, form);
        if (!r.AtEnd()) __builtin_trap();
    } catch (const ReadError& e) {
        std::fprintf(stderr, "written list does not read back: %s\n", qPrintable(e.Message()));
        __builtin_trap();
    }
    if (WriteList(again, format) != written) {
        std::fprintf(stderr, "written list reads back different\n");
        __builtin_trap();
    }
    (void)list.Clone();
    XmlOut out;
    list.WriteXmlAccess(out);
    list.WriteXml(out, form);
    std::vector<ActionRecord> records;
    if (list.ToActionRecords(records)) {
        CCommandList copy;
        copy.FromActionRecords(records.data(), records.size());
    }
    list.MapChannelsToIndex({});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::Init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RecordFormat format;
    QByteArray body;
    if (!fuzz::SplitFormat(data, size, format, body) || body.isEmpty()) return 0;
    const int which = uint8_t(body[0]) % 5;
    body.remove(0, 1);
    BinaryReader r(body, QStringLiteral("fuzz.dbg"), format);
    try {
        if (which == 0) {
            CCommandList list;
            list.ReadRecord(r, nullptr);
            UseList(list, nullptr, format);
        } else if (which == 1) {
            CObjectCtl form;
            CCommandList list;
            const uint32_t count = r.U32();
            list.Read(r, form, count);
            UseList(list, &form, format);
        } else {
            const ItemKind kind = ItemKind(kKindMoving + (which - 2));
            std::unique_ptr<CSkvItem> dynamic = ItemRegistry::Create(kind, nullptr);
            if (!dynamic) return 0;
            dynamic->Load(r);
            BinaryWriter w(format);
            dynamic->Save(w, kind);
            (void)dynamic->Clone();
        }
    } catch (const ReadError& e) {
        fuzz::Refused(e);
    } catch (const RecordWriteError&) {
    }
    return 0;
}
