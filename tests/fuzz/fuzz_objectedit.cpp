// An Object body (the Object part of a screen record) and what the editor
// does with it next: draw it on the recording and the image backends, write
// XML, hit-test, offset and place it, copy and clone it, write it back and
// read the written bytes again. After the layout header comes the body.

#include <QImage>
#include <cstdio>

#include "items/objectctl.h"
#include "items/rawitem.h"
#include "items/xmlout.h"
#include "platform/gdi/painterdc.h"
#include "platform/gdi/recordingdc.h"
#include "platform/io/binaryreader.h"
#include "platform/io/binarywriter.h"
#include "tests/fuzz/fuzzcommon.h"

namespace {

class FixedScreen : public IObjectScreen {
public:
    CSize GetScreenSize() const override { return {800, 600}; }
};

std::shared_ptr<const CPalette> GreyPalette() {
    auto palette = std::make_shared<CPalette>();
    for (int i = 0; i < 256; ++i) palette->colors.push_back(RGB(i, i, i));
    return palette;
}

void Draw(CObjectCtl& root) {
    RecordingDC recording;
    root.Draw(&recording, nullptr);
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::white);
    PainterDC painter(&image);
    painter.SelectPalette(GreyPalette());
    painter.SetMapMode(MM_ANISOTROPIC);
    painter.SetWindowExt(1, 1);
    painter.SetViewportOrg(0, 47);
    painter.SetViewportExt(1, -1);
    root.Draw(&painter, nullptr);
}

QByteArray WriteBody(const CObjectCtl& root, const RecordFormat& format) {
    BinaryWriter w(format);
    root.WriteBody(w, true);
    return w.Data();
}

// What a save writes must read back, and read back the same. Saves write
// the current layout whatever layout the body was read in.
void CheckRoundTrip(const CObjectCtl& root, RecordFormat format, IObjectScreen& screen) {
    format.version = kCurrentFileVersion;
    QByteArray written;
    try {
        written = WriteBody(root, format);
    } catch (const RecordWriteError&) {
        return;
    }
    CObjectCtl again;
    again.SetOwningScreen(&screen);
    try {
        BinaryReader r(written, QStringLiteral("written.dbg"), format);
        again.ReadBody(r);
    } catch (const ReadError& e) {
        std::fprintf(stderr, "written body does not read back: %s\n", qPrintable(e.Message()));
        __builtin_trap();
    }
    const QByteArray rewritten = WriteBody(again, format);
    if (rewritten != written) {
        qsizetype at = 0;
        while (at < written.size() && at < rewritten.size() && written[at] == rewritten[at]) ++at;
        std::fprintf(stderr,
                     "written body reads back different from offset %lld (%lld, %lld bytes)\n",
                     qint64(at), qint64(written.size()), qint64(rewritten.size()));
        if (qEnvironmentVariableIsSet("SKENVAR_FUZZ_VERBOSE"))
            std::fprintf(stderr, "written   %s\nrewritten %s\n", written.toHex(' ').constData(),
                         rewritten.toHex(' ').constData());
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::Init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RecordFormat format;
    QByteArray body;
    if (!fuzz::SplitFormat(data, size, format, body)) return 0;
    FixedScreen screen;
    CObjectCtl root;
    root.SetOwningScreen(&screen);
    try {
        BinaryReader r(body, QStringLiteral("fuzz.dbg"), format);
        root.ReadBody(r);
    } catch (const ReadError& e) {
        fuzz::Refused(e);
        return 0;
    }
    root.ResolveReferences(&root);

    Draw(root);
    XmlOut xml;
    root.WriteXml(xml, 600, false);
    root.WriteXml(xml, 600, true);

    RECT bounds;
    root.GetRect(bounds);
    const CRect rect(bounds);
    (void)root.GetExtent();
    (void)root.CountItems();
    (void)root.HitTest(rect.left, rect.top, true, nullptr);
    (void)root.HitTest(rect.right, rect.bottom, false, nullptr);
    (void)root.HitTest(10, 10, true, nullptr);

    // A clone, as a paste makes one, must save, read back and save the same.
    std::unique_ptr<CSkvItem> clone = root.Clone();
    auto* cloned = static_cast<CObjectCtl*>(clone.get());
    cloned->SetOwningScreen(&screen);
    CheckRoundTrip(*cloned, format, screen);

    // Then one editing step, picked by the input's size so that a fault in
    // one step does not hide the others: a pattern copy, a move, placing
    // into a parent by relative position, fitting into a rectangle.
    CObjectCtl fields;
    fields.CopyFrom(root);
    switch (size % 4) {
        case 0: {
            CObjectCtl pattern;
            root.CopyChildrenTo(pattern, true, true);
            Draw(pattern);
            break;
        }
        case 1:
            root.Offset(7, -3);
            break;
        case 2:
            root.StoreRelativePos(CRect(0, 600, 800, 0), 0);
            root.ApplyRelativePos(CRect(0, 300, 400, 0));
            break;
        default:
            root.StoreRelativePos(CRect(0, 600, 800, 0), 0);
            root.FitToRect(CRect(10, 110, 210, 10));
            break;
    }
    Draw(root);
    return 0;
}
