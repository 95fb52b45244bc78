#pragma once
// Points, sizes and rectangles with the rules of GDI: a rectangle is not kept
// normalised, and a point is inside when left <= x < right and top <= y < bottom.
// Every computation saturates at the ends of the int range (saturate.h).

#include <cstdint>

#include "platform/core/saturate.h"

struct POINT {
    int32_t x = 0;
    int32_t y = 0;
};

struct SIZE {
    int32_t cx = 0;
    int32_t cy = 0;
};

struct RECT {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

class CPoint : public POINT {
public:
    constexpr CPoint() = default;
    constexpr CPoint(int32_t px, int32_t py) : POINT{px, py} {}
    constexpr CPoint(const POINT& p) : POINT(p) {}
    void Offset(int32_t dx, int32_t dy) { x = SatAdd(x, dx), y = SatAdd(y, dy); }
    friend bool operator==(const CPoint& a, const CPoint& b) { return a.x == b.x && a.y == b.y; }
};

class CSize : public SIZE {
public:
    constexpr CSize() = default;
    constexpr CSize(int32_t w, int32_t h) : SIZE{w, h} {}
    friend bool operator==(const CSize& a, const CSize& b) { return a.cx == b.cx && a.cy == b.cy; }
};

class CRect : public RECT {
public:
    constexpr CRect() = default;
    constexpr CRect(int32_t l, int32_t t, int32_t r, int32_t b) : RECT{l, t, r, b} {}
    constexpr CRect(const RECT& r) : RECT(r) {}

    int32_t Width() const { return SatSub(right, left); }
    int32_t Height() const { return SatSub(bottom, top); }
    CSize Size() const { return {Width(), Height()}; }
    CPoint TopLeft() const { return {left, top}; }
    CPoint BottomRight() const { return {right, bottom}; }
    CPoint CenterPoint() const { return {SatMid(left, right), SatMid(top, bottom)}; }

    // Empty when the width or the height is not positive (IsRectEmpty).
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
    bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }

    void SetRect(int32_t l, int32_t t, int32_t r, int32_t b) {
        left = l, top = t, right = r, bottom = b;
    }
    void SetRectEmpty() { SetRect(0, 0, 0, 0); }
    // Swaps edges so that left <= right and top <= bottom.
    void NormalizeRect();
    CRect Normalized() const {
        CRect r(*this);
        r.NormalizeRect();
        return r;
    }
    void InflateRect(int32_t dx, int32_t dy) { InflateRect(dx, dy, dx, dy); }
    void InflateRect(int32_t l, int32_t t, int32_t r, int32_t b) {
        left = SatSub(left, l), top = SatSub(top, t), right = SatAdd(right, r),
        bottom = SatAdd(bottom, b);
    }
    void DeflateRect(int32_t dx, int32_t dy) {
        left = SatAdd(left, dx), top = SatAdd(top, dy), right = SatSub(right, dx),
        bottom = SatSub(bottom, dy);
    }
    void OffsetRect(int32_t dx, int32_t dy) {
        left = SatAdd(left, dx), right = SatAdd(right, dx), top = SatAdd(top, dy),
        bottom = SatAdd(bottom, dy);
    }
    // GDI IntersectRect: the common part; an empty result is set to all zero
    // and reported as false.
    bool IntersectRect(const RECT& a, const RECT& b);
    // GDI UnionRect: an empty operand takes no part; both empty give all zero.
    bool UnionRect(const RECT& a, const RECT& b);
    // PtInRect: left and top edges in, right and bottom edges out.
    bool PtInRect(const POINT& p) const {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }

    friend bool operator==(const CRect& a, const CRect& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
};
