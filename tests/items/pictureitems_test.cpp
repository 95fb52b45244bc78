// The picture forms: Bitmap Image and metafile reference records in both
// encodings, their lookup of the media entry (and what a missing one keeps),
// placing, drawing as recorded calls and as pixels (upright, and only whole
// and quarter turns), copies sharing the entry, hit tests and XML.

#include <gtest/gtest.h>

#include <QImage>
#include <map>
#include <memory>

#include "fakemedia.h"
#include "formtestkit.h"
#include "items/bitmapitem.h"
#include "items/ctlgeometry.h"
#include "items/itemfactory.h"
#include "items/metafileitem.h"
#include "items/xmlout.h"
#include "pixeltestkit.h"

namespace {

using namespace formkit;
using pixelkit::MapYUp;

// Red, green over blue, black.
QImage Quad(int w = 2, int h = 2) {
    QImage image(w, h, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so the fill comes first; it also supplies the black
    // fourth corner. At 32 x 16 just three corner pixels are coloured and the rest stays black.
    image.fill(Qt::black);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(w - 1, 0, qRgb(0, 255, 0));
    image.setPixel(0, h - 1, qRgb(0, 0, 255));
    return image;
}

// The common part of a form record (kind, id, style, state, pen, colours,
// rectangle), then the counted source name and the id.
QByteArray Record(uint16_t kind, bool utf16, const QString& name, uint32_t id) {
    // The rectangle is 32 x 16, the size of the bitmap entry made in SetUp. The encoding is passed
    // on for the name alone, so both variants share the same common part.
    return PlainCommonPart(kind, 0, {100, 200, 132, 216}) + MediaReferenceBytes(name, id, utf16);
}

// Fixture with one bitmap entry and one metafile entry in the context, each found by source name
// and id. The entries count their references and the metafile records where it was played, so
// tests can check ownership and drawing from the entry's side.
class PictureFormTest : public FormTest<MediaContext> {
protected:
    void SetUp() override {
        ctx.painter.SetDrawingMode(kDrawingModeFullRepaint);
        // The view has to be registered here as well as set in the painter: a metafile form stops
        // playing once the context no longer knows its window.
        ctx.windows[kView] = WindowKind::ScreenView;
        ctx.painter.SetViewWindow(kView);
        MapYUp(dc, 600);
        ctx.bitmaps[{QStringLiteral("картинки.dll"), 5}] =
            std::make_unique<FakeBitmap>(Quad(32, 16));
        ctx.metafiles[{QStringLiteral("plan.emf"), 0}] = std::make_unique<FakeMetafile>();
    }
    // at() throws on a wrong key, where operator[] would quietly add a null entry to be
    // dereferenced.
    FakeBitmap& Bitmap() { return *ctx.bitmaps.at({QStringLiteral("картинки.dll"), 5}); }
    FakeMetafile& Metafile() { return *ctx.metafiles.at({QStringLiteral("plan.emf"), 0}); }

    // The calls drawn.
    std::vector<DrawCall> Draw(CSkvItem& form, const CCtlGeometry* parent = nullptr) {
        // The qualified name is needed: the Draw declared here hides the base's, and a plain call
        // would recurse without end. The calls are returned as a copy, so a caller can keep them
        // while drawing again.
        FormTest::Draw(form, parent);
        return dc.Calls();
    }
};

}  // namespace

// Starts from bytes rather than from a form: the record is loaded through the factory, checked,
// saved and compared with the input, so a field that is read but not written back shows up as a
// difference.
TEST_F(PictureFormTest, RecordsRoundTripInBothEncodings) {
    struct Case {
        uint16_t kind;
        QString name;
        uint32_t id;
    };
    const Case cases[] = {{159, QStringLiteral("картинки.dll"), 5},
                          {161, QStringLiteral("plan.emf"), 0}};
    for (const Case& c : cases) {
        for (const bool utf16 : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.kind << (utf16 ? " UTF-16" : " ANSI"));
            const RecordFormat format = Format(utf16);
            const QByteArray bytes = Record(c.kind, utf16, c.name, c.id);
            BinaryReader r(bytes, QStringLiteral("node.dbg"), format);
            // Reading the kind here moves the reader past it, and Load continues with the rest of
            // the record. Saving writes the kind again, which is why the result can be compared
            // with the whole input.
            std::unique_ptr<CSkvItem> form = CreateItemByKind(r.U16(), &ctx);
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->GetKind(), c.kind);
            form->Load(r);
            // Load must consume the record exactly; bytes left over would be taken for the start
            // of whatever follows.
            EXPECT_TRUE(r.AtEnd());
            EXPECT_TRUE(ctx.warnings.empty());
            if (auto* bitmap = dynamic_cast<CBitmapItem*>(form.get())) {
                EXPECT_EQ(bitmap->SourceName(), c.name);
                EXPECT_EQ(bitmap->ResourceId(), c.id);
                // Compares addresses: the form must point at the context's own entry, not at an
                // equal picture.
                EXPECT_EQ(bitmap->Entry(), &Bitmap());
                EXPECT_EQ(Bitmap().refs, 1);
            } else {
                auto* metafile = dynamic_cast<CEmfRefItem*>(form.get());
                ASSERT_NE(metafile, nullptr);
                EXPECT_EQ(metafile->Entry(), &Metafile());
                EXPECT_EQ(Metafile().refs, 1);
            }
            EXPECT_EQ(SaveRecord(*form, format, 0).toHex(), bytes.toHex());
            // The form is destroyed while the entries still exist, so the counts below show that
            // it gave its reference back.
            form.reset();
            EXPECT_EQ(Bitmap().refs, 0);
            EXPECT_EQ(Metafile().refs, 0);
        }
    }
}

