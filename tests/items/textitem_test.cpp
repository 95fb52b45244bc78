// The text forms: Static Text drawn upright and turned (recorded calls and
// pixels under the view's y-up mapping), its record and XML, and the External
// Text's reference to its media entry (record, lookup, copying, XML).

#include "items/textitem.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "fakemedia.h"
#include "formtestkit.h"
#include "items/ctlgeometry.h"
#include "items/exttextitem.h"
#include "items/itemfactory.h"
#include "items/itempainter.h"
#include "items/textdraw.h"
#include "items/xmlout.h"
#include "platform/gdi/painterdc.h"
#include "platform/gdi/recordingdc.h"
#include "platform/io/binaryreader.h"
#include "platform/io/binarywriter.h"

namespace {

using namespace formkit;
using pixelkit::MapYUp;

const QString kCyrillic = QStringLiteral("Привет\r\nмир");

LOGFONT TestFont(int height) {
    LOGFONT f;
    f.lfHeight = height;
    f.lfWeight = FW_BOLD;
    f.lfCharSet = RUSSIAN_CHARSET;
    f.lfOutPrecision = OUT_TT_PRECIS;
    f.SetFaceName(QStringLiteral("Arial"));
    return f;
}

class TextTest : public FormTest<> {
protected:
    void SetUp() override {
        ctx.painter.SetDrawingMode(kDrawingModeFullRepaint);
        MapYUp(dc, 600);
        // Normalised: top (100) is the lower edge.
        text.SetItemRect(CRect(10, 100, 200, 160));
        text.RecalcRects();
        text.SetFont(TestFont(-20));
    }

    // The texts drawn.
    std::vector<DrawCall> Draw(CSkvItem& form, const CCtlGeometry* parent = nullptr) {
        FormTest::Draw(form, parent);
        std::vector<DrawCall> texts;
        for (const DrawCall& c : dc.Calls())
            if (c.op == u"TextOut") texts.push_back(c);
        return texts;
    }

