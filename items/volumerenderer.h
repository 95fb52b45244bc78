#pragma once
// The volume renderer: pipework figures that look three-dimensional, drawn
// without bitmaps as stacks of one-pixel lines, arcs or outlines. Each
// stroke takes one pen of a ramp of 16 consecutive palette colours starting
// at a base index (CVolumeShadePens, kept by the painter), so that the shade
// runs from the edges of a figure (entry 0, dark) to its middle (entry 15,
// light). A shade type remaps the ramp for highlights and bands.
//
// Every drawer first makes the pens hold the ramp of its base (rebuilding it
// only when the base changes), draws with them and gives the DC back the pen
// it had; a drawer that selects the null brush gives the brush back as well.
// No drawer changes the mapping or the raster operation, so a figure drawn
// twice in R2_NOT erases itself.
//
// Coordinates are item coordinates (y up). A rectangle's top is its smaller
// y value, so "top" is the lower edge on the screen.
//
// Users: the Volume Graphics form (CVolumeItem) draws one figure in its
// rectangle through DrawVolumeFigure; the pipe form of the polyline family
// draws its points through DrawVolumePolyline with its foreground colour as
// base and its line width:
//
//     CVolumeShadePens& pens = painter->ShadePens();
//     DrawVolumePolyline(dc, pens, GetColorIndex(true), LineWidth(), points);

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "items/itempainter.h"
#include "platform/core/rect.h"
#include "platform/gdi/cdc.h"

// Figure numbers of the Volume Graphics form.
enum VolumeFigure : uint8_t {
    kVolumePipe = 0,
    kVolumeReducer = 1,
    kVolumeSphere = 2,  // or an end cap (variants 1..4: up, left, down, right)
    kVolumeElbow = 3,
    kVolumeCapsule = 4,
    kVolumeBox = 5,
    kVolumeFlange = 6,
    kVolumeDoubleReducer = 7,
};
constexpr int kVolumeFigureCount = 8;

// Shade types 0..10; any other value shades like 0.
constexpr int kVolumeShadeTypeCount = 11;

// The shade number of a figure grows by step after every step inward and
// starts at startIncrement (thin figures only; see VolumeShadeSteps).
struct VolumeShadeStep {
    int step = 1;
    int startIncrement = 0;
    friend bool operator==(const VolumeShadeStep&, const VolumeShadeStep&) = default;
};

// Step table of a figure of thickness T below 32 pixels: T 2..3 step 15,
// 4..5 step 7 from 1, 6..7 step 5 from 1, 8..9 step 4, 10..11 step 3 from 1,
// 12..13 step 3 from 2, 14..17 step 2 from 1, anything else step 1 from 0.
VolumeShadeStep VolumeShadeSteps(int thickness);
// The same for the shaded polyline by its line count, except that 14..15
// give step 2 from 2 and 16..17 step 2 from 1.
VolumeShadeStep VolumePipeShadeSteps(int lineCount);

// The pen entry (0..16, or 19 for the null pen) of shade number s under a
// shade type: 1 s^1; 2..4 15 while s is below the type; 5 s below 8, else 9;
// 6 s below 8, else the null pen (the inner part is not drawn); 7 s^2; 8 s
// from 8 on, else the null pen (the outer part is not drawn); 9 8-s below 4,
// 14-s below 10, else s; 10 s^18; 0 and any other type s. Results above 16
// draw with entry 16 (pen 15); only types 6 and 8 give the null pen.
int VolumeShadeIndex(int shadeType, int shade);

// What every figure drawer takes besides the DC, the pens and the rectangle.
struct VolumeStyle {
    uint16_t base = 0;       // first palette index of the ramp
    uint8_t variant = 0;     // end shape, ratio, cap direction, quarter or flange size
    uint8_t shadeType = 0;   // 0..10
    bool horizontal = true;  // the figure runs along x
};

// The rectangle a figure is drawn in, made from the form's transformed
// rectangle; nullopt skips the figure:
//  - pipe: empty skipped; normalised; with a variant, skipped when shorter
//    along its axis than thick;
//  - reducer and double reducer: empty skipped; only the edges across the
//    axis ordered, so that a rectangle drawn right to left (or top to
//    bottom) mirrors the reducer;
//  - sphere: normalised; width and height above 1 (variant 0) or 2;
//  - elbow and capsule: normalised; width and height at least 2;
//  - box: empty skipped; normalised;
//  - flange: as it is (a line from (left, top) to (right, bottom));
//  - any other figure number: skipped.
// Figures beyond the drawable range (an edge beyond +-2^28, or a width or
// height above 32768 for the figures drawn across their thickness) are
// skipped as well, so that a damaged record cannot stall a paint.
std::optional<CRect> PrepareVolumeFigure(int figure, const VolumeStyle& style, const CRect& rect);