// Readers hold the source name in 260 bytes: in GBK a name of 200
// characters takes 400, so the record keeps the whole characters that fit.
TEST_F(PictureFormTest, SourceNameIsCutToTheBytesAReaderHolds) {
    RecordFormat gbk = Format(FileEncoding::Ansi);
    gbk.codePage = CodePage("GBK");
    // The byte counts below hold for GBK's two-byte characters, so the test stops if that code
    // page is not to be had.
    ASSERT_TRUE(gbk.codePage.IsValid());
    const QString name(200, QChar(u'中'));
    for (const uint16_t kind : {uint16_t(159), uint16_t(161)}) {
        SCOPED_TRACE(kind);
        std::unique_ptr<CSkvItem> form = CreateItemByKind(kind, &ctx);
        // One of the two casts succeeds for each kind, 159 making a bitmap and 161 a metafile. No
        // entry has this name, yet the form must keep it for saving.
        if (auto* bitmap = dynamic_cast<CBitmapItem*>(form.get())) bitmap->SetSource(name, 7);
        if (auto* metafile = dynamic_cast<CEmfRefItem*>(form.get())) metafile->SetSource(name, 7);
        BinaryWriter w(gbk);
        form->Save(w, 0);
        // Counted from the start of the record, so the two bytes of the kind are included.
        const qsizetype nameAt = 30;  // the common part: no name, no dynamics
        BinaryReader prefix(w.Data().mid(nameAt, 4), QStringLiteral("node.dbg"), gbk);
        // 129 * 2 + 1 = 259 fits in 260 bytes; one more character would need 261. The limit
        // therefore falls between characters and never splits one.
        EXPECT_EQ(prefix.U32(), 259u);  // 129 characters of two bytes and the NUL
        BinaryReader r(w.Data(), QStringLiteral("node.dbg"), gbk);
        std::unique_ptr<CSkvItem> loaded = CreateItemByKind(r.U16(), &ctx);
        loaded->Load(r);
        EXPECT_TRUE(r.AtEnd());
        const QString kept = kind == 159 ? dynamic_cast<CBitmapItem&>(*loaded).SourceName()
                                         : dynamic_cast<CEmfRefItem&>(*loaded).SourceName();
        EXPECT_EQ(kept, QString(129, QChar(u'中')));
    }
}