    CText text{&ctx};
};

TEST_F(TextTest, ConstructionAndSmallAnswers) {
    CText fresh(&ctx);
    EXPECT_EQ(fresh.GetKind(), 132);
    EXPECT_EQ(fresh.GetIconId(), 132);
    EXPECT_STREQ(fresh.GetRuntimeClass(), "CText");
    EXPECT_EQ(fresh.GetColorIndex(true), 15);
    EXPECT_EQ(fresh.Font(), LOGFONT{});
    EXPECT_EQ(fresh.Justification(), 0);
    EXPECT_TRUE(fresh.Text().isEmpty());
    EXPECT_EQ(fresh.GetFontRecord(), &fresh.Font());
    EXPECT_FALSE(fresh.CreateRegion(nullptr).has_value());
    for (uint32_t kind = 1; kind <= 20; ++kind) {
        bool supported = false;
        ASSERT_EQ(fresh.SupportsProperty(kind, &supported), S_OK);
        EXPECT_EQ(supported, kind == kPropForeground || kind == kPropFont) << kind;
    }
    CExtTextItem ext(&ctx);
    EXPECT_EQ(ext.GetKind(), 158);
    EXPECT_EQ(ext.GetIconId(), 1087);
    EXPECT_EQ(ext.CanRotate(), 0);
    EXPECT_EQ(ext.GetColorIndex(true), 15);
    EXPECT_EQ(ext.Entry(), nullptr);
    EXPECT_EQ(dynamic_cast<CText*>(CreateItemByKind(132, &ctx).get()) != nullptr, true);
    EXPECT_EQ(dynamic_cast<CExtTextItem*>(CreateItemByKind(158, &ctx).get()) != nullptr, true);
}

TEST_F(TextTest, RotationNeedsAScalableHorizontalFont) {
    struct Case {
        uint8_t precision;
        bool vertical;
        uint16_t expected;
    };
    for (const Case& c : {Case{0, false, 0}, Case{2, false, 0}, Case{3, false, 2},
                          Case{4, false, 2}, Case{4, true, 0}, Case{7, true, 0}}) {
        LOGFONT f;
        f.lfOutPrecision = c.precision;
        text.SetFont(f);
        text.SetStyle(c.vertical ? CSkvItem::kStyleVertical : 0);
        EXPECT_EQ(text.CanRotate(), c.expected) << int(c.precision) << c.vertical;
    }
}

TEST_F(TextTest, RectangleStaysNormalised) {
    CText t(&ctx);
    t.BeginCreate(50, 80, 0);
    t.SetEndPoint(10, 20);
    EXPECT_EQ(t.ItemRect(), CRect(10, 20, 50, 80));
    t.SetItemRect(CRect(0, 0, 10, 10));
    t.StoreRelativePos(CRect(0, 0, 100, 100), 0);
    t.FitToRect(CRect(100, 100, 0, 0));
    EXPECT_LE(t.ItemRect().left, t.ItemRect().right);
    EXPECT_LE(t.ItemRect().top, t.ItemRect().bottom);
    // The External Text keeps the base's order.
    CExtTextItem e(&ctx);
    e.BeginCreate(50, 80, 0);
    e.SetEndPoint(10, 20);
    EXPECT_EQ(e.ItemRect(), CRect(50, 80, 10, 20));
}

TEST_F(TextTest, HitTestsAndCopiesAreTheBasesWithTheTextFields) {
    // Editing: the outline band; in emulation the whole rectangle.
    EXPECT_EQ(text.HitTest(12, 130, true, nullptr), &text);
    EXPECT_EQ(text.HitTest(100, 130, true, nullptr), nullptr);
    ctx.emulating = true;
    EXPECT_EQ(text.HitTest(100, 130, true, nullptr), &text);
    EXPECT_EQ(text.HitTest(100, 170, true, nullptr), nullptr);
    ctx.emulating = false;

    text.SetText(kCyrillic);
    text.SetJustification(kJustifyRight);
    text.SetStyle(CSkvItem::kStyleVertical);
    const std::unique_ptr<CSkvItem> clone = text.Clone();
    const auto* copy = dynamic_cast<const CText*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Text(), kCyrillic);
    EXPECT_EQ(copy->Font(), text.Font());
    EXPECT_EQ(copy->Justification(), kJustifyRight);
    EXPECT_TRUE(copy->IsVertical());
    EXPECT_EQ(copy->ItemRect(), text.ItemRect());
    // From another kind of form only the base's part is taken.
    CSkvItem plain(&ctx);
    plain.SetItemRect(CRect(1, 2, 3, 4));
    CText other(&ctx);
    other.SetText(QStringLiteral("keep"));
    other.CopyFrom(plain);
    EXPECT_EQ(other.Text(), QStringLiteral("keep"));
    EXPECT_EQ(other.ItemRect(), CRect(1, 2, 3, 4));
}

// ----- drawing -----

TEST_F(TextTest, UprightTextIsLaidOutInTheRectangleByJustification) {
    text.SetText(QStringLiteral("ab\r\ncd"));
    // Nominal metrics of the recording DC: height 20, descent 4, width 10.
    struct Case {
        uint16_t justification;
        int x;
        int align;
    };
    for (const Case& c : {Case{0, 10, TA_TOP | TA_LEFT}, Case{1, 200, TA_TOP | TA_RIGHT},
                          Case{2, 105, TA_TOP | TA_CENTER}}) {
        SCOPED_TRACE(c.justification);
        text.SetJustification(c.justification);
        const auto calls = Draw(text);
        ASSERT_EQ(calls.size(), 2u);
        // From the upper edge as seen (y 160) downwards, one height apart.
        EXPECT_EQ(calls[0].points[0], CPoint(c.x, 160));
        EXPECT_EQ(calls[1].points[0], CPoint(c.x, 140));
        EXPECT_EQ(calls[0].text, QStringLiteral("ab"));
        EXPECT_EQ(calls[1].text, QStringLiteral("cd"));
        EXPECT_EQ(calls[0].textAlign, c.align);
        EXPECT_EQ(calls[0].textColor, kInvalidPaletteColor);
        EXPECT_EQ(calls[0].font, TestFont(-20));
        // Clipped to the rectangle (device rows 600 - 1 - y).
        EXPECT_TRUE(calls[0].hasClip);
        EXPECT_EQ(calls[0].clip, CRect(10, 439, 200, 499));
    }
    // The DC's state is as it was.
    EXPECT_FALSE(dc.HasClip());
    EXPECT_EQ(dc.GetTextAlign(), TA_LEFT | TA_TOP);
    EXPECT_EQ(dc.GetFont(), LOGFONT{});
    EXPECT_EQ(text.DrawnRect(), text.DisplayRect());
}