// Prepares and draws one figure; false when nothing was drawn.
bool DrawVolumeFigure(CDC& dc, CVolumeShadePens& pens, int figure, const VolumeStyle& style,
                      const CRect& rect);

// The figure drawers, on prepared rectangles (PrepareVolumeFigure).
//
// Pipe: line pairs along the axis from both edges to the middle. Variant 1
// points the far end (right; top when vertical), 2 the near end (left;
// bottom when vertical), 3 breaks the far end in a zigzag of 4 pixels.
void DrawVolumePipe(CDC& dc, CVolumeShadePens& pens, const VolumeStyle& style, const CRect& rect);
// Reducer: the wide end at left (top when vertical) narrowing to 1/2
// (variant 0 and above 2), 1/3 (variant 1) or 1/4 (variant 2) of the
// thickness at the other end.
void DrawVolumeConstriction(CDC& dc, CVolumeShadePens& pens, const VolumeStyle& style,
                            const CRect& rect);
// Two reducers narrowing towards the middle of the rectangle.
void DrawVolumeDoubleReducer(CDC& dc, CVolumeShadePens& pens, const VolumeStyle& style,
                             const CRect& rect);
// Sphere (variant 0: concentric ellipses, drawn with the null brush) or the
// half of one (1 up, 2 left, 3 down, 4 right: arcs); other variants draw
// nothing.
void DrawVolumeSphere(CDC& dc, CVolumeShadePens& pens, const VolumeStyle& style, const CRect& rect);
// Elbow: concentric quarter arcs, variant 0..3 the quarter counter-clockwise
// from the upper right one; other variants draw nothing.
void DrawVolumeQuarter(CDC& dc, CVolumeShadePens& pens, const VolumeStyle& style,
                       const CRect& rect);
// Capsule: concentric rounded rectangles with the null brush.
void DrawVolumeType(CDC& dc, CVolumeShadePens& pens, const VolumeStyle& style, const CRect& rect);
// Box: variant 0 concentric rectangles with the null brush, 1 open at the
// smaller y, 2 open at the larger y; other variants draw nothing.
void DrawVolumeSegment(CDC& dc, CVolumeShadePens& pens, const VolumeStyle& style,
                       const CRect& rect);
// Flange across the line from (left, top) to (right, bottom): variant * 3 + 5
// pixels wide, drawn as that width / 2 + 1 pairs of lines.
void DrawVolumeFlange(CDC& dc, CVolumeShadePens& pens, const VolumeStyle& style, const CRect& rect);

// ----- shaded polyline -----

// Direction class of a segment from one point to the next.
enum PipeSegmentClass : uint8_t {
    kPipeSamePoint = 1,
    kPipeUp = 2,     // same x, y increasing
    kPipeDown = 3,   // same x, y decreasing
    kPipeRight = 5,  // same y, x increasing
    kPipeLeft = 6,   // same y, x decreasing
    kPipeRightUp = 9,
    kPipeRightDown = 10,
    kPipeLeftUp = 11,
    kPipeLeftDown = 12,
};

// One class per point: entry i is the class of the segment from point i - 1
// to point i, entry 0 repeats entry 1. Fewer than two points give one entry
// per point, all kPipeSamePoint.
std::vector<uint8_t> ClassifyPipeSegments(std::span<const CPoint> points);

// The polyline as a pipe of 2 * width + 2 lines: every segment is drawn from
// its centre line outward in pairs, light in the middle and dark at the
// edges, its ends turned to meet the neighbouring segments. classes are
// ClassifyPipeSegments(points); with another count nothing is drawn. Fewer
// than two points draw nothing.
void DrawVolumePolyline(CDC& dc, CVolumeShadePens& pens, uint16_t base, int width,
                        std::span<const CPoint> points, std::span<const uint8_t> classes);
// Classifies the points itself.
void DrawVolumePolyline(CDC& dc, CVolumeShadePens& pens, uint16_t base, int width,
                        std::span<const CPoint> points);