TEST_F(PictureFormTest, MissingEntryIsToldAndTheRecordKept) {
    for (const uint16_t kind : {uint16_t(159), uint16_t(161)}) {
        SCOPED_TRACE(kind);
        // The context is shared by both passes, so the first kind's warning must go before the
        // second is counted.
        ctx.warnings.clear();
        const QByteArray bytes = Record(kind, true, QStringLiteral("gone.bmp"), 3);
        BinaryReader r(bytes, QStringLiteral("node.dbg"), Format(FileEncoding::Utf16));
        std::unique_ptr<CSkvItem> form = CreateItemByKind(r.U16(), &ctx);
        form->Load(r);
        ASSERT_EQ(ctx.warnings.size(), 1u);
        EXPECT_EQ(ctx.warnings[0], QStringLiteral("Resource gone.bmp (id = 3) not found!"));
        // Drawn as nothing, no XML, saved again unchanged.
        for (const DrawCall& c : Draw(*form)) EXPECT_NE(c.op, QStringLiteral("PlgBlt"));
        XmlOut out;
        form->WriteXml(out, 600, false);
        EXPECT_TRUE(out.Data().isEmpty());
        EXPECT_EQ(SaveRecord(*form, Format(FileEncoding::Utf16), 0).toHex(), bytes.toHex());
        // Still the one warning from loading: drawing, writing XML and saving do not report the
        // missing entry again.
        EXPECT_EQ(ctx.warnings.size(), 1u);
    }
    // A form that refers to nothing writes no record at all.
    CBitmapItem empty(&ctx);
    EXPECT_TRUE(SaveRecord(empty, RecordFormat(), 0).isEmpty());
}

TEST_F(PictureFormTest, BitmapIsPlacedAtItsOwnSize) {
    CBitmapItem form(&ctx);
    ASSERT_TRUE(form.SetSource(QStringLiteral("картинки.dll"), 5));
    EXPECT_EQ(form.BeginCreate(100, 200, kView), 1);
    // The far corner is the place plus the picture's size: 100 + 32 and 200 + 16.
    EXPECT_EQ(form.ItemRect(), CRect(100, 200, 132, 216));
    EXPECT_EQ(form.EditState(), CSkvItem::kEditIdle);
    EXPECT_EQ(form.CanRotate(), 1);
    EXPECT_FALSE(form.CanResize(true));
    EXPECT_EQ(form.GetIconId(), 1088);
    // Without an entry the rectangle stays as it is.
    CBitmapItem none(&ctx);
    none.SetItemRect(CRect(0, 0, 5, 5));
    none.BeginCreate(10, 20, kView);
    // The near corner still moves to (10, 20), but with no picture size to add, the far corner
    // keeps its 5, 5.
    EXPECT_EQ(none.ItemRect(), CRect(10, 20, 5, 5));
}

TEST_F(PictureFormTest, BitmapDrawsUprightAndOnlyWholeAndQuarterTurns) {
    CBitmapItem form(&ctx);
    form.SetSource(QStringLiteral("картинки.dll"), 5);
    form.BeginCreate(100, 200, kView);
    // Without geometry: from the upper edge (the item's bottom) downwards.
    std::vector<DrawCall> calls = Draw(form);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].op, QStringLiteral("PlgBlt"));
    // PlgBlt takes the places of the picture's upper left, upper right and lower left corners.
    // With y up, the upper edge is the larger value, 216.
    EXPECT_EQ(calls[0].points, Pts({{100, 216}, {132, 216}, {100, 200}}));
    EXPECT_EQ(calls[0].imageSize, QSize(32, 16));

    struct Turn {
        double angle;
        std::vector<CPoint> points;  // empty: nothing drawn
    };
    // Positive angles turn clockwise about (116, 208). For 1.5708 the upper left corner, at (-16,
    // 8) from the centre, goes to (8, 16), which is (124, 224). An angle of 0.5 is no multiple of
    // a quarter turn, so nothing is drawn.
    const Turn turns[] = {
        {0.0, {{100, 216}, {132, 216}, {100, 200}}},
        {0.5, {}},
        {3.14159265359, {{132, 200}, {100, 200}, {132, 216}}},
        {1.5708, {{124, 224}, {124, 192}, {108, 224}}},
        {-1.5708, {{108, 192}, {108, 224}, {124, 192}}},
        {2 * 3.14159265359, {{100, 216}, {132, 216}, {100, 200}}},
    };
    for (const Turn& t : turns) {
        SCOPED_TRACE(t.angle);
        CCtlGeometry parent;
        parent.m_rotationCentre = CPoint(116, 208);
        // The angles are rounded, here once more to float, so a form must accept a turn that is
        // merely close to a quarter, a half or a whole one.
        parent.m_angle = float(t.angle);
        calls = Draw(form, &parent);
        if (t.points.empty()) {
            EXPECT_TRUE(calls.empty());
            // With nothing drawn there is no first call to look at.
            continue;
        }
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].points, t.points);
    }
    // Selected: the bounds frame follows the picture.
    form.SetEditState(CSkvItem::kEditSelected);
    CCtlGeometry parent;
    calls = Draw(form, &parent);
    EXPECT_GT(calls.size(), 1u);
}