TEST_F(TextTest, RightJustifiedItalicTextKeepsItsOverhangInside) {
    LOGFONT f = TestFont(-20);
    text.SetText(QStringLiteral("ab"));
    text.SetJustification(kJustifyRight);
    for (const bool italic : {false, true}) {
        SCOPED_TRACE(italic);
        f.lfItalic = italic;
        text.SetFont(f);
        const auto calls = Draw(text);
        ASSERT_EQ(calls.size(), 1u);
        // 15 per cent of the height 20 in from the right edge; still clipped
        // to the whole rectangle.
        EXPECT_EQ(calls[0].points[0], CPoint(italic ? 197 : 200, 160));
        EXPECT_EQ(calls[0].clip, CRect(10, 439, 200, 499));
    }
    // A centred italic text is not moved.
    text.SetJustification(kJustifyCentre);
    EXPECT_EQ(Draw(text)[0].points[0], CPoint(105, 160));
}

TEST_F(TextTest, TurnedLinesFollowTheAngle) {
    text.SetText(QStringLiteral("ab\r\ncd"));
    text.SetJustification(kJustifyLeft);
    // An own geometry that changes nothing takes the turned path.
    text.EnsureGeometry();
    auto calls = Draw(text);
    ASSERT_EQ(calls.size(), 2u);
    // From P3 = (left, bottom): the baseline an ascent (20 - 4) below the
    // upper edge, the second line one height further.
    EXPECT_EQ(calls[0].points[0], CPoint(10, 144));
    EXPECT_EQ(calls[1].points[0], CPoint(10, 124));
    EXPECT_EQ(calls[0].textAlign, TA_BASELINE);
    EXPECT_EQ(calls[0].font.lfEscapement, 0);
    EXPECT_EQ(calls[0].clip, CRect(10, 439, 200, 499));

    // A quarter turn: the second line is one height to the side.
    CCtlGeometry& g = text.EnsureGeometry();
    g.m_angle = float(M_PI / 2);
    g.m_rotationCentre = CPoint(100, 130);
    calls = Draw(text);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(std::abs(calls[1].points[0].x - calls[0].points[0].x), 20);
    EXPECT_EQ(calls[1].points[0].y, calls[0].points[0].y);
    // 900 in the forms' sense (clockwise as seen), mirrored for the y-up DC.
    EXPECT_EQ(calls[0].font.lfEscapement, -900);
    EXPECT_EQ(calls[0].font.lfOrientation, -900);
    EXPECT_EQ(text.CanRotate(), 2);
}

TEST_F(TextTest, TurnedPathEdgeCases) {
    text.EnsureGeometry();
    // A text ending with CR LF draws an empty last line.
    text.SetText(QStringLiteral("ab\r\n"));
    auto calls = Draw(text);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[1].text.isEmpty());
    // A lone CR breaks the line without eating the next character.
    text.SetText(QStringLiteral("ab\rcd"));
    calls = Draw(text);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].text, QStringLiteral("cd"));
    // A font of height 0 draws nothing when turned; so does one that the
    // scale truncates to 0.
    LOGFONT f = TestFont(0);
    text.SetFont(f);
    EXPECT_TRUE(Draw(text).empty());
    f.lfHeight = -1;
    text.SetFont(f);
    text.EnsureGeometry().m_scaleY = 0.5f;
    EXPECT_TRUE(Draw(text).empty());
    // A parent scale grows the height.
    text.SetFont(TestFont(-20));
    text.EnsureGeometry().m_scaleY = 1.0f;
    CCtlGeometry parent;
    parent.m_scaleY = 1.5f;
    calls = Draw(text, &parent);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].font.lfHeight, -30);
}

