// One form record through the factory, as the Object reader meets it: after
// the layout header the kind code, then the record.

#include <cstdio>

#include "items/ctl.h"
#include "items/itemfactory.h"
#include "items/itempainter.h"
#include "items/rawitem.h"
#include "platform/io/binaryreader.h"
#include "tests/fuzz/fuzzcommon.h"
#include "tests/items/fakeitemcontext.h"

namespace {

// The value forms and trends also draw what they read, in a full paint and
// an update pass: their records carry counts and sizes that drawing loops
// over.
bool DrawsInTarget(ItemKind kind) {
    return kind == 200 || kind == 201 || kind == 202 || kind == 241 || kind == 242;
}

void DrawForm(ItemKind kind, const QByteArray& record, const RecordFormat& format) {
    static FakeItemContext* ctx = [] {
        auto* c = new FakeItemContext;
        c->windows[1] = WindowKind::ScreenView;
        c->painter.SetViewWindow(1);
        return c;
    }();
    std::unique_ptr<CSkvItem> form = CreateItemByKind(kind, ctx);
    BinaryReader r(record, QStringLiteral("fuzz.dbg"), format);
    form->Load(r);
    form->SetOwnerWnd(1);
    CItemPainter::DCScope scope(ctx->painter, &ctx->dc);
    for (int mode : {kDrawingModeFullRepaint, 2}) {
        ctx->painter.SetDrawingMode(mode);
        form->Draw(&ctx->dc, nullptr);
    }
    ctx->dc.Clear();
    ctx->invalidations.clear();
}

}  // namespace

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
    if (DrawsInTarget(kind)) DrawForm(kind, body, format);
    (void)form->Clone();
    // What emulation does with a form that reads: values (the record's own
    // first bytes as the value), a full paint, update passes and animation.
    {
        static FakeItemContext ctx;
        ctx.painter.SetDC(&ctx.dc);
        ctx.dc.Clear();
        ctx.invalidations.clear();
        ctx.warnings.clear();
        ctx.channels.writes.clear();
        BinaryReader again(body, QStringLiteral("fuzz.dbg"), format);
        std::unique_ptr<CSkvItem> live = CreateItemByKind(kind, &ctx);
        try {
            live->Load(again);
        } catch (const ReadError&) {
            __builtin_trap();  // it read once
        }
        const uint32_t raw = body.size() >= 4
                                 ? uint32_t(uint8_t(body[0])) | uint32_t(uint8_t(body[1])) << 8 |
                                       uint32_t(uint8_t(body[2])) << 16 |
                                       uint32_t(uint8_t(body[3])) << 24
                                 : 0;
        ctx.emulating = true;
        live->SetEmulation(true, 0, true);
        for (const int mode : {kDrawingModeFullRepaint, 2, 1}) {
            ctx.painter.SetDrawingMode(mode);
            live->SetValue(raw, uint16_t(raw >> 16));
            live->Draw(&ctx.dc, nullptr);
            if (auto* ctl = dynamic_cast<CCtl*>(live.get()))
                for (int tick = 0; tick < 7; ++tick) ctl->AnimateTick(&ctx.dc, 0);
        }
        live->SetEmulation(false, 0, true);
        ctx.emulating = false;
    }
    // A save (in the current layout) must read back and save the same.
    const QString fault = fuzz::SavedRecordReadsBack(*form, format);
    if (!fault.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(fault));
        __builtin_trap();
    }
    return 0;
}