TEST_F(PictureFormTest, HiddenFormsDrawNothingOnEveryPath) {
    CBitmapItem bitmap(&ctx);
    bitmap.SetSource(QStringLiteral("картинки.dll"), 5);
    bitmap.BeginCreate(100, 200, kView);
    CEmfRefItem metafile(&ctx);
    metafile.SetSource(QStringLiteral("plan.emf"), 0);
    ctx.emulating = true;  // forms are hidden in emulation only
    for (CSkvItem* form : {static_cast<CSkvItem*>(&bitmap), static_cast<CSkvItem*>(&metafile)}) {
        form->SetHidden(kView, true);
        // Makes sure the forms really are hidden, otherwise the empty results below could have
        // another cause.
        ASSERT_FALSE(form->IsVisible());
        CCtlGeometry parent;
        EXPECT_TRUE(Draw(*form).empty());
        EXPECT_TRUE(Draw(*form, &parent).empty());
    }
    // Playing is recorded in the entry and not among the calls, so the metafile needs this check
    // of its own.
    EXPECT_TRUE(Metafile().played.empty());
}

TEST_F(PictureFormTest, BitmapPixelsOnThePainter) {
    // Four different corner colours make every quarter turn and any mirroring give a different
    // pattern.
    ctx.bitmaps[{QStringLiteral("q.bmp"), 0}] = std::make_unique<FakeBitmap>(Quad());
    CBitmapItem form(&ctx);
    form.SetSource(QStringLiteral("q.bmp"), 0);
    form.BeginCreate(2, 3, kView);
    ASSERT_EQ(form.ItemRect(), CRect(2, 3, 4, 5));
    using namespace pixelkit;
    const auto draw = [&](const CCtlGeometry* parent) {
        PixelCanvas canvas(8, 8, nullptr);
        // Declared after the canvas, so the scope ends first, while the canvas's DC still exists.
        CItemPainter::DCScope scope(ctx.painter, &canvas.dc);
        form.Draw(&canvas.dc, parent);
        return Art(canvas.image);
    };
    // Upright: the picture's first row on the upper screen row.
    EXPECT_EQ(draw(nullptr), Rows({"........", "........", "..RG....", "..BK....", "........",
                                   "........", "........", "........"}));
    // A half turn about its centre.
    CCtlGeometry half;
    // The middle of (2, 3)-(4, 5), so the turned picture covers the same four pixels and just its
    // colours change places.
    half.m_rotationCentre = CPoint(3, 4);
    half.m_angle = 3.14159265359f;
    EXPECT_EQ(draw(&half), Rows({"........", "........", "..KB....", "..GR....", "........",
                                 "........", "........", "........"}));
    // A clockwise quarter turn.
    CCtlGeometry quarter;
    quarter.m_rotationCentre = CPoint(3, 4);
    quarter.m_angle = 1.5708f;
    EXPECT_EQ(draw(&quarter), Rows({"........", "........", "..BR....", "..KG....", "........",
                                    "........", "........", "........"}));
}