TEST_F(TextTest, VerticalTextReadsUpwardsFromTheLowerEdge) {
    text.SetStyle(CSkvItem::kStyleVertical);
    text.SetText(QStringLiteral("ab\r\ncd"));
    EXPECT_EQ(text.CanRotate(), 0);
    const auto calls = Draw(text);
    ASSERT_EQ(calls.size(), 2u);
    // -900 in the forms' sense; the y-up DC gets it mirrored.
    EXPECT_EQ(calls[0].font.lfEscapement, 900);
    EXPECT_EQ(calls[0].textAlign, TA_BASELINE);
    // Lines one height apart to the right, starting at the lower edge raised
    // by the descent; x is left + height, less the truncated rounding error
    // of the quarter turn.
    EXPECT_NEAR(calls[0].points[0].x, 30, 1);
    EXPECT_EQ(calls[1].points[0].x - calls[0].points[0].x, 20);
    EXPECT_EQ(calls[0].points[0].y, 104);
    EXPECT_EQ(calls[1].points[0].y, 104);
    // The clip is raised with it.
    EXPECT_EQ(calls[0].clip, CRect(10, 439, 200, 495));
    // Right justified: from the upper edge.
    text.SetJustification(kJustifyRight);
    const auto right = Draw(text);
    EXPECT_NEAR(right[0].points[0].x, 30, 1);
    EXPECT_EQ(right[0].points[0].y, 160);
    EXPECT_EQ(right[0].textAlign, TA_BASELINE | TA_RIGHT);
}

TEST_F(TextTest, DeferredAndInvisibleFormsDrawNothing) {
    text.SetText(QStringLiteral("ab"));
    ctx.painter.SetDrawingMode(0);
    text.SetState(text.State() | CSkvItem::kStateRepaint);
    EXPECT_TRUE(Draw(text).empty());
    EXPECT_FALSE(text.State() & CSkvItem::kStateRepaint);
    // Without the painter's DC nothing happens at all.
    ctx.painter.SetDrawingMode(kDrawingModeFullRepaint);
    dc.Clear();
    text.Draw(&dc, nullptr);
    EXPECT_TRUE(dc.Calls().empty());
}

// Fonts need a QGuiApplication; it lives until exit.
void EnsureGuiApp() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_items_static";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

// The widest row of dark pixels lies in the upper half of the ink as seen
// when the letter T is upright; the widest column lies in the left half when
// it reads upwards.
// The image a text is drawn on: white, the palette all black, texts
// transparent, mapped as a screen view.
struct TextCanvas : pixelkit::PixelCanvas {
    TextCanvas() : PixelCanvas(120, 120, BlackPalette(), true) {}
    static std::shared_ptr<const CPalette> BlackPalette() {
        auto palette = std::make_shared<CPalette>();
        palette->colors.assign(32, RGB(0, 0, 0));
        return palette;
    }
};

struct Ink {
    int top = 1 << 30, bottom = -1, left = 1 << 30, right = -1, widestRow = -1, widestColumn = -1;
};

Ink Measure(const QImage& img) {
    Ink ink;
    int best = 0;
    std::vector<int> columns(size_t(img.width()), 0);
    for (int y = 0; y < img.height(); ++y) {
        int n = 0;
        for (int x = 0; x < img.width(); ++x) {
            if (qGray(img.pixel(x, y)) >= 128) continue;
            ++n;
            ++columns[size_t(x)];
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
        }
        if (n > best) best = n, ink.widestRow = y;
    }
    best = 0;
    for (int x = 0; x < img.width(); ++x)
        if (columns[size_t(x)] > best) best = columns[size_t(x)], ink.widestColumn = x;
    return ink;
}

class TextPixels : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureGuiApp();
        ctx.painter.SetDrawingMode(kDrawingModeFullRepaint);
    }

    // The form shows a T of the font height in the rectangle.
    static void LetterT(CText& t, const CRect& rect, int height) {
        t.SetItemRect(rect);
        t.RecalcRects();
        t.SetFont(TestFont(height));
        t.SetText(QStringLiteral("T"));
    }

    // The ink the form leaves on a fresh canvas.
    Ink Paint(CText& t) {
        TextCanvas canvas;
        CItemPainter::DCScope scope(ctx.painter, &canvas.dc);
        t.Draw(&canvas.dc, nullptr);
        return Measure(canvas.image);
    }

    FakeItemContext ctx;
};

TEST_F(TextPixels, TextStaysUprightUnderTheYUpMapping) {
    for (const bool turned : {false, true}) {
        SCOPED_TRACE(turned);
        CText t(&ctx);
        LetterT(t, CRect(20, 20, 100, 100), -40);
        if (turned) t.EnsureGeometry();
        const Ink ink = Paint(t);
        ASSERT_GE(ink.bottom, 0) << "nothing drawn";
        // Inside the rectangle (device rows 19..99), near its upper edge.
        EXPECT_GE(ink.top, 19);
        EXPECT_LE(ink.bottom, 99);
        EXPECT_GE(ink.left, 20);
        EXPECT_LT(ink.top, 40);
        EXPECT_LT(ink.widestRow, (ink.top + ink.bottom) / 2 + 1);
    }
}

