#include "platform/core/rect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Readable values in failure messages (found by argument lookup).
static std::ostream& operator<<(std::ostream& os, const CRect& r) {
    return os << '(' << r.left << ',' << r.top << ',' << r.right << ',' << r.bottom << ')';
}
static void PrintTo(const CRect& r, std::ostream* os) {
    *os << r;
}
static void PrintTo(const CPoint& p, std::ostream* os) {
    *os << '(' << p.x << ',' << p.y << ')';
}
static void PrintTo(const CSize& s, std::ostream* os) {
    *os << '(' << s.cx << ',' << s.cy << ')';
}

namespace {

TEST(Rect, NormalizeRect) {
    struct Case {
        CRect in, out;
    };
    const Case cases[] = {
        {{0, 0, 10, 20}, {0, 0, 10, 20}},   {{10, 0, 0, 20}, {0, 0, 10, 20}},
        {{0, 20, 10, 0}, {0, 0, 10, 20}},   {{10, 20, 0, 0}, {0, 0, 10, 20}},
        {{-5, 3, -5, -3}, {-5, -3, -5, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in);
        CRect r = c.in;
        r.NormalizeRect();
        EXPECT_EQ(r, c.out);
        EXPECT_EQ(c.in.Normalized(), c.out);
    }
}

TEST(Rect, InflateDeflateOffset) {
    CRect r(10, 20, 30, 40);
    r.InflateRect(2, 3);
    EXPECT_EQ(r, CRect(8, 17, 32, 43));
    r.InflateRect(1, 2, 3, 4);
    EXPECT_EQ(r, CRect(7, 15, 35, 47));
    r.DeflateRect(7, 15);
    EXPECT_EQ(r, CRect(14, 30, 28, 32));
    r.DeflateRect(10, 10);  // turns inside out: kept as is, GDI does not normalise
    EXPECT_EQ(r, CRect(24, 40, 18, 22));
    EXPECT_TRUE(r.IsRectEmpty());
    r.OffsetRect(-24, -40);
    EXPECT_EQ(r, CRect(0, 0, -6, -18));
}

TEST(Rect, IntersectRect) {
    struct Case {
        CRect a, b, out;
        bool nonEmpty;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 15, 15}, {5, 5, 10, 10}, true},
        {{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}, true},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 0, 0}, false},  // touching edges share nothing
        {{0, 0, 10, 10}, {20, 20, 30, 30}, {0, 0, 0, 0}, false},
        {{0, 0, 10, 10}, {3, 3, 3, 8}, {0, 0, 0, 0}, false},    // empty operand
        {{10, 10, 0, 0}, {0, 0, 10, 10}, {0, 0, 0, 0}, false},  // inside-out operand
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " & " << c.b);
        CRect r(99, 99, 100, 100);
        EXPECT_EQ(r.IntersectRect(c.a, c.b), c.nonEmpty);
        EXPECT_EQ(r, c.out);
        CRect s;
        EXPECT_EQ(s.IntersectRect(c.b, c.a), c.nonEmpty);
        EXPECT_EQ(s, c.out);
    }
    // The result may be one of the operands.
    CRect a(0, 0, 10, 10);
    EXPECT_TRUE(a.IntersectRect(a, CRect(5, -5, 15, 5)));
    EXPECT_EQ(a, CRect(5, 0, 10, 5));
}

TEST(Rect, UnionRect) {
    struct Case {
        CRect a, b, out;
        bool nonEmpty;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 15, 15}, {0, 0, 15, 15}, true},
        {{0, 0, 10, 10}, {20, 30, 40, 50}, {0, 0, 40, 50}, true},
        {{0, 0, 0, 0}, {20, 30, 40, 50}, {20, 30, 40, 50}, true},    // empty operand takes no part
        {{-100, -100, -100, 50}, {1, 2, 3, 4}, {1, 2, 3, 4}, true},  // zero width is empty
        {{1, 2, 3, 4}, {50, 50, 40, 60}, {1, 2, 3, 4}, true},        // inside-out is empty
        {{5, 5, 5, 5}, {7, 7, 1, 1}, {0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " | " << c.b);
        CRect r(99, 99, 100, 100);
        EXPECT_EQ(r.UnionRect(c.a, c.b), c.nonEmpty);
        EXPECT_EQ(r, c.out);
        EXPECT_EQ(r.UnionRect(c.b, c.a), c.nonEmpty);
        EXPECT_EQ(r, c.out);
    }
}

TEST(Rect, PtInRectIsEndExclusive) {
    const CRect r(10, 20, 30, 40);
    struct Case {
        POINT p;
        bool in;
    };
    const Case cases[] = {
        {{10, 20}, true}, {{29, 39}, true},  {{30, 20}, false}, {{10, 40}, false},
        {{9, 25}, false}, {{15, 19}, false}, {{30, 40}, false}, {{20, 30}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << ',' << c.p.y);
        EXPECT_EQ(r.PtInRect(c.p), c.in);
    }
    EXPECT_FALSE(CRect(30, 40, 10, 20).PtInRect(POINT{20, 30}));  // inside-out holds nothing
}

