#pragma once
// The transform record of a form and the helpers that run points through it.
// Screen coordinates have the y axis pointing up.

#include <cstdint>

#include "platform/core/rect.h"
#include "platform/core/saturate.h"

class CCtlGeometry {
public:
    CCtlGeometry() { Reset(); }

    // Offset, rotation centre, angle, both rectangles and the flags cleared,
    // scales 1.0; the scale centre, the marker and the last word are kept.
    void Reset();
    // Copies every field; a null source changes nothing.
    void CopyFrom(const CCtlGeometry* other);

    CPoint m_offset;
    CPoint m_rotationCentre;
    CPoint m_scaleCentre;
    int32_t m_marker = 0;
    CRect m_firstRect;
    CRect m_secondRect;
    uint16_t m_flags = 0;  // bit 0 scale X, bit 1 scale Y
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    float m_angle = 0.0f;  // radians, positive turns clockwise with y up
    int32_t m_lastWord = 0;

    static constexpr uint16_t kScaleX = 0x1;
    static constexpr uint16_t kScaleY = 0x2;
};

// Scales, turns and offsets count points; a null geometry writes nothing.
void ApplyGeometry(const CPoint* source, CPoint* result, int count, const CCtlGeometry* g);

// Runs the chain (own record first, then the parent's; null entries skipped)
// over the points and writes their bounding box (left <= right, top <= bottom
// in value). source may equal result; source is overwritten by intermediate
// results. Count 0 leaves bounds untouched. Returns 1.
int TransformPoints(CPoint* source, CPoint* result, int count, const CCtlGeometry* const* chain,
                    int chainLength, RECT* bounds);

// The part of a window that ItemRectToWindow needs: its client rectangle and
// the screen rectangle it shows (item coordinates). A screen view reports its
// visible screen rectangle; an Object's local window the Object's rectangle
// grown by twice its margin (and that as its client rectangle too).
struct ItemWindowFrame {
    CRect client;     // client rectangle of the window
    CRect reference;  // item-coordinate rectangle the window shows
};

// Converts an item rectangle (y up) in place into client coordinates (y
// down) of a window with the given frame, normalised: x := x - reference.left,
// y := client height - y + reference.top (reference.top holds the lowest y
// shown). Exact for odd client heights too.
void ItemRectToWindow(const ItemWindowFrame& frame, RECT* rect);