TEST_F(TextPixels, VerticalTextReadsUpwards) {
    CText t(&ctx);
    LetterT(t, CRect(20, 10, 100, 110), -40);
    t.SetStyle(CSkvItem::kStyleVertical);
    const Ink ink = Paint(t);
    ASSERT_GE(ink.bottom, 0) << "nothing drawn";
    // The bar of the T is on the left, the text starts at the lower edge.
    EXPECT_LT(ink.widestColumn, (ink.left + ink.right) / 2);
    EXPECT_GE(ink.left, 20);
    EXPECT_GT(ink.bottom, 60);
}

TEST_F(TextPixels, TurnedTextTurnsWithItsCorners) {
    CText t(&ctx);
    LetterT(t, CRect(10, 40, 110, 80), -36);
    // A quarter turn clockwise about the centre: the corners stand upright
    // between x 40 and 80, the text reads downwards from the top.
    CCtlGeometry& g = t.EnsureGeometry();
    g.m_angle = float(M_PI / 2);
    g.m_rotationCentre = CPoint(60, 60);
    const Ink ink = Paint(t);
    ASSERT_GE(ink.bottom, 0) << "nothing drawn";
    EXPECT_GE(ink.left, 40);
    EXPECT_LE(ink.right, 80);
    EXPECT_LT(ink.top, 40);
    // The bar of the T is on the right.
    EXPECT_GT(ink.widestColumn, (ink.left + ink.right) / 2);
}

// ----- records -----

// The common part: no style, from (10, 100) to (200, 160).
QByteArray Common(uint16_t kind) {
    return PlainCommonPart(kind, 0, {10, 200, 100, 160});
}

QByteArray Font(bool utf16) {
    QByteArray b =
        QByteArray::fromHex("ECFFFFFF 00000000 00000000 00000000 BC020000 00 00 00 CC 04 00 00 00");
    b += utf16 ? QByteArray::fromHex("4100 7200 6900 6100 6C00") : QByteArray("Arial");
    b += QByteArray(utf16 ? 2 * 32 - 10 : 32 - 5, '\0');
    return b;
}

QByteArray TextRecord(bool utf16) {
    QByteArray b = Common(132);
    b += QByteArray::fromHex("0C000000");
    b += utf16 ? QByteArray::fromHex("1F04 4004 3804 3204 3504 4204 0D00 0A00 3C04 3804 4004 0000")
               : QByteArray::fromHex("CF F0 E8 E2 E5 F2 0D 0A EC E8 F0 00");
    b += Font(utf16);
    b += QByteArray::fromHex("0200");
    return b;
}

TEST_F(TextTest, RecordRoundTripsInBothEncodings) {
    for (const bool utf16 : {false, true}) {
        SCOPED_TRACE(utf16 ? "UTF-16" : "ANSI");
        const RecordFormat format = Format(utf16);
        const QByteArray bytes = TextRecord(utf16);
        EXPECT_EQ(bytes.size(), utf16 ? 30 + 4 + 24 + 92 + 2 : 30 + 4 + 12 + 60 + 2);

        text.SetText(kCyrillic);
        text.SetJustification(kJustifyCentre);
        EXPECT_EQ(SaveRecord(text, format, 0).toHex(), bytes.toHex());

        CText loaded(&ctx);
        loaded.SetLineWidth(3);
        ASSERT_NO_FATAL_FAILURE(LoadRecord(loaded, bytes, format, 132));
        EXPECT_EQ(loaded.Text(), kCyrillic);
        EXPECT_EQ(loaded.Font(), TestFont(-20));
        EXPECT_EQ(loaded.Justification(), kJustifyCentre);
        EXPECT_EQ(loaded.LineWidth(), 0);
        EXPECT_EQ(SaveRecord(loaded, format, 0).toHex(), bytes.toHex());
    }
}

TEST_F(TextTest, BadRecordsAreReadErrors) {
    // Cut anywhere after the common part, and a text prefix beyond the data.
    const QByteArray bytes = TextRecord(false);
    for (const int cut : {30, 40, 100, int(bytes.size()) - 1}) {
        SCOPED_TRACE(cut);
        ExpectReadError<CText>(ctx, bytes.left(cut));
    }
    QByteArray huge = bytes;
    huge.replace(28, 4, QByteArray::fromHex("FFFF0000"));
    ExpectReadError<CText>(ctx, huge, Format(FileEncoding::Utf16));
}

