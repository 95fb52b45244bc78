#include "items/ctlgeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(RoundToInt, HalfAwayFromZeroAndDefinedForBadInput) {
    struct Case {
        double x;
        int expected;
    };
    const Case cases[] = {
        {2.5, 3},   {-2.5, -3}, {2.4999, 2}, {-0.5, -1}, {-0.4, 0}, {0.0, 0}, {7.0, 7},
        {std::nan(""), 0},
        {1e300, std::numeric_limits<int>::max()},
        {-1e300, std::numeric_limits<int>::min()},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<int>::max()},
    };
    for (const Case& c : cases) EXPECT_EQ(RoundToInt(c.x), c.expected) << c.x;
    EXPECT_EQ(TruncToInt(-3.9), -3);
    EXPECT_EQ(TruncToInt(std::nan("")), 0);
    EXPECT_EQ(TruncToInt(4e9), std::numeric_limits<int>::max());
}

TEST(CCtlGeometry, ResetKeepsScaleCentreMarkerAndLastWord) {
    CCtlGeometry g;
    g.m_offset = {1, 2};
    g.m_scaleCentre = {3, 4};
    g.m_marker = 1;
    g.m_lastWord = 9;
    g.m_flags = 3;
    g.m_scaleX = 2;
    g.m_angle = 1;
    g.m_secondRect = CRect(1, 2, 3, 4);
    g.Reset();
    EXPECT_EQ(g.m_offset, CPoint(0, 0));
    EXPECT_EQ(g.m_scaleCentre, CPoint(3, 4));
    EXPECT_EQ(g.m_marker, 1);
    EXPECT_EQ(g.m_lastWord, 9);
    EXPECT_EQ(g.m_flags, 0);
    EXPECT_EQ(g.m_scaleX, 1.0f);
    EXPECT_EQ(g.m_angle, 0.0f);
    EXPECT_TRUE(g.m_secondRect.IsRectNull());

    CCtlGeometry copy;
    copy.CopyFrom(nullptr);
    EXPECT_EQ(copy.m_scaleCentre, CPoint(0, 0));
    copy.CopyFrom(&g);
    EXPECT_EQ(copy.m_lastWord, 9);
}

TEST(ApplyGeometry, Cases) {
    struct Case {
        const char* what;
        CPoint in;
        CPoint out;
        void (*setup)(CCtlGeometry&);
    };
    const Case cases[] = {
        {"offset only", {10, 10}, {15, 7}, [](CCtlGeometry& g) { g.m_offset = {5, -3}; }},
        {"offset, point on the rotation centre", {2, 2}, {7, -1},
         [](CCtlGeometry& g) {
             g.m_offset = {5, -3};
             g.m_rotationCentre = {2, 2};
         }},
        {"quarter turn of (10,0)", {10, 0}, {0, -10}, [](CCtlGeometry& g) { g.m_angle = float(M_PI / 2); }},
        {"quarter turn of (0,10)", {0, 10}, {10, 0}, [](CCtlGeometry& g) { g.m_angle = float(M_PI / 2); }},
        {"half turn left of the centre", {-10, 0}, {10, 0}, [](CCtlGeometry& g) { g.m_angle = float(M_PI); }},
        {"scale x 0.5 truncates up", {10, 4}, {6, 4},
         [](CCtlGeometry& g) {
             g.m_flags = CCtlGeometry::kScaleX;
             g.m_scaleX = 0.5f;
             g.m_scaleCentre = {3, 0};
         }},
        {"scale x 0.5 truncates toward zero", {-10, 4}, {-3, 4},
         [](CCtlGeometry& g) {
             g.m_flags = CCtlGeometry::kScaleX;
             g.m_scaleX = 0.5f;
             g.m_scaleCentre = {3, 0};
         }},
        {"scale onto the rotation centre", {5, 0}, {11, 1},
         [](CCtlGeometry& g) {
             g.m_flags = CCtlGeometry::kScaleX;
             g.m_scaleX = 2;
             g.m_rotationCentre = {10, 0};
             g.m_angle = 1.0f;
             g.m_offset = {1, 1};
         }},
        {"scale y only", {4, 10}, {4, 30},
         [](CCtlGeometry& g) {
             g.m_flags = CCtlGeometry::kScaleY;
             g.m_scaleY = 3;
             g.m_scaleX = 100;  // ignored without its flag
         }},
        {"NaN factor gives a defined point", {4, 10}, {0, 10},
         [](CCtlGeometry& g) {
             g.m_flags = CCtlGeometry::kScaleX;
             g.m_scaleX = std::nanf("");
         }},
    };
    for (const Case& c : cases) {
        CCtlGeometry g;
        c.setup(g);
        CPoint out{-999, -999};
        ApplyGeometry(&c.in, &out, 1, &g);
        EXPECT_EQ(out.x, c.out.x) << c.what;
        EXPECT_EQ(out.y, c.out.y) << c.what;
    }

    // The reset record leaves every point alone; a null record writes nothing.
    CCtlGeometry identity;
    const CPoint pts[] = {{0, 0}, {-7, 13}, {123456, -98765}};
    CPoint out[3];
    ApplyGeometry(pts, out, 3, &identity);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], pts[i]);
    CPoint untouched{42, 42};
    ApplyGeometry(pts, &untouched, 1, nullptr);
    EXPECT_EQ(untouched, CPoint(42, 42));
}

