/*
 * Checks the drawing contexts by issuing GDI-style calls and comparing what comes out. State,
 * mapping and recording tests use a RecordingDC and read back getters, converted points or the
 * text of Dump(). Pixel tests draw through a PainterDC on a small QImage and compare Art(img) with
 * Rows(...), so a mismatch prints as a picture. Where a picture would be too large to write down,
 * the expected result comes by a second route: a formula in the test, a plain QPainter, another
 * image format, or the same drawing with kept ellipses switched off. Two things are shared by the
 * whole process: the QGuiApplication made by EnsureGuiApp and the static kept-ellipse setting,
 * which the test that changes it sets again at its end.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>

#include "platform/gdi/painterdc.h"
#include "platform/gdi/recordingdc.h"

// Readable values in failure messages (found by argument lookup).
static void PrintTo(const CRect& r, std::ostream* os) {
    *os << '(' << r.left << ',' << r.top << ',' << r.right << ',' << r.bottom << ')';
}
static void PrintTo(const CPoint& p, std::ostream* os) {
    *os << '(' << p.x << ',' << p.y << ')';
}
static void PrintTo(const CSize& s, std::ostream* os) {
    *os << '(' << s.cx << ',' << s.cy << ')';
}
// std::hex stays in force on a stream, so std::dec has to follow the colour; without it the
// numbers printed later in the same failure message would come out in hexadecimal.
static void PrintTo(const CPen& p, std::ostream* os) {
    *os << "pen(" << p.style << ',' << p.width << ",0x" << std::hex << p.color << std::dec << ')';
}

namespace {

// Fonts need a QGuiApplication; the tests share one that lives until exit.
void EnsureGuiApp() {
    // An application made by anybody else is used as it is, since Qt allows just one per process.
    // This also makes the call cheap enough to run before each test of the fixture.
    if (QCoreApplication::instance()) return;
    // This has to happen before the constructor below, because Qt picks its platform plugin while
    // the application is constructed. A value already in the environment wins, so the tests can
    // still be run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication takes argc by reference and keeps using argc and argv for as long as it
    // lives, so all three objects are static instead of living on this function's stack.
    static int argc = 1;
    static char name[] = "test_platform";
    static char* argv[] = {name, nullptr};
    // The pointer is static and is not deleted, so the application outlives each test and no Qt
    // teardown runs between tests or while static objects are destroyed.
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

// A COLORREF holds red in its lowest byte, so this is 0x0000FF, while the same colour as a QRgb is
// 0xFFFF0000. The two must not be compared directly: go through Rgb() first.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// Moves the three channels to Qt's order and sets alpha to 255. For kBlue, 0xFF0000, the result is
// 0xFF0000FF. The palette flag in the top byte of a COLORREF is not looked at, so a PALETTEINDEX
// value has to be resolved before it comes here.
QRgb Rgb(COLORREF c) {
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

// The format is fixed at RGB32 because the pixel comparisons expect opaque 32-bit pixels. Tests
// that are about another format build their own QImage.
QImage Canvas(int w, int h, COLORREF fill = kWhite) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Rgb(fill));
    return img;
}

// The image as rows of characters: '.' white, '#' black, 'R', 'G', 'B' the
// primaries, '?' anything else.
std::string Art(const QImage& img) {
    // The keys are opaque QRgb values, as Rgb() makes them. A new letter needs only an entry here,
    // but it must be neither '?' nor the letter of another colour, or two different images could
    // give the same picture.
    static const std::map<QRgb, char> legend = {{Rgb(kWhite), '.'},
                                                {Rgb(kBlack), '#'},
                                                {Rgb(kRed), 'R'},
                                                {Rgb(kGreen), 'G'},
                                                {Rgb(kBlue), 'B'}};
    std::string s;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            // The top byte is forced to 255 so that the lookup depends on the colour alone and
            // also works for images whose pixels carry another alpha.
            auto it = legend.find(img.pixel(x, y) | 0xFF000000u);
            s += it == legend.end() ? '?' : it->second;
        }
        // Each row ends with a line break, the last one too, so a row takes width + 1 characters.
        // The dashed pen test relies on this when it cuts three rows of a 24-pixel image out as 25
        // * 3 characters.
        s += '\n';
    }
    return s;
}

std::string Rows(std::initializer_list<const char*> rows) {
    std::string s;
    // Appends the row and then its line break to the same string, which gives exactly the layout
    // of Art(). A missing or extra break here would make every picture comparison fail.
    for (const char* r : rows) (s += r) += '\n';
    return s;
}

QImage Noise(int w, int h, unsigned seed) {
    QImage img(w, h, QImage::Format_RGB32);
    // The standard fixes the output of mt19937 for a given seed, so the same seed gives the same
    // picture on each run and platform, and a failure can be repeated. Changing the loop order
    // would change the pictures.
    std::mt19937 gen(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, 0xFF000000u | (gen() & 0xFFFFFFu));
    return img;
}

// Bounding box of the pixels that differ from the background colour.
QRect Ink(const QImage& img, COLORREF background = kWhite) {
    // Starts as a null rectangle, and uniting a null rectangle with a pixel gives just that pixel.
    // An image without ink therefore returns QRect(), which callers compare against to prove that
    // nothing was drawn. In the result right() and bottom() are the last inked column and row, not
    // one past them.
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) | 0xFF000000u) != Rgb(background)) box |= QRect(x, y, 1, 1);
    return box;
}

// Fixture for tests that need the application, above all those that use fonts. A new test that
// draws text or asks for font metrics belongs on this fixture, since a plain TEST makes no
// application of its own.
class CdcTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureGuiApp(); }
};

// --- state ---

TEST(CdcState, StockObjects) {
    EXPECT_EQ(CBrush::Stock(WHITE_BRUSH), CBrush::Solid(kWhite));
    EXPECT_EQ(CBrush::Stock(LTGRAY_BRUSH), CBrush::Solid(RGB(0xC0, 0xC0, 0xC0)));
    EXPECT_EQ(CBrush::Stock(GRAY_BRUSH), CBrush::Solid(RGB(0x80, 0x80, 0x80)));
    EXPECT_EQ(CBrush::Stock(DKGRAY_BRUSH), CBrush::Solid(RGB(0x40, 0x40, 0x40)));
    EXPECT_EQ(CBrush::Stock(BLACK_BRUSH), CBrush::Solid(kBlack));
    // Just the kind is compared for the null brush, and just the style for the null pen, so
    // whatever colour or width these objects carry is left open.
    EXPECT_EQ(CBrush::Stock(NULL_BRUSH).kind, CBrush::Kind::Null);
    EXPECT_EQ(CPen::Stock(WHITE_PEN), (CPen{PS_SOLID, 1, kWhite}));
    EXPECT_EQ(CPen::Stock(BLACK_PEN), (CPen{PS_SOLID, 1, kBlack}));
    EXPECT_EQ(CPen::Stock(NULL_PEN).style, PS_NULL);

    RecordingDC dc;
    // A brush and a pen are selected through the same call, and each must land in its own slot.
    // The getters afterwards show that neither selection displaced the other.
    dc.SelectStockObject(GRAY_BRUSH);
    dc.SelectStockObject(WHITE_PEN);
    EXPECT_EQ(dc.GetBrush(), CBrush::Stock(GRAY_BRUSH));
    EXPECT_EQ(dc.GetPen(), CPen::Stock(WHITE_PEN));
    dc.SelectStockObject(NULL_PEN);
    EXPECT_EQ(dc.GetBrush(), CBrush::Stock(GRAY_BRUSH));  // a pen leaves the brush alone
    EXPECT_EQ(dc.GetPen().style, PS_NULL);
}

TEST(CdcState, SettersReturnPreviousAndRefuseUnknownModes) {
    RecordingDC dc;
    // As each setter returns the value it replaces, the first call of each kind also pins the
    // default state: black pen, white brush, R2_COPYPEN, black text on an opaque white background,
    // MM_TEXT and left-top alignment.
    EXPECT_EQ(dc.SelectPen(CPen{PS_DASH, 1, kRed}), CPen::Stock(BLACK_PEN));
    EXPECT_EQ(dc.SelectBrush(CBrush::Null()), CBrush::Stock(WHITE_BRUSH));
    EXPECT_EQ(dc.SetROP2(R2_XORPEN), R2_COPYPEN);
    // The raster operations run from 1 to 16, so 0 and 17 are the nearest values outside on either
    // side. A refused value returns 0, which is no valid mode, and leaves the mode set before in
    // place; the R2_XORPEN read back below proves that.
    EXPECT_EQ(dc.SetROP2(0), 0);
    EXPECT_EQ(dc.SetROP2(17), 0);
    EXPECT_EQ(dc.GetROP2(), R2_XORPEN);
    EXPECT_EQ(dc.SetTextColor(kRed), kBlack);
    EXPECT_EQ(dc.SetBkColor(kBlue), kWhite);
    EXPECT_EQ(dc.SetBkMode(TRANSPARENT), OPAQUE);
    EXPECT_EQ(dc.SetBkMode(3), 0);
    EXPECT_EQ(dc.GetBkMode(), TRANSPARENT);
    EXPECT_EQ(dc.SetMapMode(MM_ANISOTROPIC), MM_TEXT);
    // Refusal works here as for the other modes: 0 comes back and MM_ANISOTROPIC stays. Had the DC
    // stored the unknown mode, later conversions would have no rule to follow.
    EXPECT_EQ(dc.SetMapMode(42), 0);
    EXPECT_EQ(dc.GetMapMode(), MM_ANISOTROPIC);
    EXPECT_EQ(dc.SetTextAlign(TA_BASELINE | TA_RIGHT), TA_LEFT | TA_TOP);
}

TEST(CdcState, PaletteIndexResolution) {
    RecordingDC dc;
    // With no palette selected an index cannot be resolved, and the result is the fixed colour
    // kInvalidPaletteColor, not an error. The same colour stands for an index past the end, so
    // callers cannot tell the two cases apart.
    EXPECT_EQ(dc.ResolveColor(PALETTEINDEX(0)), kInvalidPaletteColor);  // no palette
    auto palette = std::make_shared<CPalette>();
    palette->colors = {kRed, kGreen, RGB(1, 2, 3)};
    dc.SelectPalette(palette);
    EXPECT_EQ(dc.ResolveColor(PALETTEINDEX(0)), kRed);
    EXPECT_EQ(dc.ResolveColor(PALETTEINDEX(2)), RGB(1, 2, 3));
    // The palette holds three colours, so 2 is the last valid index and 3 the first one past the
    // end. The largest 16-bit index follows to show that the bound is checked and not just the
    // next slot.
    EXPECT_EQ(dc.ResolveColor(PALETTEINDEX(3)), kInvalidPaletteColor);
    EXPECT_EQ(dc.ResolveColor(PALETTEINDEX(0xFFFF)), kInvalidPaletteColor);
    EXPECT_EQ(dc.ResolveColor(RGB(10, 20, 30)), RGB(10, 20, 30));
    EXPECT_EQ(dc.ResolveColor(0x02000000u | kBlue), kBlue);  // palette-relative: its RGB part
}

TEST(CdcState, MappingModes) {
    RecordingDC dc;
    // MM_TEXT: origins only, extents ignored.
    dc.SetWindowOrg(10, 20);
    // In MM_TEXT a point moves by the viewport origin less the window origin, here (1 - 10, 2 -
    // 20). So (15, 17) gives (6, -1). If the extents set below counted, the scale would be 50 / 5
    // = 10 and the same point would land on (51, -28).
    dc.SetViewportOrg(1, 2);
    dc.SetWindowExt(5, 5);
    dc.SetViewportExt(50, 50);
    EXPECT_EQ(dc.LPtoDP(CPoint(10, 20)), CPoint(1, 2));
    EXPECT_EQ(dc.LPtoDP(CPoint(15, 17)), CPoint(6, -1));
    EXPECT_EQ(dc.DPtoLP(CPoint(6, -1)), CPoint(15, 17));
    EXPECT_FALSE(dc.IsYFlipped());

    // MM_ANISOTROPIC with the y axis up: device = (l - wOrg) * vExt / wExt + vOrg.
    dc.SetMapMode(MM_ANISOTROPIC);
    // The extents given under MM_TEXT, 5 and 50, have left no trace: the new mode starts from 1:1.
    // Code that wants a scale therefore has to set the mode first and the extents after it.
    EXPECT_EQ(dc.GetWindowExt(), CSize(1, 1));
    dc.SetWindowOrg(0, 0);
    dc.SetWindowExt(100, 100);
    dc.SetViewportOrg(5, 200);
    // The negative y extent turns the axis up. Point (10, 30) becomes x = 10 * 200 / 100 + 5 = 25
    // and y = 30 * -100 / 100 + 200 = 170. Logical top 0 lands on device row 200, which is why a
    // converted rectangle has to be normalised.
    dc.SetViewportExt(200, -100);
    EXPECT_TRUE(dc.IsYFlipped());
    EXPECT_EQ(dc.LPtoDP(CPoint(0, 0)), CPoint(5, 200));
    EXPECT_EQ(dc.LPtoDP(CPoint(10, 30)), CPoint(25, 170));
    EXPECT_EQ(dc.DPtoLP(CPoint(25, 170)), CPoint(10, 30));
    EXPECT_EQ(dc.LPtoDP(CRect(0, 0, 10, 30)), CRect(5, 170, 25, 200));  // normalised
    // Rounded to the nearest device unit.
    dc.SetWindowExt(3, 3);
    // The scale is now one third, so 1 maps to 0.33 and gives 0, while 2 maps to 0.67 and gives 1.
    // The negative side is the interesting one: -2 gives -1 and -1 gives 0. Plain integer division
    // would turn both 2 and -2 into 0.
    dc.SetViewportExt(1, 1);
    dc.SetViewportOrg(0, 0);
    EXPECT_EQ(dc.LPtoDP(CPoint(1, 2)), CPoint(0, 1));
    EXPECT_EQ(dc.LPtoDP(CPoint(-2, -1)), CPoint(-1, 0));
    // A zero extent is refused.
    dc.SetWindowExt(0, 7);
    // One zero is enough to refuse the whole pair: the valid 7 is not taken either. The extents
    // are divisors in the conversions, so a zero must not get in.
    EXPECT_EQ(dc.GetWindowExt(), CSize(3, 3));

    // MM_ISOTROPIC shrinks the larger scale, keeping the sign.
    dc.SetMapMode(MM_ISOTROPIC);
    dc.SetWindowExt(100, 50);
    // The x scale would be 400 / 100 = 4 and the y scale 400 / 50 = 8 in size. The larger one is
    // cut to 4, so the y extent becomes 50 * 4 = 200 and keeps its minus sign. The result depends
    // on the window extent being set already, hence the order of the two calls.
    dc.SetViewportExt(400, -400);
    EXPECT_EQ(dc.GetViewportExt(), CSize(400, -200));
    EXPECT_DOUBLE_EQ(dc.ScaleX(), 4.0);
    EXPECT_DOUBLE_EQ(dc.ScaleY(), -4.0);

    // Back to MM_TEXT: 1:1 again.
    dc.SetMapMode(MM_TEXT);
    EXPECT_EQ(dc.GetViewportExt(), CSize(1, 1));
    EXPECT_FALSE(dc.IsYFlipped());
}

TEST(CdcState, ExtremeCoordinatesSaturate) {
    RecordingDC dc;
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1, 1);
    // With a window extent of 1 the scale itself is the largest or the lowest int, and the product
    // is near 2 to the power of 62. Each axis must stop at its own end of the int range; a wrapped
    // result would put a far point back on the screen.
    dc.SetViewportExt(std::numeric_limits<int>::max(), std::numeric_limits<int>::min());
    const CPoint p =
        dc.LPtoDP(CPoint(std::numeric_limits<int>::max(), std::numeric_limits<int>::max()));
    EXPECT_EQ(p, CPoint(std::numeric_limits<int>::max(), std::numeric_limits<int>::min()));
}

// Every point maps as the exact formula says, whatever the mapping: offset
// from the origin times the extent over the other extent, rounded to the
// nearest unit with halves upwards, saturated to the int range. Worked out
// here in 128 bits, for points and extents across the whole int range.
TEST(CdcState, MappingFollowsTheExactFormulaEverywhere) {
    using Wide = __int128;
    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr int kMax = std::numeric_limits<int>::max();
    // Computes floor(num / den + 1/2) + to in whole numbers, as floor((2 * num + den) / (2 *
    // den)). The wide type is needed because v - from takes up to 33 bits and the extent 32 more,
    // which no longer fits 64 bits once doubled. Example with v = -3, from = 0, toExt = 1 and
    // fromExt = 2: n = -4, d = 4, so -1.5 rounds up to -1.
    const auto exact = [](int v, int from, int to, int fromExt, int toExt) {
        Wide num = (Wide(v) - from) * toExt, den = fromExt;
        // Both signs are turned so that the divisor is positive. The rounding below depends on it:
        // with a negative divisor, halves would no longer go upwards.
        if (den < 0) num = -num, den = -den;
        const Wide n = 2 * num + den, d = 2 * den;
        Wide q = n / d;
        // C++ division cuts towards zero, so a negative quotient with a remainder is one too high
        // for a floor. For -2 over 3, n is -1 and d is 6: the division gives 0 and this step makes
        // it -1.
        if (n % d != 0 && n < 0) --q;
        // The target origin is added before the clamp, so just the final sum saturates. A scaled
        // offset outside the int range can still give an ordinary result when the origin brings it
        // back.
        q += to;
        return int(std::clamp<Wide>(q, kMin, kMax));
    };
    // Fixed points round zero, powers of two and both ends of the range. Random ones join them
    // below: 40 from the whole int range and 40 from -2000 to 2000, where real screen coordinates
    // lie.
    const int values[] = {0,      1,     -1,       2,          -2,         3,
                          7,      -7,    100,      -150,       1079,       32767,
                          -32768, 65537, 1 << 24,  -(1 << 24), 1 << 30,    -(1 << 30),
                          kMax,   kMin,  kMax - 1, kMin + 1,   1234567891, -1987654321};
    const int extents[] = {1, -1, 2, -2, 3, -3, 100, -100, 150, 7, -9, 65536, kMax, kMin, kMin + 1};
    std::mt19937 gen(17);
    std::vector<int> points(std::begin(values), std::end(values));
    for (int i = 0; i < 40; ++i) points.push_back(int(gen()));
    for (int i = 0; i < 40; ++i) points.push_back(int(gen() % 4001) - 2000);
    int checked = 0;
    for (const int windowExt : extents)
        for (const int viewportExt : extents)
            for (const int origin : {0, 5, -1079, kMax, kMin}) {
                // The y axis the other way (pointing up).
                const int windowExtY = windowExt == kMin ? kMax : -windowExt;
                RecordingDC dc;
                dc.SetMapMode(MM_ANISOTROPIC);
                // The y extent is the x extent with its sign turned, except for the lowest int,
                // which has no positive counterpart; the largest int takes its place. Thus the two
                // axes are tested with opposite directions at the same time.
                dc.SetWindowExt(windowExt, windowExtY);
                dc.SetViewportExt(viewportExt, viewportExt);
                dc.SetWindowOrg(origin, -origin / 2);
                dc.SetViewportOrg(-origin / 3, origin);
                // The extents as the DC keeps them (none is refused here).
                ASSERT_EQ(dc.GetWindowExt(), CSize(windowExt, windowExtY));
                for (const int x : points) {
                    const int y = points[size_t(checked) % points.size()];
                    const CPoint p(x, y);
                    const CPoint d = dc.LPtoDP(p);
                    const CPoint expected(exact(x, origin, -origin / 3, windowExt, viewportExt),
                                          exact(y, -origin / 2, origin, windowExtY, viewportExt));
                    ASSERT_EQ(d, expected) << windowExt << ' ' << viewportExt << ' ' << origin;
                    // The way back is the same formula with origins and extents swapped. It is
                    // applied to the original point read as a device point, not to d, because
                    // rounding loses information and a round trip need not return to p.
                    const CPoint back(exact(x, -origin / 3, origin, viewportExt, windowExt),
                                      exact(y, origin, -origin / 2, viewportExt, windowExtY));
                    ASSERT_EQ(dc.DPtoLP(p), back)
                        << windowExt << ' ' << viewportExt << ' ' << origin;
                    ++checked;
                }
            }
    // 15 * 15 extents, 5 origins and 104 points make 117000 checks. The bound is there to catch a
    // loop that has quietly become empty after an edit.
    EXPECT_GT(checked, 100000);
}

// A rounded rectangle's outline is its corners' ellipse quarters, n + 1
// points a quarter through the pixel centres: worked out here point by
// point from the angles, for sizes, corners and mappings in an order that
// keeps asking for other point counts.
TEST(CdcState, RoundedRectangleOutlinesFollowTheirCornersEllipses) {
    // Builds the outline a second time, without calling FlattenRoundRect: it works in device
    // pixels and turns each point back to logical units. The comparison is of whole lists, so
    // order, starting point and number of points all have to match, not just the shape.
    const auto reference = [](const CDC& dc, int left, int top, int right, int bottom, int width,
                              int height) {
        std::vector<CPoint> out;
        const auto add = [&](double x, double y) {
            const CPoint p = dc.DPtoLP(CPoint(int(std::lround(x)), int(std::lround(y))));
            // A point equal to the one before it is dropped. Neighbouring angles of a small corner
            // often round to the same pixel, and where the corners fill a whole side, one quarter
            // ends where the next begins.
            if (out.empty() || !(out.back() == p)) out.push_back(p);
        };
        // LPtoDP normalises, so w and h are not negative even under a flipped axis. A rectangle
        // without width or height gives an empty list, which the random sizes below do reach.
        const CRect d = dc.LPtoDP(CRect(left, top, right, bottom));
        const double w = double(d.right) - d.left, h = double(d.bottom) - d.top;
        if (w <= 0 || h <= 0) return out;
        // The last column and row inside the rectangle are one before its right and bottom edge,
        // so the outline runs through the centres of pixels that belong to the figure.
        const double l = d.left, t = d.top, r = d.right - 1.0, b = d.bottom - 1.0;
        // The corner ellipse is scaled to device pixels without its sign and cut to the size of
        // the rectangle, so that oversized corners give a full ellipse instead of crossing each
        // other.
        const double ew = std::min(std::fabs(width * dc.ScaleX()), w);
        const double eh = std::min(std::fabs(height * dc.ScaleY()), h);
        // An ellipse covering ew pixels has its outermost pixel centres ew - 1 apart: a corner of
        // 11 pixels has a radius of 5. A corner of zero would come out negative, hence the lower
        // bound.
        const double rx = std::max(0.0, (ew - 1) / 2), ry = std::max(0.0, (eh - 1) / 2);
        // Below half a pixel a curve cannot be seen, and the figure is a plain rectangle. Its four
        // points start at the top left, while the curved outline starts at the top of the
        // right-hand corner.
        if (rx < 0.5 || ry < 0.5) {
            add(l, t), add(r, t), add(r, b), add(l, b);
            return out;
        }
        // A quarter of a circle with radius r is r * pi / 2 long, so this makes steps of about two
        // pixels. A radius of 10 gives 7.85, rounded up to 8 steps and therefore 9 points. The
        // upper bound of 512 keeps huge corners from making endless lists.
        const int n = int(std::clamp(std::ceil(std::max(rx, ry) * M_PI / 4), 1.0, 512.0));
        // Each row is the centre of a corner's ellipse and the angle its quarter starts at: top
        // right, bottom right, bottom left, top left. With y pointing down, growing angles run
        // clockwise as seen, and -pi/2 points up, so each quarter ends in the direction in which
        // the next starts.
        const double corners[4][3] = {{r - rx, t + ry, -M_PI / 2},
                                      {r - rx, b - ry, 0.0},
                                      {l + rx, b - ry, M_PI / 2},
                                      {l + rx, t + ry, M_PI}};
        for (const auto& c : corners)
            for (int i = 0; i <= n; ++i) {
                const double a = c[2] + (M_PI / 2) * i / n;
                add(c[0] + rx * std::cos(a), c[1] + ry * std::sin(a));
            }
        // The figure is closed by whoever draws it, so a last point equal to the first is left
        // out. The size check keeps a figure of one single point from losing it.
        if (out.size() > 1 && out.front() == out.back()) out.pop_back();
        return out;
    };
    std::mt19937 gen(5);
    int checked = 0;
    for (int round = 0; round < 3; ++round)
        for (const CSize ext : {CSize(1, -1), CSize(3, 2), CSize(2, -5), CSize(1, 1)}) {
            RecordingDC dc;
            dc.SetMapMode(MM_ANISOTROPIC);
            dc.SetWindowExt(2, 2);
            // The factor of 2 matches the window extent set above, so the scale is exactly ext.cx
            // by ext.cy, with the axes flipped or stretched according to the list.
            dc.SetViewportExt(2 * ext.cx, 2 * ext.cy);
            dc.SetViewportOrg(7, 300);
            for (int i = 0; i < 400; ++i) {
                const int left = int(gen() % 200) - 50, top = int(gen() % 200) - 50;
                const int w = int(gen() % 90), h = int(gen() % 90);
                // Sizes start at 0 and corners go up to 119 while sides stop at 89, so empty
                // rectangles, square corners and corners larger than the figure all occur. In one
                // case out of three the corner height is drawn separately, which gives elliptical
                // corners.
                const int corner = int(gen() % 120), cornerH = i % 3 ? corner : int(gen() % 120);
                ASSERT_EQ(dc.FlattenRoundRect(left, top, left + w, top + h, corner, cornerH),
                          reference(dc, left, top, left + w, top + h, corner, cornerH))
                    << left << ' ' << top << ' ' << w << ' ' << h << ' ' << corner;
                ++checked;
            }
        }
    EXPECT_EQ(checked, 4800);
}

TEST(CdcState, ClipIsKeptInDeviceCoordinates) {
    RecordingDC dc;
    dc.SetViewportOrg(100, 100);
    dc.IntersectClipRect(CRect(10, 10, 0, 0));  // normalised
    EXPECT_TRUE(dc.HasClip());
    EXPECT_EQ(dc.GetClipBox(), CRect(100, 100, 110, 110));
    // The logical rectangle becomes 105 to 120 in device units, and of the old clip, 100 to 110,
    // just 105 to 110 is left. Intersecting can narrow a clip but not widen it.
    dc.IntersectClipRect(CRect(5, 5, 20, 20));
    EXPECT_EQ(dc.GetClipBox(), CRect(105, 105, 110, 110));
    dc.SetViewportOrg(0, 0);  // a later mapping change does not move it
    EXPECT_EQ(dc.GetClipBox(), CRect(105, 105, 110, 110));
    dc.IntersectClipRect(CRect(0, 0, 10, 10));  // no overlap: nothing visible
    // A clip that has become empty is not the same as having no clip: the first hides everything,
    // the second nothing. Code that looks at the clip box alone would mix them up, so HasClip has
    // to be asked as well.
    EXPECT_TRUE(dc.HasClip());
    EXPECT_TRUE(dc.GetClipBox().IsRectEmpty());
    const CRect r(1, 2, 3, 4);
    // Unlike IntersectClipRect, this replaces the clip, which is the way out of an empty one. A
    // null pointer removes it altogether.
    dc.SelectClipRect(&r);
    EXPECT_EQ(dc.GetClipBox(), r);
    dc.SelectClipRect(nullptr);
    EXPECT_FALSE(dc.HasClip());
}

TEST(CdcState, SaveAndRestore) {
    RecordingDC dc;
    dc.SetTextColor(kRed);
    // The return value names this saved state, so that RestoreDC can come back to it directly
    // later. The state saved next is reached with -1, which means the latest one.
    const int first = dc.SaveDC();
    dc.SetTextColor(kGreen);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetViewportExt(1, -1);
    dc.SaveDC();
    dc.SetTextColor(kBlue);
    dc.SelectStockObject(NULL_PEN);
    // Brings back all that changed after the second save in one go: green text and the black pen
    // return, and the flipped mapping, set before that save, is kept.
    EXPECT_TRUE(dc.RestoreDC(-1));
    EXPECT_EQ(dc.GetTextColor(), kGreen);
    EXPECT_TRUE(dc.IsYFlipped());
    EXPECT_EQ(dc.GetPen(), CPen::Stock(BLACK_PEN));
    EXPECT_TRUE(dc.RestoreDC(first));
    EXPECT_EQ(dc.GetTextColor(), kRed);
    EXPECT_EQ(dc.GetMapMode(), MM_TEXT);
    // Each restore has used up its saved state, so nothing is left: neither the relative -1 nor
    // the absolute 1 can succeed, and 0 names no state. A failed restore says so with false.
    EXPECT_FALSE(dc.RestoreDC(-1));
    EXPECT_FALSE(dc.RestoreDC(1));
    EXPECT_FALSE(dc.RestoreDC(0));
}

// --- pixels ---

TEST_F(CdcTest, RectangleLeavesOutRightAndBottom) {
    QImage img = Canvas(8, 6);
    PainterDC dc(&img);
    dc.SelectBrush(CBrush::Solid(kRed));
    // The pen covers columns 1 to 5 and rows 1 to 4; column 6 and row 5 stay free. The fill takes
    // what lies inside the one-pixel outline.
    dc.Rectangle(1, 1, 6, 5);
    EXPECT_EQ(Art(img),
              Rows({"........", ".#####..", ".#RRR#..", ".#RRR#..", ".#####..", "........"}));
    // Without a pen the filled figure is one pixel smaller.
    img.fill(Qt::white);
    dc.SelectStockObject(NULL_PEN);
    dc.Rectangle(CRect(6, 5, 1, 1));  // unnormalised
    EXPECT_EQ(Art(img),
              Rows({"........", ".RRRR...", ".RRRR...", ".RRRR...", "........", "........"}));
}

TEST_F(CdcTest, WidePens) {
    QImage img = Canvas(12, 10);
    PainterDC dc(&img);
    dc.SelectBrush(CBrush::Null());
    // The mitred join is what makes the corners of the wide outline square. The outline runs
    // through columns 2 to 9 and rows 2 to 7, and a width of 3 adds one pixel on both sides, so
    // ink reaches from 1 to 10 and from 1 to 8.
    dc.SelectPen(CPen{PS_SOLID | PS_JOIN_MITER, 3, kBlack});
    dc.Rectangle(2, 2, 10, 8);  // centred on the one-pixel outline
    EXPECT_EQ(Art(img), Rows({"............", ".##########.", ".##########.", ".##########.",
                              ".###....###.", ".###....###.", ".##########.", ".##########.",
                              ".##########.", "............"}));
    img.fill(Qt::white);
    dc.SelectPen(CPen{PS_INSIDEFRAME | PS_JOIN_MITER, 2, kBlack});
    dc.Rectangle(2, 2, 10, 8);  // inside the bounding rectangle
    EXPECT_EQ(Art(img), Rows({"............", "............", "..########..", "..########..",
                              "..##....##..", "..##....##..", "..########..", "..########..",
                              "............", "............"}));
    // A wide pen scales with the mapping; the stock pens stay one pixel.
    img.fill(Qt::white);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetViewportExt(2, 2);
    // The width of 2 is in logical units and doubles with the mapping. The flat cap keeps the line
    // from growing at its ends: it covers columns 2 to 9, from 1 * 2 up to but not including 5 *
    // 2.
    dc.SelectPen(CPen{PS_SOLID | PS_ENDCAP_FLAT, 2, kBlack});  // four pixels
    dc.MoveTo(1, 2);
    dc.LineTo(5, 2);
    dc.SelectStockObject(BLACK_PEN);
    dc.MoveTo(1, 4);
    dc.LineTo(5, 4);
    EXPECT_EQ(Art(img), Rows({"............", "............", "..########..", "..########..",
                              "..########..", "..########..", "............", "............",
                              "..########..", "............"}));
}

TEST_F(CdcTest, LineToLeavesOutTheEndPixel) {
    QImage img = Canvas(8, 8);
    PainterDC dc(&img);
    dc.MoveTo(1, 1);
    dc.LineTo(6, 1);
    // The first line stopped before (6, 1), and this one begins there, so the joint is painted
    // exactly once. In an XOR mode a joint painted twice would vanish.
    dc.LineTo(6, 4);
    dc.MoveTo(1, 3);
    dc.LineTo(4, 6);
    // The current position moves to the given end even though the pixel there was not painted; the
    // next LineTo has to start from it.
    EXPECT_EQ(dc.GetCurrentPosition(), CPoint(4, 6));
    dc.MoveTo(7, 7);
    dc.LineTo(7, 7);  // nothing at all
    EXPECT_EQ(Art(img), Rows({"........", ".######.", "......#.", ".#....#.", "..#.....",
                              "...#....", "........", "........"}));
}

TEST_F(CdcTest, PolylineAndPolygon) {
    QImage img = Canvas(8, 7);
    PainterDC dc(&img);
    // The open line leaves out its last pixel, (3, 3), as LineTo does. The polygon below is closed
    // and its outline includes the corner points, so column 7 and row 5 are inked, unlike the
    // right and bottom of a Rectangle.
    dc.Polyline({{0, 0}, {3, 0}, {3, 3}});
    dc.SelectBrush(CBrush::Solid(kRed));
    dc.Polygon({{5, 1}, {7, 1}, {7, 5}, {5, 5}}, false);
    EXPECT_EQ(Art(img), Rows({"####....", "...#.###", "...#.#R#", ".....#R#", ".....#R#",
                              ".....###", "........"}));
}

// Figures whose coordinates reach the ends of the int range draw what lies
// on the 16 x 16 canvas, exactly as smaller figures would, and nothing for
// figures that lie wholly off it.
TEST_F(CdcTest, HugeCoordinatesStayBounded) {
    // Differences between these two values do not fit an int: the line from -big to big is about
    // 4.3 thousand million units long. The cases therefore check that widths, slopes and clipping
    // are not worked out in 32 bits.
    const int big = std::numeric_limits<int>::max();
    const int low = std::numeric_limits<int>::min();
    // The canvas as art, each pixel chosen by its position.
    const auto art = [](const std::function<char(int x, int y)>& pixel) {
        std::string out;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) out += pixel(x, y);
            out += '\n';
        }
        return out;
    };
    const std::string blank = art([](int, int) { return '.'; });
    const std::string red = art([](int, int) { return 'R'; });
    const std::string black = art([](int, int) { return '#'; });
    struct Case {
        const char* name;
        std::function<void(PainterDC&)> paint;
        std::string drawn;
    };
    const Case cases[] = {
        {"line across the canvas",
         [&](PainterDC& dc) {
             dc.MoveTo(-big, 8);
             dc.LineTo(big, 8);
         },
         art([](int, int y) { return y == 8 ? '#' : '.'; })},
        {"diagonal through the canvas",
         [&](PainterDC& dc) {
             dc.MoveTo(-big, -big);
             dc.LineTo(big, big);
         },
         art([](int x, int y) { return x == y ? '#' : '.'; })},
        {"from the lowest int",
         [&](PainterDC& dc) {
             // The end pixel is still left out with a start this far away, so columns 0 to 4 are
             // inked and column 5 is not.
             dc.MoveTo(low, 3);
             dc.LineTo(5, 3);
         },
         art([](int x, int y) { return y == 3 && x < 5 ? '#' : '.'; })},
        // Figures around the canvas fill it; their outline lies far away.
        {"rectangle", [&](PainterDC& dc) { dc.Rectangle(-big, -big, big, big); }, red},
        {"polygon",
         [&](PainterDC& dc) {
             // The nearest edges of this triangle pass about half the int range away from the
             // canvas, so the expected picture is fill alone, with no trace of the outline.
             dc.Polygon({{-big, -big}, {big, 0}, {0, big}}, true);
         },
         red},
        {"ellipse", [&](PainterDC& dc) { dc.Ellipse(-big, -big, big, big); }, red},
        {"rectangle with one corner on the canvas",
         [&](PainterDC& dc) { dc.Rectangle(-big, 4, 8, big); }, art([](int x, int y) {
             // The top edge is row 4 and the right edge column 7, one before the given 8. Left and
             // bottom sides are far outside, so just two sides of the outline show up.
             if (y < 4 || x > 7) return '.';
             return y == 4 || x == 7 ? '#' : 'R';
         })},
        // A wide pen covers the canvas along its whole length.
        {"wide dotted pen",
         [&](PainterDC& dc) {
             // A dotted style that is not geometric is drawn solid once the pen is wider than a
             // pixel, so no gap can fall on the canvas. At 1000 wide the line covers all of it.
             dc.SelectPen(CPen{PS_DOT, 1000, kBlack});
             dc.MoveTo(-big, -big);
             dc.LineTo(big, big);
         },
         black},
        // Wholly off the canvas: nothing at all.
        {"far rectangle", [&](PainterDC& dc) { dc.Rectangle(big - 10, big - 10, big, big); },
         blank},
        {"far ellipse", [&](PainterDC& dc) { dc.Ellipse(low, low, low + 100, low + 100); }, blank},
        {"far line",
         [&](PainterDC& dc) {
             dc.MoveTo(-big, big);
             dc.LineTo(big, big);
         },
         blank},
        {"far polygon",
         [&](PainterDC& dc) {
             dc.Polygon({{-big, -big}, {-big + 5, big}, {-big + 9, 0}}, true);
         },
         blank},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage img = Canvas(16, 16);
        PainterDC dc(&img);
        // The pen keeps its default, solid black and one pixel wide, which is where the '#' in the
        // expected pictures comes from; cases that need another pen select it themselves.
        dc.SelectBrush(CBrush::Solid(kRed));
        c.paint(dc);
        EXPECT_EQ(Art(img), c.drawn);
    }
}

TEST_F(CdcTest, FillRectIgnoresRop2) {
    QImage img = Canvas(6, 4, kBlue);
    PainterDC dc(&img);
    dc.SetROP2(R2_XORPEN);
    // Corners in the wrong order are sorted first, giving columns 1 to 3 and rows 1 and 2. Had the
    // XOR mode taken part, red over blue would give magenta, which Art shows as '?'.
    dc.FillRect(CRect(4, 3, 1, 1), CBrush::Solid(kRed));
    dc.FillRect(CRect(0, 0, 0, 4), CBrush::Solid(kRed));  // empty
    dc.FillRect(CRect(0, 0, 6, 4), CBrush::Null());
    EXPECT_EQ(Art(img), Rows({"BBBBBB", "BRRRBB", "BRRRBB", "BBBBBB"}));
}

TEST_F(CdcTest, DrawingTwiceInXorModesRestoresTheImage) {
    for (int rop : {R2_NOT, R2_XORPEN, R2_NOTXORPEN}) {
        SCOPED_TRACE(rop);
        const QImage original = Noise(40, 30, unsigned(rop));
        QImage img = original;
        PainterDC dc(&img);
        dc.SetROP2(rop);
        // The three modes undo themselves: applying the same colour twice gives the old pixel
        // back. For the whole scene to cancel, each call must touch the same pixels equally often
        // on both rounds, overlaps, hatches and dash gaps included. A dash phase carried over
        // between calls would show up here.
        auto draw = [&] {
            dc.SelectPen(CPen{PS_DASH, 1, kRed});
            dc.SelectBrush(CBrush::Hatch(HS_DIAGCROSS, kGreen));
            dc.Rectangle(2, 2, 30, 20);
            dc.SelectPen(CPen{PS_SOLID, 3, kBlue});
            dc.SelectBrush(CBrush::Solid(RGB(12, 34, 56)));
            dc.Ellipse(5, 5, 38, 28);
            dc.Polygon({{0, 0}, {39, 10}, {10, 29}, {30, 0}}, false);
            dc.MoveTo(0, 29);
            dc.LineTo(39, 0);
            dc.SetPixel(1, 1, kWhite);
        };
        draw();
        // Without this check the test would also pass if the calls drew nothing at all.
        EXPECT_NE(img, original);
        draw();
        EXPECT_EQ(img, original);
    }
}

TEST_F(CdcTest, Rop2FormulasOnEachPixel) {
    // In the red channel the pen is 00001111 and the destination 01011010, so all four pairs of
    // pen and destination bits occur there. That is enough to tell the sixteen operations apart.
    // The operations work on image colours, so for XOR the expected pixel is 0x0FCCF0 ^ 0x5A33A5 =
    // 0x55FF55.
    const uint32_t p = 0x00F0CC0Fu;  // COLORREF bytes: red 0x0F, green 0xCC, blue 0xF0
    const QRgb d = qRgb(0x5A, 0x33, 0xA5);
    const uint32_t P = Rgb(p) & 0xFFFFFF;
    const uint32_t D = d & 0xFFFFFF;
    // The inverting formulas also turn the top byte on, and this mask takes it off again, since
    // just the 24 colour bits are compared.
    const uint32_t M = 0xFFFFFF;
    const std::map<int, uint32_t> expected = {
        {R2_BLACK, 0},
        {R2_NOTMERGEPEN, ~(P | D) & M},
        {R2_MASKNOTPEN, ~P & D & M},
        {R2_NOTCOPYPEN, ~P & M},
        {R2_MASKPENNOT, P & ~D & M},
        {R2_NOT, ~D & M},
        {R2_XORPEN, P ^ D},
        {R2_NOTMASKPEN, ~(P & D) & M},
        {R2_MASKPEN, P & D},
        {R2_NOTXORPEN, ~(P ^ D) & M},
        {R2_NOP, D},
        {R2_MERGENOTPEN, (~P | D) & M},
        {R2_COPYPEN, P},
        {R2_MERGEPENNOT, (P | ~D) & M},
        {R2_MERGEPEN, P | D},
        {R2_WHITE, M},
    };
    for (const auto& [rop, result] : expected) {
        SCOPED_TRACE(rop);
        QImage img(2, 1, QImage::Format_RGB32);
        img.fill(d);
        PainterDC dc(&img);
        dc.SetROP2(rop);
        dc.SetPixel(0, 0, p);
        EXPECT_EQ(img.pixel(0, 0) & M, result);
        EXPECT_EQ(img.pixel(1, 0), d | 0xFF000000u);  // only the one pixel
        // The static function is given colours in image order, P and not p. It is checked beside
        // the painted pixel so that a mistake in the formula can be told from one in the painting.
        EXPECT_EQ(PainterDC::ApplyRop2(rop, P, D), result);
    }
}

TEST_F(CdcTest, XorOnTransparentImageKeepsAlpha) {
    QImage img(4, 4, QImage::Format_ARGB32);
    // The colour under an alpha of 0 is kept by this format but would be lost on a detour through
    // premultiplied pixels. The comparison of whole images below thus checks alpha and hidden
    // colour together.
    img.fill(qRgba(10, 20, 30, 0));
    const QImage original = img;
    PainterDC dc(&img);
    dc.SetROP2(R2_XORPEN);
    dc.SelectBrush(CBrush::Solid(kWhite));
    dc.Rectangle(0, 0, 4, 4);
    EXPECT_NE(img, original);
    dc.Rectangle(0, 0, 4, 4);
    EXPECT_EQ(img, original);
}

TEST_F(CdcTest, HatchShapes) {
    QImage img = Canvas(16, 8);
    PainterDC dc(&img);
    // The two fills lie side by side, each one 8-pixel tile. The cross has its lines in the first
    // row and column of the tile; HS_FDIAGONAL sets the pixels where column and row of the tile
    // are equal.
    dc.FillRect(CRect(0, 0, 8, 8), CBrush::Hatch(HS_CROSS, kBlack));
    dc.FillRect(CRect(8, 0, 16, 8), CBrush::Hatch(HS_FDIAGONAL, kBlack));
    EXPECT_EQ(Art(img), Rows({"#########.......", "#........#......", "#.........#.....",
                              "#..........#....", "#...........#...", "#............#..",
                              "#.............#.", "#..............#"}));
    img.fill(Qt::white);
    // HS_BDIAGONAL sets pixels whose column and row add up to a multiple of 8: (0, 0), then (7,
    // 1), (6, 2) and so on. HS_DIAGCROSS is both diagonals together, so they share a single pixel
    // in rows 0 and 4.
    dc.FillRect(CRect(0, 0, 8, 8), CBrush::Hatch(HS_BDIAGONAL, kBlack));
    dc.FillRect(CRect(8, 0, 16, 8), CBrush::Hatch(HS_DIAGCROSS, kBlack));
    EXPECT_EQ(Art(img), Rows({"#.......#.......", ".......#.#.....#", "......#...#...#.",
                              ".....#.....#.#..", "....#.......#...", "...#.......#.#..",
                              "..#.......#...#.", ".#.......#.....#"}));
}

TEST_F(CdcTest, HatchBrushAlignsToDeviceOriginAndHonoursBkMode) {
    for (int hatch = HS_HORIZONTAL; hatch <= HS_DIAGCROSS; ++hatch) {
        for (int mode : {OPAQUE, TRANSPARENT}) {
            SCOPED_TRACE(testing::Message() << "hatch " << hatch << " mode " << mode);
            QImage img = Canvas(24, 20, kGreen);
            PainterDC dc(&img);
            dc.SetBkMode(mode);
            dc.SetBkColor(kWhite);
            // Neither 3 nor 5 is a multiple of the 8-pixel tile, so a pattern wrongly tied to the
            // logical origin would be shifted and fail.
            dc.SetViewportOrg(3, 5);  // the pattern follows the device, not the logical origin
            dc.SelectStockObject(NULL_PEN);
            dc.SelectBrush(CBrush::Hatch(hatch, kBlue));
            dc.Rectangle(0, 0, 18, 14);  // device 3..19 x 5..17
            for (int y = 0; y < img.height(); ++y) {
                for (int x = 0; x < img.width(); ++x) {
                    QRgb want = Rgb(kGreen);
                    // Logical 18 by 14 ends at device column 21 and row 19. One pixel goes because
                    // right and bottom are left out and one more because there is no pen, so the
                    // last filled ones are column 19 and row 17.
                    if (x >= 3 && x < 20 && y >= 5 && y < 18)
                        want = PainterDC::HatchBit(hatch, x, y)
                                   ? Rgb(kBlue)
                                   : (mode == OPAQUE ? Rgb(kWhite) : Rgb(kGreen));
                    // ASSERT leaves the test at the first wrong pixel; otherwise one shifted
                    // pattern could print up to 480 failures.
                    ASSERT_EQ(img.pixel(x, y), want) << x << "," << y;
                }
            }
        }
    }
}

TEST_F(CdcTest, PatternBrushUsesTextAndBackgroundColours) {
    // One byte is one row, with its highest bit on the left: 0x80 sets column 0, and column 8 as
    // well because the tile repeats every 8 pixels. A set bit takes the text colour, here red, and
    // a clear bit the background colour.
    const uint8_t rows[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0xFF};
    QImage img = Canvas(10, 8, kGreen);
    PainterDC dc(&img);
    dc.SetTextColor(kRed);
    dc.SetBkColor(kBlue);
    dc.SetBkMode(TRANSPARENT);  // does not apply to pattern brushes
    dc.FillRect(CRect(0, 0, 10, 8), CBrush::Pattern(rows));
    EXPECT_EQ(Art(img), Rows({"RBBBBBBBRB", "BRBBBBBBBR", "BBRBBBBBBB", "BBBRBBBBBB", "BBBBRBBBBB",
                              "BBBBBRBBBB", "BBBBBBRBBB", "RRRRRRRRRR"}));
    // From a monochrome bitmap: its 0 bits show the text colour.
    EXPECT_EQ(CBrush::PatternFromBitmap(rows).pattern[0], 0x7F);
    // The bits are turned over on the way in, so 0xFF becomes 0x00 and, above, 0x80 becomes 0x7F.
    // This fits the rule of pattern brushes, where a set bit shows the text colour.
    EXPECT_EQ(CBrush::PatternFromBitmap(rows).pattern[7], 0x00);
}

TEST_F(CdcTest, DashedPens) {
    // The green canvas keeps two things apart that would look alike on white: gaps filled with the
    // background colour and gaps left alone.
    QImage img = Canvas(24, 6, kGreen);
    PainterDC dc(&img);
    dc.SelectPen(CPen{PS_DOT, 1, kBlack});
    dc.SetBkColor(kWhite);
    dc.MoveTo(0, 0);
    dc.LineTo(24, 0);
    dc.SetBkMode(TRANSPARENT);
    dc.MoveTo(0, 1);
    dc.LineTo(24, 1);
    dc.SelectPen(CPen{PS_DASH, 1, kBlack});
    dc.MoveTo(0, 2);
    dc.LineTo(24, 2);
    dc.SelectPen(CPen{PS_DASH, 2, kBlack});  // not geometric: solid when wider
    dc.MoveTo(0, 4);
    dc.LineTo(23, 4);
    const std::string art = Art(img);
    // 25 is the 24 pixels plus the line break. Dots are 3 pixels on and 3 off; a dash is 18 on and
    // 6 off, so exactly one dash and one gap fit the width.
    EXPECT_EQ(art.substr(0, 25 * 3), Rows({"###...###...###...###...", "###GGG###GGG###GGG###GGG",
                                           "##################GGGGGG"}));
    // Column 20 lies in the gap that a one-pixel dash leaves from 18 to 23. It is black here,
    // which shows that the pen 2 wide is drawn solid.
    EXPECT_EQ(img.pixel(20, 4), Rgb(kBlack));
    // The lengths alternate between on and off, starting with on. For a solid pen the list is
    // empty, so callers have to treat an empty list as no gaps.
    EXPECT_EQ(PainterDC::CosmeticDashes(PS_DASHDOT), (std::vector<int>{9, 6, 3, 6}));
    EXPECT_TRUE(PainterDC::CosmeticDashes(PS_SOLID).empty());
}

TEST_F(CdcTest, PaletteColoursInDrawing) {
    QImage img = Canvas(4, 1);
    PainterDC dc(&img);
    auto palette = std::make_shared<CPalette>();
    palette->colors = {kRed, kBlue};
    dc.SelectPalette(palette);
    dc.SetPixel(0, 0, PALETTEINDEX(1));
    dc.SetPixel(1, 0, PALETTEINDEX(0));
    // Index 2 is one past the two colours. The pixel is painted all the same, in black, instead of
    // being skipped.
    dc.SetPixel(2, 0, PALETTEINDEX(2));  // outside the palette
    dc.SelectPen(CPen{PS_SOLID, 1, PALETTEINDEX(1)});
    dc.MoveTo(3, 0);
    dc.LineTo(4, 0);
    EXPECT_EQ(Art(img), "BR#B\n");
}

TEST_F(CdcTest, YUpMappingKeepsImagesUpright) {
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Rgb(kBlue));
    for (int x = 0; x < 4; ++x) picture.setPixel(x, 0, Rgb(kRed));  // top row red

    QImage img = Canvas(8, 8);
    PainterDC dc(&img);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1, 1);
    dc.SetViewportOrg(0, 8);
    dc.SetViewportExt(1, -1);
    // With the y axis up and the origin at row 8, logical 5 is device row 3 and logical 1 is row
    // 7, so the picture covers rows 3 to 6. Its red first row must come out on top: the rectangle
    // is mirrored, the picture is not.
    dc.DrawImage(CRect(2, 1, 6, 5), picture);  // logical bottom 1, top 5
    EXPECT_EQ(Art(img), Rows({"........", "........", "........", "..RRRR..", "..BBBB..",
                              "..BBBB..", "..BBBB..", "........"}));
    // Figures follow GDI's rules in device space after mapping.
    img.fill(Qt::white);
    dc.SelectStockObject(NULL_BRUSH);
    // Right and bottom are left out after the mapping: device rows 5 up to 8 without the 8. Done
    // in logical units, the figure would lose its top row instead and sit one pixel lower.
    dc.Rectangle(0, 0, 3, 3);  // device rows 5..7
    EXPECT_EQ(Art(img), Rows({"........", "........", "........", "........", "........",
                              "###.....", "#.#.....", "###....."}));
}

TEST_F(CdcTest, YUpMappingKeepsTextUpright) {
    LOGFONT font;
    font.lfHeight = -20;
    font.lfWeight = FW_BOLD;
    font.SetFaceName(QStringLiteral("DejaVu Sans"));

    QImage plain = Canvas(60, 40);
    {
        PainterDC dc(&plain);
        dc.SelectFont(font);
        dc.TextOut(5, 8, QStringLiteral("T"));
    }
    const QRect ink = Ink(plain);
    // The row comparison below needs a real rectangle, so the test stops here if no glyph was
    // drawn.
    ASSERT_FALSE(ink.isEmpty());
    // A "T": the top rows carry the bar, wider than the stem below.
    auto rowInk = [&](int y) {
        int n = 0;
        for (int x = 0; x < plain.width(); ++x)
            n += (plain.pixel(x, y) | 0xFF000000u) != Rgb(kWhite);
        return n;
    };
    EXPECT_GT(rowInk(ink.top()), 2 * rowInk(ink.bottom()));

    // The same text through a y-up mapping that puts it at the same device point.
    QImage flipped = Canvas(60, 40);
    {
        PainterDC dc(&flipped);
        dc.SetMapMode(MM_ANISOTROPIC);
        dc.SetWindowExt(1, 1);
        dc.SetViewportOrg(0, 40);
        dc.SetViewportExt(1, -1);
        dc.SelectFont(font);
        // 40 - 32 = 8, so both texts start at the same device point and the two images can be
        // compared whole. This check separates a mapping mistake from a text mistake.
        EXPECT_EQ(dc.LPtoDP(CPoint(5, 32)), CPoint(5, 8));
        dc.TextOut(5, 32, QStringLiteral("T"));
    }
    EXPECT_EQ(flipped, plain);
}

TEST_F(CdcTest, TextBackgroundAlignmentAndEscapement) {
    LOGFONT font;
    font.lfHeight = -16;
    font.SetFaceName(QStringLiteral("DejaVu Sans"));

    QImage img = Canvas(80, 80);
    PainterDC dc(&img);
    dc.SelectFont(font);
    dc.SetBkColor(kBlue);
    // The background is opaque by default, so the filled cell tells where the text begins,
    // whatever shape the glyphs have.
    dc.TextOut(10, 10, QStringLiteral("Ab"));  // opaque: the cell is filled from the top-left point
    const QRect cell = Ink(img);
    EXPECT_EQ(cell.topLeft(), QPoint(10, 10));
    EXPECT_EQ(img.pixel(10, 10), Rgb(kBlue));

    img.fill(Qt::white);
    dc.SetBkMode(TRANSPARENT);
    // The point is now the lower right corner of the cell, so all ink has to lie left of it and
    // above it. The background is transparent here, so the box is that of the glyphs alone.
    dc.SetTextAlign(TA_RIGHT | TA_BOTTOM);
    dc.TextOut(70, 70, QStringLiteral("Ab"));
    QRect box = Ink(img);
    EXPECT_LE(box.right(), 70);
    EXPECT_LE(box.bottom(), 70);
    EXPECT_GT(box.left(), 40);

    // Escapement 90 degrees: the text runs upwards from the point, with the
    // y axis up as well.
    img.fill(Qt::white);
    dc.SetTextAlign(TA_LEFT | TA_TOP);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetViewportOrg(0, 80);
    dc.SetViewportExt(1, -1);
    // Escapements count tenths of a degree. The direction is meant as seen on the screen, so the
    // text must run upwards although the y axis of the mapping points up as well.
    font.lfEscapement = 900;
    dc.SelectFont(font);
    dc.TextOut(40, 10, QStringLiteral("HHHH"));  // device (40, 70)
    box = Ink(img);
    ASSERT_FALSE(box.isEmpty());
    // Four letters in a row are wider than high, so a box higher than wide proves the turn. The
    // two checks after it prove that the text rises from its point and does not hang below it.
    EXPECT_GT(box.height(), box.width());
    EXPECT_LE(box.bottom(), 70);
    EXPECT_GE(box.left(), 40);
}

TEST_F(CdcTest, FontHeightsFollowTheMapping) {
    QImage img = Canvas(4, 4);
    PainterDC dc(&img);
    LOGFONT font;
    // A negative height is the size of the characters themselves in logical units and becomes the
    // pixel size directly: 10 at 1:1, and 30 once the mapping scales by 300 / 100. The minus sign
    // of the y extent must not reach the font.
    font.lfHeight = -10;
    font.lfItalic = 1;
    font.lfUnderline = 1;
    font.lfWeight = FW_BOLD;
    dc.SelectFont(font);
    EXPECT_EQ(dc.DeviceFont().pixelSize(), 10);
    EXPECT_TRUE(dc.DeviceFont().italic());
    EXPECT_TRUE(dc.DeviceFont().underline());
    EXPECT_EQ(dc.DeviceFont().weight(), QFont::Bold);
    dc.SetMapMode(MM_ISOTROPIC);
    dc.SetWindowExt(100, 100);
    dc.SetViewportExt(300, -300);
    EXPECT_EQ(dc.DeviceFont().pixelSize(), 30);
    // A positive height is the cell height: the character height is smaller.
    font.lfHeight = 10;
    dc.SelectFont(font);
    // The cell of 30 pixels includes room beyond the character height, and how much depends on the
    // installed font, so just a range can be checked.
    EXPECT_LT(dc.DeviceFont().pixelSize(), 30);
    EXPECT_GT(dc.DeviceFont().pixelSize(), 15);
}

TEST_F(CdcTest, ClippingLimitsEveryKindOfDrawing) {
    QImage img = Canvas(10, 6);
    PainterDC dc(&img);
    dc.SetViewportOrg(1, 0);
    dc.IntersectClipRect(CRect(1, 1, 6, 5));  // device 2..6 x 1..4
    dc.SelectBrush(CBrush::Solid(kRed));
    // The outline of this rectangle lies outside the clip on all sides, so the picture shows fill
    // alone. A clip that cut the figure's size instead of its pixels would draw a black frame
    // inside.
    dc.Rectangle(-5, -5, 20, 20);
    EXPECT_EQ(Art(img), Rows({"..........", "..RRRRR...", "..RRRRR...", "..RRRRR...", "..RRRRR...",
                              ".........."}));
    img.fill(Qt::white);
    dc.FillRect(CRect(-1, -1, 20, 20), CBrush::Solid(kBlue));
    dc.SetPixel(0, 0, kBlack);  // outside: ignored
    QImage picture(20, 20, QImage::Format_RGB32);
    picture.fill(Rgb(kGreen));
    // Logical 4 is device column 5, so of the 20-pixel picture just columns 5 and 6 fall inside
    // the clip.
    dc.DrawImage(CRect(4, 0, 20, 20), picture);
    dc.SetROP2(R2_NOT);
    dc.MoveTo(-1, 4);
    dc.LineTo(20, 4);
    EXPECT_EQ(Art(img), Rows({"..........", "..BBBGG...", "..BBBGG...", "..BBBGG...",
                              "..?????...",  // inverted blue and green
                              ".........."}));
    // Nothing at all through an empty clip.
    const QImage before = img;
    // The new rectangle does not meet the old clip, and the result is an empty clip, not a missing
    // one. Each kind of call after it must leave the image alone, text included.
    dc.IntersectClipRect(CRect(50, 50, 60, 60));
    dc.SetROP2(R2_COPYPEN);
    dc.FillRect(CRect(0, 0, 10, 6), CBrush::Solid(kBlack));
    dc.Rectangle(0, 0, 10, 6);
    dc.TextOut(0, 0, QStringLiteral("x"));
    EXPECT_EQ(img, before);
}

TEST_F(CdcTest, GridPixelsInvertedByXorWithWhite) {
    const QImage original = Noise(16, 16, 7);
    QImage img = original;
    PainterDC dc(&img);
    dc.SetROP2(R2_XORPEN);
    // Each of the 16 grid points is set twice, and XOR with white twice gives the old colour. The
    // single call afterwards shows that one pass really inverts, and that the neighbouring pixel
    // is not touched.
    for (int pass = 0; pass < 2; ++pass)
        for (int y = 0; y < 16; y += 4)
            for (int x = 0; x < 16; x += 4) dc.SetPixel(x, y, kWhite);
    EXPECT_EQ(img, original);
    dc.SetPixel(4, 4, kWhite);
    EXPECT_EQ(img.pixel(4, 4) & 0xFFFFFF, ~original.pixel(4, 4) & 0xFFFFFF);
    EXPECT_EQ(img.pixel(5, 4), original.pixel(5, 4));
}

TEST_F(CdcTest, OtherPaintDevicesDraw) {
    // A paint device reached through QPainter, without the image path.
    QImage target = Canvas(8, 8);
    {
        QPainter painter(&target);
        PainterDC dc(&painter);
        ASSERT_TRUE(dc.IsValid());
        dc.SelectBrush(CBrush::Solid(kRed));
        dc.Rectangle(1, 1, 6, 6);
        // R2_NOP leaves the destination as it is, so this blue rectangle over the whole picture
        // must not show. Through a QPainter there is no access to single pixels, so the mode has
        // to be handled before painting.
        dc.SetROP2(R2_NOP);
        dc.SelectBrush(CBrush::Solid(kBlue));
        dc.Rectangle(0, 0, 8, 8);
    }
    EXPECT_EQ(target.pixel(3, 3), Rgb(kRed));
    EXPECT_EQ(target.pixel(0, 0), Rgb(kWhite));
    // Raster operations through Qt's composition modes.
    const QImage before = target;
    {
        QPainter painter(&target);
        PainterDC dc(&painter);
        dc.SetROP2(R2_XORPEN);
        dc.SelectBrush(CBrush::Solid(kGreen));
        dc.Rectangle(0, 0, 7, 5);
        // The mask keeps the alpha bits out of the XOR: red and green give opaque yellow. The
        // pixel is read while the painter is still active, in between the two rectangles that
        // cancel each other.
        EXPECT_EQ(target.pixel(3, 3), Rgb(kRed) ^ (Rgb(kGreen) & 0xFFFFFF));
        dc.Rectangle(0, 0, 7, 5);
    }
    EXPECT_EQ(target, before);
    // The cast picks the constructor for images; a bare nullptr would fit the one taking a
    // QPainter as well.
    PainterDC none(static_cast<QImage*>(nullptr));
    EXPECT_FALSE(none.IsValid());
    none.Rectangle(0, 0, 5, 5);                     // harmless
    QImage indexed(4, 4, QImage::Format_Indexed8);  // holds indexes, not colours
    indexed.setColorCount(1);
    indexed.fill(0);
    PainterDC onIndexed(&indexed);
    EXPECT_FALSE(onIndexed.IsValid());
    onIndexed.SetPixel(1, 1, kRed);
    // A DC that is not valid ignores drawing calls, so the stored index is still 0. Callers may
    // draw without asking IsValid first.
    EXPECT_EQ(indexed.pixelIndex(1, 1), 0);
}

TEST_F(CdcTest, PieRunsCounterClockwiseAsSeen) {
    QImage img = Canvas(11, 11);
    PainterDC dc(&img);
    dc.SelectStockObject(NULL_PEN);
    // Without a pen the checks see the filled sector alone. The ellipse is centred on (5, 5), and
    // the far points (100, 5) and (5, -100) only give directions: to the right and straight up.
    // Counter-clockwise from the one to the other is the upper right quarter.
    dc.SelectBrush(CBrush::Solid(kRed));
    // From the radius to the right to the one pointing up on the device.
    dc.Pie(0, 0, 11, 11, 100, 5, 5, -100);
    EXPECT_EQ(img.pixel(8, 2), Rgb(kRed));
    EXPECT_EQ(img.pixel(2, 2), Rgb(kWhite));
    EXPECT_EQ(img.pixel(8, 8), Rgb(kWhite));
    EXPECT_EQ(img.pixel(2, 8), Rgb(kWhite));
    // The other way round: the three other quarters.
    img.fill(Qt::white);
    // The same two directions in the other order give the rest of the ellipse, so a swapped pair
    // is not sorted or refused.
    dc.Pie(0, 0, 11, 11, 5, -100, 100, 5);
    EXPECT_EQ(img.pixel(8, 2), Rgb(kWhite));
    EXPECT_EQ(img.pixel(2, 2), Rgb(kRed));
    EXPECT_EQ(img.pixel(8, 8), Rgb(kRed));
    EXPECT_EQ(img.pixel(2, 8), Rgb(kRed));
    // Equal directions: the whole ellipse, outlined by the pen.
    img.fill(Qt::white);
    dc.SelectPen(CPen{PS_SOLID, 1, kBlue});
    // Start and end being the same could also mean an empty sector; here it has to mean the full
    // turn. The pixels at the left and lower ends show that the pen follows the ellipse.
    dc.Pie(0, 0, 11, 11, 100, 5, 100, 5);
    EXPECT_EQ(img.pixel(2, 2), Rgb(kRed));
    EXPECT_EQ(img.pixel(8, 8), Rgb(kRed));
    EXPECT_EQ(img.pixel(0, 5), Rgb(kBlue));
    EXPECT_EQ(img.pixel(5, 10), Rgb(kBlue));
    EXPECT_EQ(img.pixel(0, 0), Rgb(kWhite));
    // Empty rectangles draw nothing.
    img.fill(Qt::white);
    // The width is 3 - 3 = 0. Finding the directions would have no ellipse to work on, so the call
    // has to stop before that.
    dc.Pie(3, 3, 3, 9, 100, 5, 5, -100);
    EXPECT_EQ(Ink(img), QRect());
}

// --- recording ---

TEST(RecordingDc, RecordsCallsWithResolvedState) {
    RecordingDC dc;
    auto palette = std::make_shared<CPalette>();
    palette->colors = {kRed, kGreen};
    dc.SelectPalette(palette);
    dc.SelectPen(CPen{PS_DASH, 1, PALETTEINDEX(0)});
    dc.SelectBrush(CBrush::Solid(PALETTEINDEX(1)));
    dc.SetROP2(R2_NOT);
    dc.Rectangle(0, 0, 10, 10);
    dc.SetROP2(R2_COPYPEN);
    dc.MoveTo(1, 2);
    dc.LineTo(3, 4);
    dc.SetBkMode(TRANSPARENT);
    // Index 9 is outside the palette of two, so the hatch must be recorded in black. Recording
    // resolved colours keeps the list readable on its own, even if the palette is changed later.
    dc.SelectBrush(CBrush::Hatch(HS_CROSS, PALETTEINDEX(9)));
    dc.Polygon({{0, 0}, {5, 0}, {0, 5}}, true);
    dc.SetPixel(7, 8, PALETTEINDEX(1));
    LOGFONT font;
    font.lfHeight = -13;
    font.lfWeight = FW_NORMAL;
    font.SetFaceName(QStringLiteral("Arial"));
    dc.SelectFont(font);
    dc.SetTextColor(PALETTEINDEX(1));
    dc.TextOut(5, 6, QStringLiteral("a \"b\""));
    dc.IntersectClipRect(CRect(0, 0, 4, 4));
    dc.DrawImage(CRect(0, 0, 2, 2), QImage(3, 5, QImage::Format_RGB32));
    dc.FillRect(CRect(1, 1, 2, 2), CBrush::Stock(BLACK_BRUSH));
    dc.Pie(0, 0, 8, 6, 9, 3, 4, -1);

    // Eight is the number of drawing calls above. MoveTo, the selections and the clip add no entry
    // of their own; they show up in the state stored with the calls that follow.
    ASSERT_EQ(dc.Calls().size(), 8u);
    const DrawCall& rect = dc.Calls()[0];
    EXPECT_EQ(rect.op, QStringLiteral("Rectangle"));
    EXPECT_EQ(rect.rect, CRect(0, 0, 10, 10));
    EXPECT_EQ(rect.pen, (CPen{PS_DASH, 1, kRed}));
    EXPECT_EQ(rect.brush, CBrush::Solid(kGreen));
    EXPECT_EQ(rect.rop2, R2_NOT);
    // A line is stored with both its ends, so the entry makes sense without looking for the MoveTo
    // before it.
    EXPECT_EQ(dc.Calls()[1].points, (std::vector<CPoint>{{1, 2}, {3, 4}}));
    EXPECT_EQ(dc.Calls()[4].font, font);
    EXPECT_EQ(dc.Calls()[4].textColor, kGreen);

    // An entry lists just the state that matters for its call: no pen for an image, no background
    // for a solid brush, and a clip only after one was set. rop=6 is R2_NOT and rop=13 is
    // R2_COPYPEN. Entries are joined by line breaks, without one at the end. Changing this text
    // changes every expected dump that is compared with it.
    EXPECT_EQ(dc.Dump().toStdString(),
              "Rectangle(0,0,10,10) pen=PS_DASH/1/#FF0000 brush=Solid/#00FF00 rop=6\n"
              "LineTo(1,2 3,4) pen=PS_DASH/1/#FF0000 rop=13\n"
              "Polygon(0,0 5,0 0,5 winding) pen=PS_DASH/1/#FF0000 brush=Hatch/4/#000000 "
              "bk=#FFFFFF/TRANSPARENT rop=13\n"
              "SetPixel(7,8) color=#00FF00 rop=13\n"
              "TextOut(5,6,\"a \\\"b\\\"\") font=\"Arial\"/-13/400/esc0 text=#00FF00 "
              "bk=#FFFFFF/TRANSPARENT align=0\n"
              "DrawImage(0,0,2,2) image=3x5 clip=0,0,4,4\n"
              "FillRect(1,1,2,2) brush=Solid/#000000 clip=0,0,4,4\n"
              "Pie(0,0,8,6 9,3 4,-1) pen=PS_DASH/1/#FF0000 brush=Hatch/4/#000000 "
              "bk=#FFFFFF/TRANSPARENT rop=13 clip=0,0,4,4");
}

// --- region fills and system colours ---

TEST_F(CdcTest, PolygonRegionFillIgnoresPenBrushAndRop2) {
    QImage img = Canvas(8, 6, kBlue);
    PainterDC dc(&img);
    // The pen, the brush and the mode are all chosen so that any of them would show at once: a
    // black border, a green grid, or magenta instead of red.
    const CPen pen{PS_SOLID, 3, kBlack};
    const CBrush brush = CBrush::Hatch(HS_CROSS, kGreen);
    dc.SelectPen(pen);
    dc.SelectBrush(brush);
    dc.SetROP2(R2_XORPEN);
    // Right and bottom edges left out, as FillRect fills.
    dc.FillPolygonRgn({{1, 1}, {6, 1}, {6, 5}, {1, 5}}, false, CBrush::Solid(kRed));
    EXPECT_EQ(Art(img),
              Rows({"BBBBBBBB", "BRRRRRBB", "BRRRRRBB", "BRRRRRBB", "BRRRRRBB", "BBBBBBBB"}));
    // The call gets its brush as an argument, so whatever it sets up for itself has to be put
    // back. Code drawing after it counts on its own pen, brush and mode.
    EXPECT_EQ(dc.GetPen(), pen);
    EXPECT_EQ(dc.GetBrush(), brush);
    EXPECT_EQ(dc.GetROP2(), R2_XORPEN);
    // Too few points or a null brush fill nothing.
    img.fill(Rgb(kBlue));
    // Two points enclose no area. The null brush is tried with a proper triangle, so that case is
    // about the brush and not the points.
    dc.FillPolygonRgn({{0, 0}, {8, 6}}, false, CBrush::Solid(kRed));
    dc.FillPolygonRgn({{0, 0}, {8, 0}, {8, 6}}, false, CBrush::Null());
    EXPECT_EQ(Ink(img, kBlue), QRect());
}

TEST_F(CdcTest, AdjoiningPolygonRegionsShareNoPixel) {
    // The two bands of a bevel round (0, 0)-(12, 8), two pixels wide, meet
    // along the diagonals: together they cover the ring once, without a gap.
    QImage img = Canvas(12, 8);
    PainterDC dc(&img);
    // The fill ignores this mode, and the checks below rely on that: over white, XOR would turn
    // red into cyan and blue into yellow, and neither would be accepted.
    dc.SetROP2(R2_XORPEN);
    dc.FillPolygonRgn({{0, 0}, {0, 8}, {12, 8}, {10, 6}, {2, 6}, {2, 2}}, false,
                      CBrush::Solid(kRed));
    dc.FillPolygonRgn({{0, 0}, {12, 0}, {12, 8}, {10, 6}, {10, 2}, {2, 2}}, false,
                      CBrush::Solid(kBlue));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x) {
            // The ring is the two outermost columns and rows on each side, leaving columns 2 to 9
            // and rows 2 to 5 white. On the diagonals either colour will do; the two checks after
            // the loop fix the sides that must have one certain colour.
            const bool ring = x < 2 || x >= 10 || y < 2 || y >= 6;
            const QRgb c = img.pixel(x, y) | 0xFF000000u;
            if (ring)
                EXPECT_TRUE(c == Rgb(kRed) || c == Rgb(kBlue)) << x << ',' << y;
            else
                EXPECT_EQ(c, Rgb(kWhite)) << x << ',' << y;
        }
    EXPECT_EQ(img.pixel(0, 4) | 0xFF000000u, Rgb(kRed));    // left side
    EXPECT_EQ(img.pixel(11, 4) | 0xFF000000u, Rgb(kBlue));  // right side
}

TEST(RecordingDc, RecordsPolygonRegionFills) {
    RecordingDC dc;
    auto palette = std::make_shared<CPalette>();
    palette->colors = {kRed, kGreen};
    dc.SelectPalette(palette);
    // The selected null brush would fill nothing, so the colours in the dump can come only from
    // the brush passed in. It is still selected at the end.
    dc.SelectStockObject(NULL_BRUSH);
    dc.FillPolygonRgn({{0, 0}, {5, 0}, {0, 5}}, false, CBrush::Solid(PALETTEINDEX(1)));
    dc.FillPolygonRgn({{1, 1}, {2, 2}, {3, 1}}, true, CBrush::Solid(kBlue));
    EXPECT_EQ(dc.Dump().toStdString(),
              "FillRgn(0,0 5,0 0,5 alternate) brush=Solid/#00FF00\n"
              "FillRgn(1,1 2,2 3,1 winding) brush=Solid/#0000FF");
    EXPECT_EQ(dc.GetBrush(), CBrush::Null());
}

TEST(SystemColors, StandardButtonColours) {
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(240, 240, 240));
    EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), RGB(160, 160, 160));
    EXPECT_EQ(GetSysColor(COLOR_BTNHIGHLIGHT), RGB(255, 255, 255));
    EXPECT_EQ(GetSysColor(COLOR_BTNTEXT), RGB(0, 0, 0));
    // An index outside the table gives 0, which is also the value of black, the colour of the
    // button text. The result alone does not tell whether the index was known.
    EXPECT_EQ(GetSysColor(-1), 0u);
    EXPECT_EQ(GetSysColor(1000), 0u);
}

}  // namespace

// A plain copy is drawn straight on 32-bit targets and through the scratch
// image elsewhere: both must set the same pixels, for every kind of figure,
// pen and brush, with a clip and with figures reaching past the image.
TEST(CdcCopyPaths, DirectAndCombinedCopiesSetTheSamePixels) {
    struct Case {
        const char* what;
        CPen pen;
        CBrush brush;
        int bkMode;
    };
    const Case cases[] = {
        {"thin solid", CPen{PS_SOLID, 1, RGB(200, 0, 0)}, CBrush::Solid(RGB(0, 90, 200)), OPAQUE},
        {"thin solid, hatched", CPen{PS_SOLID, 1, RGB(200, 0, 0)},
         CBrush::Hatch(HS_CROSS, RGB(0, 90, 200)), TRANSPARENT},
        {"thin dashed, opaque gaps", CPen{PS_DASHDOT, 1, RGB(0, 0, 0)}, CBrush::Null(), OPAQUE},
        {"thin dotted, clear gaps", CPen{PS_DOT, 1, RGB(10, 120, 10)}, CBrush::Null(), TRANSPARENT},
        {"wide mitred", CPen{PS_SOLID | PS_JOIN_MITER, 4, RGB(0, 0, 255)},
         CBrush::Hatch(HS_DIAGCROSS, RGB(255, 0, 255)), TRANSPARENT},
        {"wide flat dashes", CPen{PS_GEOMETRIC | PS_DASH | PS_ENDCAP_FLAT, 3, RGB(90, 90, 0)},
         CBrush::Hatch(HS_HORIZONTAL, RGB(0, 200, 200)), OPAQUE},
        {"inside frame", CPen{PS_INSIDEFRAME, 5, RGB(30, 60, 90)}, CBrush::Solid(RGB(250, 200, 0)),
         OPAQUE},
        {"no pen", CPen{PS_NULL, 1, 0}, CBrush::Solid(RGB(120, 0, 120)), OPAQUE},
    };
    // Paints one fixed scene, so that the two targets differ in nothing but their format. Both
    // images start from the same fill, and state is set before the first figure because each call
    // uses what is selected at that time.
    const auto draw = [](QImage& img, const Case& c, bool clip) {
        img.fill(qRgb(240, 240, 230));
        PainterDC dc(&img);
        dc.SetBkMode(c.bkMode);
        dc.SetBkColor(RGB(255, 255, 0));
        dc.SelectPen(c.pen);
        dc.SelectBrush(c.brush);
        if (clip) {
            // The clip cuts through most of the figures and covers columns 7 to 49 and rows 5 to
            // 32. The last pixel of the scene, at (59, 39), lies in the corner of the canvas and
            // outside this clip.
            const CRect r(7, 5, 50, 33);
            dc.SelectClipRect(&r);
        }
        dc.MoveTo(-20, 3);
        dc.LineTo(70, 29);
        dc.MoveTo(30, -5);
        dc.LineTo(2, 45);
        dc.Polyline({{3, 3}, {40, 8}, {12, 30}, {55, 38}});
        dc.Polygon({{20, 2}, {58, 20}, {4, 36}, {30, 10}}, false);
        dc.Polygon({{20, 2}, {58, 20}, {4, 36}, {30, 10}}, true);
        dc.Rectangle(5, 6, 33, 25);
        dc.Rectangle(44, 30, 80, 60);
        dc.Ellipse(10, 4, 52, 37);
        dc.Ellipse(-10, -8, 14, 11);
        dc.Pie(8, 8, 48, 36, 48, 10, 8, 30);
        dc.SetPixel(25, 20, RGB(1, 2, 3));
        dc.SetPixel(59, 39, RGB(4, 5, 6));
    };
    for (const Case& c : cases) {
        for (const bool clip : {false, true}) {
            QImage direct(60, 40, QImage::Format_RGB32);
            // With 24 bits a pixel this target cannot be treated as rows of 32-bit values, so the
            // copy has to take the other path. No channel loses precision, and the image converts
            // back exactly.
            QImage combined(60, 40, QImage::Format_RGB888);
            draw(direct, c, clip);
            draw(combined, c, clip);
            const QImage expected = combined.convertToFormat(QImage::Format_RGB32);
            int differing = 0;
            // Wrong pixels are counted instead of reported one by one, so a failing case gives one
            // message, and the number hints at whether an edge or a whole area is off.
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 60; ++x)
                    differing += (direct.pixel(x, y) | 0xFF000000u) != expected.pixel(x, y);
            EXPECT_EQ(differing, 0) << c.what << (clip ? ", clipped" : "");
        }
    }
}

// Ellipses drawn from the pixels kept from their first drawing set exactly
// the pixels QPainter sets, for every pen, fill, size (odd and even),
// mapping (the y axis up, zoomed, mirrored), target format and place: well
// inside, touching the edges, cut by them or by a clip (QPainter's own
// then). Each is drawn twice: the second draw takes the kept pixels.
TEST_F(CdcTest, KeptEllipsesSetQPaintersPixels) {
    struct Pen {
        const char* what;
        CPen pen;
        int bkMode;
    };
    const Pen pens[] = {
        {"no pen", CPen{PS_NULL, 1, 0}, OPAQUE},
        {"thin", CPen{PS_SOLID, 1, RGB(200, 0, 0)}, OPAQUE},
        {"thin dotted, opaque gaps", CPen{PS_DOT, 1, RGB(0, 0, 0)}, OPAQUE},
        {"thin dotted, clear gaps", CPen{PS_DOT, 1, RGB(0, 0, 0)}, TRANSPARENT},
        {"thin dash-dot, clear gaps", CPen{PS_DASHDOT, 1, RGB(10, 120, 10)}, TRANSPARENT},
        {"2 wide", CPen{PS_SOLID, 2, RGB(0, 0, 255)}, TRANSPARENT},
        {"3 wide", CPen{PS_SOLID, 3, RGB(90, 90, 0)}, OPAQUE},
        {"3 wide, square, mitred, dashed",
         CPen{PS_GEOMETRIC | PS_DASH | PS_ENDCAP_SQUARE | PS_JOIN_MITER, 3, RGB(90, 90, 0)},
         OPAQUE},
        {"3 wide, square, mitred", CPen{PS_ENDCAP_SQUARE | PS_JOIN_MITER, 3, RGB(90, 90, 0)},
         OPAQUE},
        {"3 wide, flat, mitred, dashed",
         CPen{PS_GEOMETRIC | PS_DASH | PS_ENDCAP_FLAT | PS_JOIN_MITER, 3, RGB(90, 90, 0)}, OPAQUE},
        {"3 wide, square, dashed",
         CPen{PS_GEOMETRIC | PS_DASH | PS_ENDCAP_SQUARE, 3, RGB(90, 90, 0)}, OPAQUE},
        {"3 wide, dotted", CPen{PS_GEOMETRIC | PS_DOT, 3, RGB(90, 90, 0)}, OPAQUE},
        {"3 wide, dotted, not geometric: solid", CPen{PS_DOT, 3, RGB(90, 90, 0)}, OPAQUE},
        {"5 wide, flat, bevelled", CPen{PS_ENDCAP_FLAT | PS_JOIN_BEVEL, 5, RGB(0, 140, 140)},
         TRANSPARENT},
        {"4 wide", CPen{PS_SOLID, 4, RGB(30, 60, 90)}, OPAQUE},
        {"inside frame 4", CPen{PS_INSIDEFRAME, 4, RGB(30, 60, 90)}, OPAQUE},
        {"inside frame 9", CPen{PS_INSIDEFRAME, 9, RGB(130, 60, 190)}, TRANSPARENT},
    };
    const uint8_t rows[8] = {0x81, 0x42, 0x24, 0x18, 0xF0, 0x0F, 0xAA, 0x55};
    // One brush of each kind. Hatch 9 is beyond HS_DIAGCROSS, the last known hatch, so a number
    // without a pattern of its own is covered too and must come out the same on both ways.
    const CBrush brushes[] = {CBrush::Null(),
                              CBrush::Solid(RGB(250, 200, 0)),
                              CBrush::Hatch(HS_DIAGCROSS, RGB(255, 0, 255)),
                              CBrush::Hatch(HS_HORIZONTAL, RGB(0, 200, 200)),
                              CBrush::Hatch(9, RGB(40, 40, 40)),
                              CBrush::Pattern(rows)};
    const CSize sizes[] = {{1, 1},   {2, 2},   {3, 3},   {4, 7},   {5, 5},    {6, 9},    {8, 8},
                           {11, 10}, {16, 17}, {33, 32}, {64, 65}, {101, 40}, {257, 180}};
    const QImage::Format formats[] = {QImage::Format_RGB32, QImage::Format_ARGB32,
                                      QImage::Format_ARGB32_Premultiplied};
    // The figure in device pixels, and how the DC maps logical ones.
    const auto draw = [&](QImage& img, const Pen& pen, const CBrush& brush, const QRect& device,
                          int mapping, bool clip) {
        const int kW = img.width(), kH = img.height();
        PainterDC dc(&img);
        if (mapping > 0) {
            dc.SetMapMode(MM_ANISOTROPIC);
            // Mapping 2 makes two logical units three device pixels wide and leaves the height
            // 1:1, so circles become ellipses. All mappings other than 0 turn the y axis up, and 3
            // mirrors x as well.
            dc.SetWindowExt(mapping == 2 ? 2 : 1, 1);
            dc.SetViewportExt(mapping == 2 ? 3 : mapping == 3 ? -1 : 1, -1);
            dc.SetViewportOrg(mapping == 3 ? kW - 1 : 0, kH - 1);
        }
        dc.SetBkMode(pen.bkMode);
        dc.SetBkColor(RGB(255, 255, 0));
        dc.SetTextColor(RGB(0, 90, 0));
        dc.SelectPen(pen.pen);
        dc.SelectBrush(brush);
        if (clip) {
            // The clip starts at the middle column of the figure and runs to the lower right, so
            // it always goes through the ellipse. The corners are converted from device pixels and
            // may come out in reverse order, hence Normalized().
            const CPoint from = dc.DPtoLP(CPoint(device.center().x(), 0));
            const CPoint to = dc.DPtoLP(CPoint(kW, kH));
            const CRect middle = CRect(from.x, from.y, to.x, to.y).Normalized();
            dc.SelectClipRect(&middle);
        }
        // The place is chosen in device pixels and turned back to logical units, because that is
        // what Ellipse takes. QRect::right() is the last column inside, so 1 is added to get the
        // edge. Rounding under mapping 2 may change the size slightly, but it does so alike for
        // the three images that are compared.
        const CPoint a = dc.DPtoLP(CPoint(device.left(), device.top()));
        const CPoint b = dc.DPtoLP(CPoint(device.right() + 1, device.bottom() + 1));
        dc.Ellipse(a.x, a.y, b.x, b.y);
    };
    int i = 0, kept = 0;
    for (const Pen& pen : pens)
        for (const CBrush& brush : brushes)
            for (const CSize size : sizes) {
                ++i;
                // Place, mapping and edge are read off the counter like digits, so they change
                // from one figure to the next without multiplying the number of runs. For i = 37
                // the place is 1, the mapping 9 % 4 = 1 and the edge 2. The combination repeats
                // after 4 * 4 * 9 = 144 figures.
                const int mapping = (i / 4) % 4;  // 0 MM_TEXT, 1 y up, 2 zoomed, 3 mirrored
                const int place = i % 4;          // inside, at the edges, cut, clipped
                const int edge = (i / 16) % 9;    // distance from the right and bottom edges
                // A canvas a little larger than the figure.
                const int kW = size.cx + 30, kH = size.cy + 24;
                const QSize s(size.cx, size.cy);
                QRect device(QPoint((kW - s.width()) / 2, (kH - s.height()) / 2), s);
                if (mapping == 2) device = QRect(device.topLeft() / 3 * 2, s);
                if (place == 1)
                    device.moveBottomRight(QPoint(kW - 1 - edge, kH - 1 - edge));
                else if (place == 2)
                    device.moveTopLeft(QPoint(-s.width() / 3, -s.height() / 4));
                SCOPED_TRACE(std::string(pen.what) + ", brush " + std::to_string(int(brush.kind)) +
                             ", size " + std::to_string(size.cx) + "x" + std::to_string(size.cy) +
                             ", mapping " + std::to_string(mapping) + ", place " +
                             std::to_string(place) + ", edge " + std::to_string(edge));
                // A noisy background shows errors that a plain one would hide, such as a pixel
                // written back with its old value or a gap filled with a neighbouring colour. The
                // seed is the counter, so each figure gets its own.
                QImage expected = Noise(kW, kH, unsigned(i));
                expected = expected.convertToFormat(formats[i % 3]);
                QImage first = expected, second = expected;
                // With keeping off this drawing is the reference. The two after it run with
                // keeping on: the first has to paint correctly while it stores the pixels, the
                // second when it takes them. The setting is static, so it affects each DC in the
                // process, not just the next one.
                PainterDC::SetKeptEllipses(false);
                draw(expected, pen, brush, device, mapping, place == 3);
                PainterDC::SetKeptEllipses(true);
                draw(first, pen, brush, device, mapping, place == 3);
                draw(second, pen, brush, device, mapping, place == 3);
                ASSERT_EQ(first, expected);
                ASSERT_EQ(second, expected);
                // Counts the figures placed inside or at the edges, which can be served from kept
                // pixels. It does not measure actual reuse. With 17 pens, 6 brushes and 13 sizes
                // it reaches 663, so the bound below fails if much of the list is lost.
                kept += place < 2;
            }
    EXPECT_GT(kept, 300);

    // Generations of a few kilobytes: ellipses come back from the older one
    // and go when two newer ones have filled.
    PainterDC::SetKeptEllipses(true, 4096);
    // Each round draws 20 ellipses from 1 x 59 to 58 x 2. Their pixels together do not fit the
    // 4096 given, so entries are dropped while the loop runs. The later rounds ask again for sizes
    // that have gone, which must then be drawn afresh and correctly.
    for (int round = 0; round < 3; ++round)
        for (int n = 1; n < 60; n += 3) {
            SCOPED_TRACE(n);
            QImage expected = Canvas(80, 80), actual = Canvas(80, 80);
            PainterDC::SetKeptEllipses(false, 4096);
            draw(expected, pens[1], brushes[1], QRect(5, 7, n, 60 - n), 0, false);
            PainterDC::SetKeptEllipses(true, 4096);
            draw(actual, pens[1], brushes[1], QRect(5, 7, n, 60 - n), 0, false);
            ASSERT_EQ(actual, expected);
            // Ellipses drawn a few before, some still in the newer
            // generation, some in the older.
            for (const int back : {3, 6, 9}) {
                // Goes back one, two and three steps of the loop. The lower bound of 1 serves the
                // start of a round: for n = 4 all three give a width of 1 and a height of 59.
                const QRect earlier(5, 7, std::max(1, n - back), 60 - std::max(1, n - back));
                QImage again = Canvas(80, 80), plain = Canvas(80, 80);
                draw(again, pens[1], brushes[1], earlier, 0, false);
                // Keeping is off just for this one reference picture and is on again right after
                // it, so that the next ellipse is drawn from a store that has seen the ones
                // before.
                PainterDC::SetKeptEllipses(false, 4096);
                draw(plain, pens[1], brushes[1], earlier, 0, false);
                PainterDC::SetKeptEllipses(true, 4096);
                ASSERT_EQ(again, plain) << back;
            }
        }
    // Goes back to the default size. The setting outlives this test, and tests after it in the
    // same process would otherwise run with the tiny store.
    PainterDC::SetKeptEllipses(true);
}

// --- the changed pixels a DC reports, its painter and its text clip ---

// Every pixel a call changes lies in what it logged as damage, whatever the
// figure, pen, mapping, clip or text alignment: a view that copies only the
// damage to the window must not leave a changed pixel behind.
TEST_F(CdcTest, DamageCoversEveryChangedPixel) {
    LOGFONT font;
    font.lfHeight = -14;
    font.SetFaceName(QStringLiteral("DejaVu Sans"));
    LOGFONT italic = font;
    italic.lfItalic = 1;
    LOGFONT turned = font;
    // 45 degrees is the hard case for text damage: the box round the turned text is much larger
    // than width by height of the line.
    turned.lfEscapement = 450;
    QImage picture = Noise(12, 9, 3);
    struct Case {
        const char* what;
        std::function<void(PainterDC&)> draw;
    };
    const std::vector<Case> cases = {
        {"thin line", [](PainterDC& dc) { dc.MoveTo(3, 4), dc.LineTo(70, 55); }},
        {"wide line", [](PainterDC& dc) {
             dc.SelectPen(CPen{PS_SOLID, 7, kRed});
             dc.MoveTo(10, 50), dc.LineTo(60, 12);
         }},
        {"dashed polyline", [](PainterDC& dc) {
             dc.SelectPen(CPen{PS_DASH, 1, kBlue});
             dc.Polyline({{2, 2}, {77, 30}, {5, 58}});
         }},
        {"rectangle", [](PainterDC& dc) { dc.Rectangle(8, 9, 40, 33); }},
        {"rectangle, wide pen", [](PainterDC& dc) {
             dc.SelectPen(CPen{PS_SOLID, 5, kGreen});
             dc.Rectangle(20, 15, 60, 45);
         }},
        {"ellipse", [](PainterDC& dc) { dc.Ellipse(5, 5, 75, 55); }},
        {"pie", [](PainterDC& dc) { dc.Pie(10, 10, 70, 50, 70, 12, 10, 48); }},
        {"polygon", [](PainterDC& dc) { dc.Polygon({{40, 2}, {78, 40}, {3, 58}}, true); }},
        {"xor rectangle", [](PainterDC& dc) {
             dc.SetROP2(R2_XORPEN);
             dc.SelectPen(CPen{PS_SOLID, 3, kRed});
             dc.Rectangle(12, 12, 50, 40);
         }},
        {"fill", [](PainterDC& dc) { dc.FillRect(CRect(30, 20, 52, 41), CBrush::Solid(kBlue)); }},
        {"pixel", [](PainterDC& dc) { dc.SetPixel(33, 27, kRed); }},
        {"image", [&](PainterDC& dc) { dc.DrawImage(CRect(50, 40, 77, 58), picture); }},
        {"turned image", [&](PainterDC& dc) {
             // The three corners are where the picture's upper left, upper right and lower left
             // go; the fourth follows from them. The result is slanted, so its damage has to
             // enclose all four.
             const CPoint corners[3] = {{40, 5}, {70, 25}, {25, 30}};
             dc.PlgBlt(corners, picture);
         }},
        {"text", [&](PainterDC& dc) { dc.SelectFont(font), dc.TextOut(6, 20, "Level 42.5 m"); }},
        {"opaque text", [&](PainterDC& dc) {
             dc.SelectFont(font), dc.SetBkMode(OPAQUE), dc.SetBkColor(kBlue);
             dc.TextOut(6, 20, "Wg");
         }},
        {"centred text", [&](PainterDC& dc) {
             dc.SelectFont(font), dc.SetTextAlign(TA_CENTER | TA_BASELINE);
             dc.TextOut(40, 30, "Centre");
         }},
        {"right-aligned italic", [&](PainterDC& dc) {
             dc.SelectFont(italic), dc.SetTextAlign(TA_RIGHT | TA_BOTTOM);
             dc.TextOut(78, 38, "Tail fff");
         }},
        {"turned text", [&](PainterDC& dc) { dc.SelectFont(turned), dc.TextOut(10, 50, "Rising"); }},
        {"non-ASCII text", [&](PainterDC& dc) {
             dc.SelectFont(font), dc.TextOut(4, 22, QStringLiteral("Давление 試験"));
         }},
        {"text in a rectangle", [&](PainterDC& dc) {
             dc.SelectFont(font);
             dc.DrawText(QStringLiteral("Pump 7 running"), CRect(5, 10, 45, 40), DT_RIGHT);
         }},
    };
    for (const Case& c : cases) {
        for (const bool yUp : {false, true}) {
            for (const bool clip : {false, true}) {
                QImage img = Canvas(80, 60);
                const QImage before = img;
                std::vector<QRect> damage;
                {
                    PainterDC dc(&img);
                    if (yUp) {
                        // As a screen view maps: y up, whole pixels.
                        dc.SetMapMode(MM_ANISOTROPIC);
                        dc.SetWindowExt(1, 1);
                        dc.SetViewportOrg(0, 59);
                        dc.SetViewportExt(1, -1);
                    }
                    // Both variants are 50 wide and 38 high. With the axis up, row y is 59 - y, so
                    // logical 50 to 12 becomes device rows 9 up to 47; that is why the expected
                    // area below starts at 9 there and at 10 otherwise.
                    if (clip) dc.IntersectClipRect(yUp ? CRect(15, 50, 65, 12) : CRect(15, 10, 65, 48));
                    // The log is attached after the mapping and the clip are set, so it holds what
                    // the drawing itself reports. The DC writes into this vector, which therefore
                    // has to live longer than the DC.
                    dc.SetDamageLog(&damage);
                    c.draw(dc);
                }
                // A call may report several rectangles, and a pixel is fine if it lies in any of
                // them. One box round them all would be too kind: it would also cover changed
                // pixels lying between them that nobody reported.
                QRegion covered;
                for (const QRect& r : damage) covered += r;
                int changed = 0, uncovered = 0;
                for (int y = 0; y < img.height(); ++y)
                    for (int x = 0; x < img.width(); ++x)
                        if (img.pixel(x, y) != before.pixel(x, y)) {
                            ++changed;
                            uncovered += !covered.contains(QPoint(x, y));
                        }
                const std::string what = std::string(c.what) + (yUp ? ", y up" : "") +
                                         (clip ? ", clipped" : "");
                // A case that draws nothing would satisfy the damage check without testing it, so
                // each has to change at least one pixel, also with the clip.
                EXPECT_GT(changed, 0) << what;
                EXPECT_EQ(uncovered, 0) << what;
                // Within the image, and within the clip when there is one.
                const QRect area = clip ? QRect(15, yUp ? 9 : 10, 50, 38) : img.rect();
                // The opposite demand to the one above: damage may be larger than the change, but
                // it must not reach past the image or the clip, since the rectangles are used to
                // copy pixels.
                for (const QRect& r : damage) EXPECT_TRUE(area.contains(r)) << what;
            }
        }
    }
}

// A text is drawn without the clip where it lies well inside it; where it
// reaches past it, what is outside stays untouched, whatever its characters.
TEST_F(CdcTest, TextReachingPastItsRectangleIsCut) {
    LOGFONT font;
    font.lfHeight = -16;
    font.SetFaceName(QStringLiteral("DejaVu Sans"));
    struct Case {
        const char* what;
        QString text;
        uint32_t format;
        bool italic;
        bool opaque = false;
    };
    const Case cases[] = {
        {"opaque", QStringLiteral("Pump 12"), 0, false, true},
        {"opaque, short", QStringLiteral("Pu"), 0, false, true},
        {"short", QStringLiteral("ok"), 0, false},
        // Around the width of the rectangle, a character at a time.
        {"Pum", QStringLiteral("Pum"), 0, false},
        {"Pump", QStringLiteral("Pump"), 0, false},
        {"Pump 1", QStringLiteral("Pump 1"), 0, false},
        {"Pump 12", QStringLiteral("Pump 12"), 0, false},
        {"Pump 123", QStringLiteral("Pump 123"), DT_RIGHT, false},
        {"long", QStringLiteral("A pressure far too long"), 0, false},
        {"long, right", QStringLiteral("A pressure far too long"), DT_RIGHT, false},
        {"long, centred", QStringLiteral("A pressure far too long"), DT_CENTER, false},
        {"wide glyphs", QStringLiteral("WWWWWWWW"), 0, false},
        {"Cyrillic", QStringLiteral("Давление насоса"), 0, false},
        {"italic", QStringLiteral("fffffffff"), 0, true},
    };
    // Tall enough for the text's lines: only its width decides.
    const CRect box(20, 10, 60, 40);
    // The same area as the box above, as column, row, width and height: columns 20 to 59 and rows
    // 10 to 39. No mapping is set, so logical units are pixels.
    const QRect inside(20, 10, 40, 30);
    for (const Case& c : cases) {
        QImage img = Canvas(100, 50);
        {
            PainterDC dc(&img);
            LOGFONT f = font;
            f.lfItalic = c.italic ? 1 : 0;
            dc.SelectFont(f);
            // In the opaque cases the background counts as ink too, so a filled cell reaching past
            // the rectangle is caught as well as a glyph.
            dc.SetBkMode(c.opaque ? OPAQUE : TRANSPARENT);
            dc.SetBkColor(kBlue);
            dc.DrawText(c.text, box, c.format);
        }
        int outside = 0, ink = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if ((img.pixel(x, y) | 0xFF000000u) != Rgb(kWhite)) {
                    ++ink;
                    // Any colour other than white counts, so the faint edge pixels of smoothed
                    // glyphs are included. Those are the first to slip out when the decision to
                    // draw without a clip is too generous.
                    outside += !inside.contains(x, y);
                }
        EXPECT_GT(ink, 0) << c.what;
        EXPECT_EQ(outside, 0) << c.what;
    }
}

// Two DCs on one image, one drawing while the other is still alive: both
// land, as with one painter per call, and the image is free once they go.
TEST_F(CdcTest, DCsOnOneImageTakeTurns) {
    QImage img = Canvas(6, 3);
    {
        // Qt allows one active painter per image, so a DC that held on to its own would lock the
        // other one out. The calls change between the two DCs while both live, and each call must
        // reach the image, also the last one after the second DC has gone.
        PainterDC first(&img);
        first.FillRect(CRect(0, 0, 2, 3), CBrush::Solid(kRed));
        {
            PainterDC second(&img);
            second.FillRect(CRect(2, 0, 4, 3), CBrush::Solid(kGreen));
            first.FillRect(CRect(4, 0, 5, 3), CBrush::Solid(kBlue));
            second.SetPixel(5, 1, kBlack);
        }
        first.SetPixel(5, 0, kBlack);
    }
    EXPECT_EQ(Art(img), Rows({"RRGGB#", "RRGGB#", "RRGGB."}));
    // A painter can become active on the image only if neither DC has left one behind.
    QPainter p(&img);
    EXPECT_TRUE(p.isActive());
}

// Texts drawn into an image again are drawn from a layout the DC keeps:
// the pixels must be drawText's, whatever the font, the text and the place
// (centred texts start between pixels), the first time as the third.
TEST_F(CdcTest, TextsDrawnIntoAnImageAreDrawTextsPixels) {
    struct Font {
        const char* face;
        int height, weight = FW_NORMAL, width = 0;
        bool italic = false;
        uint8_t quality = 0;
    };
    // The list covers what can make two fonts differ for the kept layout: face, size, weight,
    // slant, stretched width, quality and a positive height. An empty and an unknown face name are
    // there too; whatever font Qt picks for them must be the same on both ways.
    const Font fonts[] = {{"DejaVu Sans", -11},
                          {"DejaVu Sans", -13, FW_BOLD},
                          {"DejaVu Serif", -17, FW_NORMAL, 0, true},
                          {"DejaVu Sans Mono", -9},
                          {"DejaVu Sans", 20},
                          {"DejaVu Sans", -15, FW_NORMAL, 12},
                          {"DejaVu Sans", -12, FW_NORMAL, 0, false, 3},
                          {"", -14},
                          {"NoSuchFaceAnywhere", -16}};
    const QString texts[] = {QStringLiteral("0.0"), QStringLiteral("42.7 kPa"),
                             QStringLiteral("Hello, World!"), QStringLiteral("  "),
                             QStringLiteral("~`!@#$%^&*()_+{}|:\"<>?")};
    const int aligns[] = {TA_LEFT | TA_TOP, TA_CENTER | TA_BASELINE, TA_RIGHT | TA_BOTTOM};
    for (const Font& f : fonts) {
        LOGFONT font;
        font.lfHeight = f.height;
        font.lfWeight = f.weight;
        font.lfWidth = f.width;
        font.lfItalic = f.italic;
        font.lfQuality = f.quality;
        font.SetFaceName(QString::fromLatin1(f.face));
        for (const QString& text : texts)
            for (const int align : aligns)
                for (int pass = 0; pass < 3; ++pass) {
                    SCOPED_TRACE(testing::Message()
                                 << f.face << ' ' << f.height << " \"" << text.toStdString()
                                 << "\" align " << align << " pass " << pass);
                    QImage drawn = Canvas(240, 60);
                    QFont device;
                    {
                        PainterDC dc(&drawn);
                        dc.SelectFont(font);
                        dc.SetTextColor(kBlue);
                        dc.SetBkMode(TRANSPARENT);
                        dc.SetTextAlign(align);
                        dc.TextOut(120, 30, text);
                        // The reference has to use the very font the DC derived from the LOGFONT.
                        // Building a second one here would test the font conversion and not the
                        // drawing of the text.
                        device = dc.DeviceFont();
                    }
                    QImage expected = Canvas(240, 60);
                    {
                        QPainter p(&expected);
                        p.setFont(device);
                        // The metrics are taken for the target image, so the advance and the
                        // ascent fit the resolution the text is drawn at. They are fractional,
                        // which is what puts centred texts between pixels.
                        const QFontMetricsF fm(p.font(), &expected);
                        const double advance = fm.horizontalAdvance(text);
                        // TA_CENTER contains the bit of TA_RIGHT, so it is compared in full and
                        // asked first; testing a single bit would treat centred text as
                        // right-aligned. TA_BASELINE and TA_BOTTOM below are related in the same
                        // way.
                        const double left = (align & TA_CENTER) == TA_CENTER ? -advance / 2
                                            : (align & TA_RIGHT)             ? -advance
                                                                             : 0;
                        // drawText places the baseline, so the point has to be moved to it: down
                        // by the ascent when it marks the top of the text, up by the descent when
                        // it marks the bottom.
                        const double baseline = (align & TA_BASELINE) == TA_BASELINE ? 0
                                                : (align & TA_BOTTOM)                ? -fm.descent()
                                                                                     : fm.ascent();
                        p.translate(120, 30);
                        p.setPen(QColor(Rgb(kBlue)));
                        p.drawText(QPointF(left, baseline), text);
                    }
                    // Compared in each of the three passes, so the drawing that may set a layout
                    // up and those that may reuse it are held to the same pixels. For the text
                    // made of spaces both images must stay blank.
                    EXPECT_EQ(drawn, expected);
                }
    }
}