TEST_F(PictureFormTest, MetafilePlaysOnlyIntoALiveWindow) {
    CEmfRefItem form(&ctx);
    ASSERT_TRUE(form.SetSource(QStringLiteral("plan.emf"), 0));
    // The vertical edges are given in reverse, 50 before 20, to see them put in order when played.
    form.SetItemRect(CRect(10, 50, 90, 20));
    Draw(form);
    ASSERT_EQ(Metafile().played.size(), 1u);
    EXPECT_EQ(Metafile().played[0], CRect(10, 20, 90, 50));  // normalised
    ctx.windows.clear();                                     // the view went away
    Draw(form);
    // The painter still has the view set, but the context no longer lists it. The count stays at
    // 1, so the window is looked up at each draw.
    EXPECT_EQ(Metafile().played.size(), 1u);
    EXPECT_EQ(form.CanRotate(), 0);
    EXPECT_TRUE(form.CanResize(true));
    EXPECT_EQ(form.GetIconId(), 1089);
    XmlOut out;
    form.WriteXml(out, 600, false);
    // Empty although the entry was found: a metafile form writes no XML, unlike a bitmap with an
    // entry.
    EXPECT_TRUE(out.Data().isEmpty());
}

TEST_F(PictureFormTest, CopiesShareTheEntryAndHitTestsUseTheRectangle) {
    CBitmapItem form(&ctx);
    form.SetSource(QStringLiteral("картинки.dll"), 5);
    form.BeginCreate(100, 200, kView);
    {
        std::unique_ptr<CSkvItem> copy = form.Clone();
        auto* bitmap = dynamic_cast<CBitmapItem*>(copy.get());
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->Entry(), &Bitmap());
        EXPECT_EQ(bitmap->ItemRect(), form.ItemRect());
        // The copy holds a reference of its own. When it dies at the end of the block the count
        // falls back to 1, and the original keeps its entry.
        EXPECT_EQ(Bitmap().refs, 2);
    }
    EXPECT_EQ(Bitmap().refs, 1);
    EXPECT_EQ(form.Entry(), &Bitmap());
    CEmfRefItem metafile(&ctx);
    metafile.SetSource(QStringLiteral("plan.emf"), 0);
    {
        std::unique_ptr<CSkvItem> copy = metafile.Clone();
        EXPECT_EQ(Metafile().refs, 2);
    }
    EXPECT_EQ(Metafile().refs, 1);

    // Editing hits the outline band; in emulation the whole picture.
    EXPECT_EQ(form.HitTest(101, 210, true, nullptr), &form);
    // The centre lies 16 from the sides and 8 from the upper and lower edges, well inside the
    // outline, whereas x = 101 above is 1 from the left edge.
    EXPECT_EQ(form.HitTest(116, 208, true, nullptr), nullptr);
    EXPECT_EQ(form.HitTest(140, 208, true, nullptr), nullptr);
    ctx.emulating = true;
    EXPECT_EQ(form.HitTest(116, 208, true, nullptr), &form);
    EXPECT_EQ(form.HitTest(116, 190, true, nullptr), nullptr);
}

TEST_F(PictureFormTest, BitmapXmlNamesTheEntryByItsPlace) {
    ctx.bitmaps[{QStringLiteral("a.bmp"), 0}] = std::make_unique<FakeBitmap>(Quad());
    CBitmapItem first(&ctx);
    first.SetSource(QStringLiteral("a.bmp"), 0);
    CBitmapItem form(&ctx);
    form.SetSource(QStringLiteral("картинки.dll"), 5);
    form.BeginCreate(100, 200, kView);
    XmlOut out;
    form.WriteXml(out, 600, false);
    // Y runs downwards from the height passed in: 600 less the upper edge 216 gives 384. X is the
    // left edge, and CX and CY are the rectangle's 32 x 16.
    EXPECT_EQ(out.Data(),
              QByteArray("<IMG X=\"100\" Y=\"384\" CX=\"32\" CY=\"16\" RSIND=\"1\" />"));
}