TEST(TransformPoints, ChainOrderBoundsAndEmptyInput) {
    CCtlGeometry own;
    own.m_offset = {10, 0};
    CCtlGeometry parent;
    parent.m_flags = CCtlGeometry::kScaleX;
    parent.m_scaleX = 2;
    // Own record first: (1 + 10) * 2 = 22; the other order would give 12.
    CPoint src[] = {{1, 5}, {3, -5}};
    CPoint res[2];
    const CCtlGeometry* chain[] = {&own, &parent};
    RECT bounds{};
    EXPECT_EQ(TransformPoints(src, res, 2, chain, 2, &bounds), 1);
    EXPECT_EQ(res[0], CPoint(22, 5));
    EXPECT_EQ(res[1], CPoint(26, -5));
    EXPECT_EQ(CRect(bounds), CRect(22, -5, 26, 5));

    // Both entries null: points copied, bounds still computed.
    CPoint src2[] = {{4, 1}, {-2, 9}};
    CPoint res2[2];
    const CCtlGeometry* none[] = {nullptr, nullptr};
    TransformPoints(src2, res2, 2, none, 2, &bounds);
    EXPECT_EQ(res2[1], CPoint(-2, 9));
    EXPECT_EQ(CRect(bounds), CRect(-2, 1, 4, 9));

    // In place.
    CPoint inplace[] = {{1, 1}};
    TransformPoints(inplace, inplace, 1, chain, 2, &bounds);
    EXPECT_EQ(inplace[0], CPoint(22, 1));

    // No points: bounds untouched.
    RECT keep{1, 2, 3, 4};
    EXPECT_EQ(TransformPoints(src, res, 0, chain, 2, &keep), 1);
    EXPECT_EQ(CRect(keep), CRect(1, 2, 3, 4));
}

TEST(ItemRectToWindow, FlipsAboutTheClientHeightExactly) {
    // A screen 600 high shown in a client area of 201 pixels scrolled by 50:
    // the view shows y from 600 - 201 - 50 = 349 up.
    for (int clientHeight : {200, 201}) {
        const int scroll = 50;
        ItemWindowFrame frame{CRect(0, 0, 300, clientHeight),
                              CRect(20, 600 - clientHeight - scroll, 320, 600 - scroll)};
        RECT r{30, 500, 70, 450};  // top holds the larger y
        ItemRectToWindow(frame, &r);
        EXPECT_EQ(CRect(r), CRect(10, 600 - 500 - scroll, 50, 600 - 450 - scroll)) << clientHeight;
    }
}

TEST(ItemRectToWindow, ExtremeEdgesSaturate) {
    const int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
    ItemWindowFrame frame{CRect(0, 0, 300, 200), CRect(-20, -50, 280, 150)};
    RECT r{kMin, kMax, kMax, kMin};
    ItemRectToWindow(frame, &r);
    EXPECT_EQ(CRect(r), CRect(kMin + 20, 150 - kMax, kMax, kMax));
    RECT whole{kMax - 5, kMin, kMax, kMax};
    ItemRectToWindow(ItemWindowFrame{CRect(0, 0, 10, 10), CRect(kMin, kMin, kMax, kMax)}, &whole);
    EXPECT_EQ(CRect(whole), CRect(kMax, kMin, kMax, 10));
}