// ----- XML -----

COLORREF Palette(uint16_t index) {
    return index == 15 ? RGB(255, 0, 0) : RGB(0, 0, 255);
}

TEST_F(TextTest, XmlWritesLinesAndFont) {
    text.SetText(QStringLiteral("Привет\r\n\r\n<мир>"));
    text.SetJustification(kJustifyRight);
    XmlOut out(&Palette);
    text.WriteXml(out, 600, false);
    EXPECT_EQ(out.Data().toStdString(),
              "<TXTS " + Id2(text) +
                  "X=\"10\" Y=\"440\" CX=\"190\" CY=\"60\" BKC=\"#FF0000\" FGC=\"#FF\" JST=\"1\" "
                  "STR1=\"Привет\" STR2=\"&lt;мир&gt;\" FNM=\"Arial\" FSZ=\"20\" FBLD=\"1\" />");
    // Left justified: no "JST".
    text.SetJustification(kJustifyLeft);
    XmlOut left(&Palette);
    text.WriteXml(left, 600, false);
    EXPECT_EQ(left.Data().indexOf("JST"), -1);
}

// ----- External Text -----

QByteArray ExtRecord(bool utf16, const QString& name) {
    return Common(158) + MediaReferenceBytes(name, 7, utf16) + Font(utf16) +
           QByteArray::fromHex("0100");
}

class ExtTextTest : public FormTest<MediaContext> {
protected:
    void SetUp() override {
        ctx.painter.SetDrawingMode(kDrawingModeFullRepaint);
        MapYUp(dc, 600);
        ctx.texts[{QStringLiteral("тексты.dll"), 7}] =
            std::make_unique<FakeTextEntry>(QStringLiteral("один\r\nдва"));
    }
    FakeTextEntry& Entry() { return *ctx.texts.at({QStringLiteral("тексты.dll"), 7}); }
};

TEST_F(ExtTextTest, RecordRoundTripsAndFindsItsEntry) {
    for (const bool utf16 : {false, true}) {
        SCOPED_TRACE(utf16 ? "UTF-16" : "ANSI");
        const RecordFormat format = Format(utf16);
        const QByteArray bytes = ExtRecord(utf16, QStringLiteral("тексты.dll"));
        {
            CExtTextItem loaded(&ctx);
            ASSERT_NO_FATAL_FAILURE(LoadRecord(loaded, bytes, format, 158));
            EXPECT_EQ(loaded.SourceName(), QStringLiteral("тексты.dll"));
            EXPECT_EQ(loaded.ResourceId(), 7u);
            EXPECT_EQ(loaded.Font(), TestFont(-20));
            EXPECT_EQ(loaded.Justification(), kJustifyRight);
            EXPECT_EQ(loaded.Entry(), &Entry());
            EXPECT_EQ(Entry().refs, 1);
            EXPECT_TRUE(ctx.warnings.empty());
            EXPECT_EQ(SaveRecord(loaded, format, 0).toHex(), bytes.toHex());
        }
        EXPECT_EQ(Entry().refs, 0);
    }
}

TEST_F(ExtTextTest, MissingResourceIsToldOnceAndItsReferenceKept) {
    const QByteArray bytes = ExtRecord(true, QStringLiteral("gone.txt"));
    BinaryReader r(bytes, QStringLiteral("node.dbg"), Format(FileEncoding::Utf16));
    r.U16();
    CExtTextItem loaded(&ctx);
    loaded.Load(r);
    EXPECT_EQ(loaded.Entry(), nullptr);
    ASSERT_EQ(ctx.warnings.size(), 1u);
    EXPECT_EQ(ctx.warnings[0], QStringLiteral("Resource gone.txt (id = 7) not found!"));
    // Drawn as nothing, no XML, but saved again unchanged.
    {
        CItemPainter::DCScope scope(ctx.painter, &dc);
        loaded.Draw(&dc, nullptr);
    }
    EXPECT_TRUE(dc.Calls().empty());
    XmlOut out(&Palette);
    loaded.WriteXml(out, 600, false);
    EXPECT_TRUE(out.Data().isEmpty());
    EXPECT_EQ(SaveRecord(loaded, Format(FileEncoding::Utf16), 0).toHex(), bytes.toHex());
    EXPECT_EQ(ctx.warnings.size(), 1u);
    // A form that refers to nothing writes no record at all.
    CExtTextItem empty(&ctx);
    EXPECT_TRUE(SaveRecord(empty, RecordFormat(), 0).isEmpty());
}

