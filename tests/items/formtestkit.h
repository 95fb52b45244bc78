#pragma once
// What the static forms' tests share besides pixels: a fixture with a
// context and a recording DC set up as a screen view paints, palettes with
// marked colours, the records of the forms (formats, a common part, reading
// and writing one, short records), hit tables, the rectangle that spans the
// whole int range, and the pieces of the XML tests.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QRegion>
#include <QString>
#include <array>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fakeitemcontext.h"
#include "items/ctlgeometry.h"
#include "items/itempainter.h"
#include "items/lineitem.h"
#include "items/skvitem.h"
#include "items/xmlout.h"
#include "pixeltestkit.h"  // also prints rectangles
#include "platform/core/colorref.h"
#include "platform/core/rect.h"
#include "platform/gdi/recordingdc.h"
#include "platform/io/binaryreader.h"
#include "platform/io/binarywriter.h"
#include "platform/io/codepage.h"

inline void PrintTo(const CPoint& p, std::ostream* os) {
    *os << '(' << p.x << ',' << p.y << ')';
}

namespace formkit {

// The screen view the fixtures register.
constexpr WindowId kView = 7;

// A node palette of count greys, RGB(first + i, 100, 100), with the marked
// entries in their own colours.
inline std::shared_ptr<const CPalette> MarkedPalette(
    int count, int first, std::initializer_list<std::pair<int, COLORREF>> marks) {
    auto p = std::make_shared<CPalette>();
    for (int i = 0; i < count; ++i) p->colors.push_back(RGB(uint8_t(first + i), 100, 100));
    for (const auto& [index, colour] : marks) p->colors[size_t(index)] = colour;
    return p;
}

// The palette the Line and its kin draw in: greys, 15 red and 27 blue.
inline std::shared_ptr<const CPalette> LinePalette() {
    return MarkedPalette(32, 100, {{15, RGB(255, 0, 0)}, {27, RGB(0, 0, 255)}});
}

inline std::vector<CPoint> Pts(std::initializer_list<CPoint> points) {
    return std::vector<CPoint>(points);
}

// A form being drawn out, drawn on dc the way the screen view draws it:
// inverted at its start, then at each move drawn once more (which erases
// it), moved to the point and drawn again.
inline void TrackAsTheView(CSkvItem& form, CItemPainter& painter, CDC& dc,
                           std::initializer_list<CPoint> moves) {
    CItemPainter::DCScope scope(painter, &dc);
    form.Draw(&dc, nullptr);
    for (const CPoint p : moves) {
        form.Draw(&dc, nullptr);
        form.DrawTracking(kView, p.x, p.y);
        form.Draw(&dc, nullptr);
    }
}

// A form test's context and the DC a view's paint pass hands the forms.
template <class Context = FakeItemContext>
class FormTest : public ::testing::Test {
protected:
    // The document draws every form at once and kView is a screen view; both
    // the paint DC and the screen DC use the palette.
    void ShowOnScreen(const std::shared_ptr<const CPalette>& palette) {
        dc.SelectPalette(palette);
        ctx.painter.SetDrawingMode(kDrawingModeFullRepaint);
        ctx.windows[kView] = WindowKind::ScreenView;
        ctx.dc.SelectPalette(palette);
    }

    // Draws the form on the recording DC the way a paint pass does, with the
    // painter's DC set to it; the calls recorded.
    QString Draw(CSkvItem& form, const CCtlGeometry* parent = nullptr) {
        dc.Clear();
        CItemPainter::DCScope scope(ctx.painter, &dc);
        form.Draw(&dc, parent);
        return dc.Dump();
    }