TEST(Rect, IsRectEmptyAndSizes) {
    struct Case {
        CRect r;
        bool empty;
    };
    const Case cases[] = {
        {{0, 0, 1, 1}, false}, {{0, 0, 0, 1}, true},      {{0, 0, 1, 0}, true},
        {{5, 5, 4, 9}, true},  {{-3, -3, -2, -2}, false}, {{0, 0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r);
        EXPECT_EQ(c.r.IsRectEmpty(), c.empty);
    }
    const CRect r(10, 20, 4, 50);
    EXPECT_EQ(r.Width(), -6);
    EXPECT_EQ(r.Height(), 30);
    EXPECT_EQ(r.Size(), CSize(-6, 30));
    EXPECT_EQ(r.TopLeft(), CPoint(10, 20));
    EXPECT_EQ(r.BottomRight(), CPoint(4, 50));
    EXPECT_EQ(r.CenterPoint(), CPoint(7, 35));
    EXPECT_TRUE(CRect().IsRectNull());
    EXPECT_FALSE(CRect(0, 0, 0, 1).IsRectNull());
}

}  // namespace

// ----- saturation at the ends of the int range -----

namespace {

constexpr int32_t kMin = kSatMin;
constexpr int32_t kMax = kSatMax;

TEST(Saturate, IntegerHelpers) {
    struct Case {
        const char* what;
        int32_t got, expected;
    };
    const Case cases[] = {
        {"add", SatAdd(2, 3), 5},
        {"add over", SatAdd(kMax, 1), kMax},
        {"add under", SatAdd(kMin, -3), kMin},
        {"add ends", SatAdd(kMin, kMax), -1},
        {"sub", SatSub(2, 3), -1},
        {"sub over", SatSub(kMax, -1), kMax},
        {"sub under", SatSub(kMin, 1), kMin},
        {"sub ends", SatSub(kMax, kMin), kMax},
        {"neg", SatNeg(5), -5},
        {"neg max", SatNeg(kMax), kMin + 1},
        {"neg min", SatNeg(kMin), kMax},
        {"mul", SatMul(-4, 5), -20},
        {"mul over", SatMul(kMax, 2), kMax},
        {"mul under", SatMul(kMin, 2), kMin},
        {"mul min by -1", SatMul(kMin, -1), kMax},
        {"mid", SatMid(3, 8), 5},
        {"mid ends", SatMid(kMin, kMax), 0},
        {"mid max", SatMid(kMax, kMax), kMax},
        {"abs diff", SatAbsDiff(3, -4), 7},
        {"abs diff ends", SatAbsDiff(kMin, kMax), kMax},
        {"clamp", SatClamp(int64_t(1) << 40), kMax},
        {"clamp low", SatClamp(-(int64_t(1) << 40)), kMin},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(Saturate, DoublesAreClampedBeforeConversion) {
    struct Case {
        double x;
        int32_t trunc, round;
    };
    const Case cases[] = {
        {2.5, 2, 3},
        {-2.5, -2, -3},
        {-0.4, 0, 0},
        {2147483646.7, kMax - 1, kMax},
        {2147483647.0, kMax, kMax},
        {2147483648.0, kMax, kMax},
        {-2147483648.9, kMin, kMin},
        {1e300, kMax, kMax},
        {-1e300, kMin, kMin},
        {std::numeric_limits<double>::infinity(), kMax, kMax},
        {-std::numeric_limits<double>::infinity(), kMin, kMin},
        {std::nan(""), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(TruncToInt(c.x), c.trunc);
        EXPECT_EQ(RoundToInt(c.x), c.round);
    }
}

TEST(Rect, OperationsSaturateAtTheEndsOfTheRange) {
    struct Case {
        const char* what;
        CRect got, expected;
    };
    const auto inflate = [](CRect r, int dx, int dy) {
        r.InflateRect(dx, dy);
        return r;
    };
    const auto deflate = [](CRect r, int dx, int dy) {
        r.DeflateRect(dx, dy);
        return r;
    };
    const auto offset = [](CRect r, int dx, int dy) {
        r.OffsetRect(dx, dy);
        return r;
    };
    const CRect plane(kMin, kMin, kMax, kMax);
    const Case cases[] = {
        {"inflate the plane", inflate(plane, 1, 1), plane},
        {"inflate by min", inflate(CRect(0, 0, 10, 10), kMin, kMin),
         CRect(kMax, kMax, kMin + 10, kMin + 10)},
        {"deflate by min", deflate(CRect(0, 0, 10, 10), kMin, kMin), CRect(kMin, kMin, kMax, kMax)},
        {"deflate the plane", deflate(plane, 3, 3), CRect(kMin + 3, kMin + 3, kMax - 3, kMax - 3)},
        {"offset down", offset(plane, -3, -3), CRect(kMin, kMin, kMax - 3, kMax - 3)},
        {"offset by min", offset(CRect(kMax, 0, kMin, 5), kMin, kMax), CRect(-1, kMax, kMin, kMax)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;

    EXPECT_EQ(plane.Width(), kMax);
    EXPECT_EQ(CRect(kMax, kMax, kMin, kMin).Height(), kMin);
    EXPECT_EQ(plane.CenterPoint(), CPoint(0, 0));
    EXPECT_EQ(CRect(kMax, kMax, kMax, kMax).CenterPoint(), CPoint(kMax, kMax));
    CPoint p(kMax, kMin);
    p.Offset(1, -1);
    EXPECT_EQ(p, CPoint(kMax, kMin));
    p.Offset(kMin, kMax);
    EXPECT_EQ(p, CPoint(-1, -1));

    CRect r;
    EXPECT_TRUE(r.UnionRect(plane, CRect(0, 0, 1, 1)));
    EXPECT_EQ(r, plane);
    EXPECT_TRUE(r.IntersectRect(plane, CRect(kMax - 1, kMin, kMax, kMin + 1)));
    EXPECT_EQ(r, CRect(kMax - 1, kMin, kMax, kMin + 1));
    EXPECT_TRUE(plane.PtInRect(POINT{kMin, kMax - 1}));
    EXPECT_FALSE(plane.PtInRect(POINT{kMax, 0}));
}

}  // namespace