TEST_F(ExtTextTest, OverlongNameIsConsumedWhole) {
    const QString name(300, u'x');
    QByteArray bytes = ExtRecord(false, name);
    bytes += QByteArray::fromHex("AB");
    BinaryReader r(bytes, QStringLiteral("node.dbg"), Format(FileEncoding::Ansi));
    r.U16();
    CExtTextItem loaded(&ctx);
    loaded.Load(r);
    EXPECT_EQ(loaded.SourceName().size(), CExtTextItem::kMaxSourceName);
    EXPECT_EQ(loaded.ResourceId(), 7u);
    EXPECT_EQ(loaded.Justification(), kJustifyRight);
    EXPECT_EQ(r.U8(), 0xAB);
}

// Readers hold the name in 260 bytes: in GBK a name of 200 characters takes
// 400, so the record keeps the whole characters that fit.
TEST_F(ExtTextTest, NameIsCutToTheBytesAReaderHolds) {
    RecordFormat gbk = Format(FileEncoding::Ansi);
    gbk.codePage = CodePage("GBK");
    ASSERT_TRUE(gbk.codePage.IsValid());
    CExtTextItem form(&ctx);
    form.SetSource(QString(200, QChar(u'中')), 7);
    BinaryWriter w(gbk);
    form.Save(w, 0);
    const qsizetype nameAt = 30;  // the common part: no name, no dynamics
    BinaryReader prefix(w.Data().mid(nameAt, 4), QStringLiteral("node.dbg"), gbk);
    EXPECT_EQ(prefix.U32(), 259u);  // 129 characters of two bytes and the NUL
    EXPECT_EQ(w.Data().mid(nameAt + 4 + 256, 4).toHex(), QByteArray("d6d000") + "07");

    BinaryReader r(w.Data(), QStringLiteral("node.dbg"), gbk);
    r.U16();
    CExtTextItem loaded(&ctx);
    loaded.Load(r);
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(loaded.SourceName(), QString(129, QChar(u'中')));
    EXPECT_EQ(loaded.ResourceId(), 7u);
}

TEST_F(ExtTextTest, CopiesShareTheEntry) {
    CExtTextItem form(&ctx);
    ASSERT_TRUE(form.SetSource(QStringLiteral("тексты.dll"), 7));
    EXPECT_EQ(Entry().refs, 1);
    {
        std::unique_ptr<CSkvItem> copy = form.Clone();
        auto* ext = dynamic_cast<CExtTextItem*>(copy.get());
        ASSERT_NE(ext, nullptr);
        EXPECT_EQ(ext->Entry(), &Entry());
        EXPECT_EQ(ext->SourceName(), form.SourceName());
        EXPECT_EQ(Entry().refs, 2);
    }
    EXPECT_EQ(Entry().refs, 1);
    EXPECT_EQ(form.Entry(), &Entry());
    // Copying onto a form that had another entry releases that one.
    ctx.texts[{QStringLiteral("a.txt"), 0}] = std::make_unique<FakeTextEntry>(QStringLiteral("a"));
    FakeTextEntry& other = *ctx.texts[{QStringLiteral("a.txt"), 0}];
    CExtTextItem second(&ctx);
    second.SetSource(QStringLiteral("a.txt"), 0);
    second.CopyFrom(form);
    EXPECT_EQ(other.refs, 0);
    EXPECT_EQ(Entry().refs, 2);
}

TEST_F(ExtTextTest, DrawsTheEntryTextInTheTransformedRectangle) {
    CExtTextItem form(&ctx);
    form.SetItemRect(CRect(10, 160, 200, 100));
    form.SetFont(TestFont(-20));
    form.SetJustification(kJustifyCentre);
    form.SetSource(QStringLiteral("тексты.dll"), 7);
    CCtlGeometry parent;
    parent.m_offset = CPoint(5, 0);
    parent.m_scaleY = 2.0f;
    {
        CItemPainter::DCScope scope(ctx.painter, &dc);
        form.Draw(&dc, &parent);
    }
    ASSERT_EQ(dc.Calls().size(), 2u);
    const DrawCall& first = dc.Calls()[0];
    EXPECT_EQ(first.text, QStringLiteral("один"));
    EXPECT_EQ(first.font.lfHeight, -40);
    EXPECT_EQ(first.textAlign, TA_TOP | TA_CENTER);
    EXPECT_EQ(first.points[0], CPoint(110, 160));
    EXPECT_EQ(dc.Calls()[1].points[0], CPoint(110, 120));
    EXPECT_EQ(form.DisplayRect().Normalized(), CRect(15, 100, 205, 160));
}