    Context ctx;
    RecordingDC dc;
};

// ----- records -----

inline RecordFormat Format(FileEncoding encoding) {
    RecordFormat f;
    f.encoding = encoding;
    return f;
}

inline RecordFormat Format(bool utf16) {
    return Format(utf16 ? FileEncoding::Utf16 : FileEncoding::Ansi);
}

// The common part of a named form's record with the given kind: state
// 0x0101, pen style 0x12, width 3, colours 7 and 0x102, the rectangle's
// left, right, top and bottom (unless given, from (10, 100) to (60, 40)),
// name "Ab".
inline QByteArray NamedCommonPart(ItemKind kind, bool utf16,
                                  const std::array<int32_t, 4>& edges = {10, 60, 100, 40}) {
    BinaryWriter w;
    w.U16(kind);
    w.Bytes(QByteArray::fromHex("0000 0800 0101 12 03 0700 0201"));
    for (int32_t v : edges) w.I32(v);
    w.Bytes(QByteArray::fromHex("0200"));
    w.Bytes(QByteArray::fromHex(utf16 ? "4100 6200 0000" : "41 62 00"));
    return w.Data();
}

// The common part of an unnamed form's record: shown, pen 0, colours 15 and
// 27, the rectangle's left, right, top and bottom as given.
inline QByteArray PlainCommonPart(ItemKind kind, uint16_t style,
                                  const std::array<int32_t, 4>& edges) {
    BinaryWriter w;
    w.U16(kind);
    w.U16(0);
    w.U16(style);
    w.U16(CSkvItem::kStateShow);
    w.U8(0);
    w.U8(0);
    w.U16(15);
    w.U16(27);
    for (int32_t v : edges) w.I32(v);
    return w.Data();
}

// A media reference as the forms store it: the counted source name (u32
// prefix counting the NUL, the NUL stored) and the resource id.
inline QByteArray MediaReferenceBytes(const QString& name, uint32_t id, bool utf16) {
    BinaryWriter w(Format(utf16));
    w.U32(uint32_t(name.size() + 1));
    if (utf16) {
        for (QChar c : name) w.U16(c.unicode());
        w.U16(0);
    } else {
        w.Bytes(CodePage().Encode(name));
        w.U8(0);
    }
    w.U32(id);
    return w.Data();
}

// Reads a record as the screen's reader does, its kind first (which must be
// the given one), into the form; the record must be read to its end.
inline void LoadRecord(CSkvItem& form, const QByteArray& bytes, const RecordFormat& format,
                       ItemKind kind) {
    BinaryReader r(bytes, QStringLiteral("node.dbg"), format);
    ASSERT_EQ(r.U16(), kind);
    form.Load(r);
    EXPECT_TRUE(r.AtEnd());
}

inline QByteArray SaveRecord(const CSkvItem& form, const RecordFormat& format, ItemKind kind) {
    BinaryWriter w(format);
    form.Save(w, kind);
    return w.Data();
}

// Both forms write the same record (in the default format).
inline void ExpectSameRecord(const CSkvItem& a, const CSkvItem& b, ItemKind kind) {
    EXPECT_EQ(SaveRecord(a, RecordFormat(), kind), SaveRecord(b, RecordFormat(), kind));
}

// The form's record (saved in the format) is the one of a Line with the same
// common fields, the kind aside, and then that many bytes of its own.
inline void ExpectLineRecordAndMore(IItemContext& ctx, const CSkvItem& form,
                                    const QByteArray& saved, const RecordFormat& format,
                                    qsizetype own) {
    CLineItem line(&ctx);
    line.CopyFrom(form);
    const QByteArray lineSaved = SaveRecord(line, format, kKindLine);
    EXPECT_EQ(saved.size(), lineSaved.size() + own);
    EXPECT_EQ(saved.mid(2, lineSaved.size() - 2), lineSaved.mid(2));
}

// A fresh form of the class reading the record after its kind throws a
// read error.
template <class Form>
void ExpectReadError(IItemContext& ctx, const QByteArray& bytes,
                     const RecordFormat& format = Format(FileEncoding::Ansi)) {
    BinaryReader r(bytes, QStringLiteral("node.dbg"), format);
    r.U16();
    Form loaded(&ctx);
    EXPECT_THROW(loaded.Load(r), ReadError);
}

// Copying from a form of another class takes only the common part: here
// the other form's rectangle, which is set to the one given.
inline void ExpectCommonPartCopied(CSkvItem& copy, CSkvItem& other, const CRect& rect) {
    other.SetItemRect(rect);
    copy.CopyFrom(other);
    EXPECT_EQ(copy.ItemRect(), rect);
}

// ----- drawing out with the mouse -----

// A fresh form of the class drawn out from (10, 40) to (30, 20) in kView:
// while it tracks, its second corner follows the pointer and it draws
// nothing itself (the view draws it); set down there, the form is idle with
// the rectangle as drawn.
template <class Form>
void ExpectDrawnOut(FakeItemContext& ctx) {
    Form drawn(&ctx);
    ASSERT_EQ(drawn.BeginCreate(10, 40, kView), 2);
    drawn.DrawTracking(kView, 30, 20);
    EXPECT_EQ(drawn.ItemRect(), CRect(10, 40, 30, 20));
    EXPECT_TRUE(ctx.dc.Calls().empty());
    ASSERT_EQ(drawn.SetEndPoint(30, 20), 1);
    EXPECT_EQ(drawn.ItemRect(), CRect(10, 40, 30, 20));
    EXPECT_EQ(drawn.EditState(), CSkvItem::kEditIdle);
}

// ----- hit tests and regions -----

// The editor's plain hit test (not precise, no geometry) at a point: the
// form itself or nothing.
struct PointHit {
    int x, y;
    bool hit;
};

inline void ExpectHits(CSkvItem& form, std::span<const PointHit> cases) {
    for (const PointHit& c : cases)
        EXPECT_EQ(form.HitTest(c.x, c.y, false, nullptr), c.hit ? &form : nullptr)
            << '(' << c.x << ',' << c.y << ')';
}

// The hit test in editing or emulation, precise or not, without a geometry
// or through a parent geometry that changes nothing.
struct ModeHit {
    bool emulating;
    bool precise;
    bool transformed;
    int x, y;
    bool hit;
};

inline void ExpectHits(FakeItemContext& ctx, CSkvItem& form, std::span<const ModeHit> cases) {
    CCtlGeometry parent;
    for (const ModeHit& c : cases) {
        ctx.emulating = c.emulating;
        EXPECT_EQ(form.HitTest(c.x, c.y, c.precise, c.transformed ? &parent : nullptr),
                  c.hit ? &form : nullptr)
            << c.emulating << c.precise << c.transformed << " (" << c.x << ',' << c.y << ')';
    }
}

// A rectangle over the whole int range, as a damaged file can give it.
inline const CRect kWholeRange(INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN);

// The form over the whole int range has a defined region holding the origin.
inline void ExpectWholeRangeRegion(CSkvItem& form) {
    form.SetItemRect(kWholeRange);
    const std::optional<QRegion> region = form.CreateRegion(nullptr);
    ASSERT_TRUE(region);
    EXPECT_TRUE(region->contains(QPoint(0, 0)));
}

// ----- XML -----

// A dynamic that writes one attribute, telling the normalise flag it got.
class TagDynamic : public CSkvItem {
public:
    using CSkvItem::CSkvItem;
    ItemKind GetKind() const override { return kKindMoving; }
    void WriteXml(XmlOut& out, int, bool normalise) const override {
        out.Printf("%s=\"%d\" ", "N", normalise ? 1 : 0);
    }
};

inline std::string Id2(const CSkvItem& item) {
    return "ID2=\"" + std::to_string(item.Id()) + "\" ";
}

}  // namespace formkit