TEST_F(ExtTextTest, XmlNamesTheEntryByItsPlace) {
    CExtTextItem form(&ctx);
    form.SetItemRect(CRect(10, 160, 200, 100));
    form.SetFont(TestFont(-20));
    form.SetJustification(kJustifyCentre);
    form.SetSource(QStringLiteral("тексты.dll"), 7);
    XmlOut out(&Palette);
    form.WriteXml(out, 600, false);
    EXPECT_EQ(out.Data().toStdString(),
              "<TXTRS X=\"10\" Y=\"440\" CX=\"190\" CY=\"60\" RSIND=\"0\" JST=\"2\" FGC=\"#FF\" "
              "FNM=\"Arial\" FSZ=\"20\" FBLD=\"1\" />");
}

// ----- helpers -----

TEST(TextDraw, RotatedLinesStepAlongTheTurnedAxis) {
    RecordingDC dc;
    DrawRotatedLines(dc, QStringLiteral("a\r\nb\r\nc"), 0.0, 10, 100, 4, 20);
    ASSERT_EQ(dc.Calls().size(), 3u);
    EXPECT_EQ(dc.Calls()[0].points[0], CPoint(10, 84));
    EXPECT_EQ(dc.Calls()[1].points[0], CPoint(10, 64));
    EXPECT_EQ(dc.Calls()[2].points[0], CPoint(10, 44));
    // A long text is split whole, without a line length limit.
    dc.Clear();
    const QString longLine(400, u'z');
    DrawRotatedLines(dc, longLine + QStringLiteral("\r\n") + longLine, 0.0, 0, 0, 0, 10);
    ASSERT_EQ(dc.Calls().size(), 2u);
    EXPECT_EQ(dc.Calls()[1].text, longLine);
}

TEST(TextDraw, ClippedTextOnlyMovesRightAlignedText) {
    RecordingDC dc;
    LOGFONT f;
    f.lfHeight = -40;
    dc.SelectFont(f);
    const CRect rect(0, 0, 100, 50);
    DrawTextClipped(dc, QStringLiteral("x"), rect, DT_RIGHT, false);
    DrawTextClipped(dc, QStringLiteral("x"), rect, DT_LEFT, true);
    DrawTextClipped(dc, QStringLiteral("x"), rect, DT_RIGHT, true);
    ASSERT_EQ(dc.Calls().size(), 3u);
    EXPECT_EQ(dc.Calls()[0].points[0], CPoint(100, 0));
    EXPECT_EQ(dc.Calls()[1].points[0], CPoint(0, 0));
    EXPECT_EQ(dc.Calls()[2].points[0], CPoint(94, 0));
    EXPECT_EQ(dc.Calls()[2].clip, rect);
    EXPECT_FALSE(dc.HasClip());
}

TEST(TextDraw, DrawTextPrefixesAndSingleLine) {
    RecordingDC dc;
    const CRect rect(0, 0, 100, 50);
    dc.DrawText(QStringLiteral("a&&b&c"), rect, DT_LEFT);
    dc.DrawText(QStringLiteral("a&b"), rect, DT_NOPREFIX);
    dc.DrawText(QStringLiteral("a\r\nb"), rect, DT_SINGLELINE | DT_VCENTER);
    ASSERT_EQ(dc.Calls().size(), 3u);
    EXPECT_EQ(dc.Calls()[0].text, QStringLiteral("a&bc"));
    EXPECT_EQ(dc.Calls()[1].text, QStringLiteral("a&b"));
    EXPECT_EQ(dc.Calls()[2].text, QStringLiteral("ab"));
    // Nominal height 13: (50 - 13) / 2 down from the top.
    EXPECT_EQ(dc.Calls()[2].points[0], CPoint(0, 18));
}

}  // namespace
