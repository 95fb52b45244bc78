#pragma once
// The polyline family: forms that keep a list of points in item coordinates
// (y up). Polylines are an open line or a closed filled polygon, Curves a
// chain of cubic Bezier segments through the clicked anchors, the pipe a
// polyline drawn as a shaded pipe and the double line a wide outer line with
// a narrower inner line of another colour. All are drawn out point by point
// with the mouse and their points can be edited one by one (edit state 4).
// The item rectangle is the bounding box of the points with left/top the
// smallest and right/bottom the largest coordinates.

#include <QRegion>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "items/skvitem.h"

class CItemPainter;

constexpr ItemKind kKindPolyline = 142;
constexpr ItemKind kKindCurve = 143;
constexpr ItemKind kKindPipe = 169;
constexpr ItemKind kKindDoubleLine = 170;

// Fill style of an open polyline.
constexpr uint8_t kPolylineOpen = 0xFF;
// No vertex selected for editing.
constexpr uint16_t kNoVertex = 0xFFFF;
// Most points a form holds: the stored count is 16 bits.
constexpr int kMaxPolylinePoints = 0xFFFF;

class CPolylineItem : public CSkvItem {
public:
    static constexpr uint16_t kIconOpen = 523;
    static constexpr uint16_t kIconClosed = 524;

    // Foreground 15, background 27, line width 0, no points, capacity 4, open.
    explicit CPolylineItem(IItemContext* ctx = nullptr);

    const std::vector<CPoint>& Points() const { return m_points; }
    // Replaces the points (at most kMaxPolylinePoints are kept); capacity
    // follows the count. The item rectangle is not refitted.
    void SetPoints(std::vector<CPoint> points);
    uint16_t Capacity() const { return m_capacity; }
    uint8_t FillStyle() const { return m_fillStyle; }
    void SetFillStyle(uint8_t style) { m_fillStyle = style; }
    bool IsClosed() const { return m_fillStyle != kPolylineOpen; }
    uint16_t SelectedVertex() const { return m_selected; }

    // The fill style byte; null for an open polyline.
    uint8_t* GetStyleByte() override;
    // "<PLYL " with "ID2", "BKC", "FGC", "FSTY", "WDTH", "CNT" and "X"i/"Y"i
    // for every point (y flipped against the page height), the children,
    // then the end tag or "/>".
    void WriteXml(XmlOut& out, int pageHeight, bool normalise) const override;
    // Scales the points from the old item rectangle into the new one.
    void FitToRect(const CRect& parent) override;
    uint16_t GetIconId() const override { return IsClosed() ? kIconClosed : kIconOpen; }
    // The name when the point lies on a segment between consecutive points
    // (after the parent geometry and the own one).
    bool GetToolTip(WindowId window, QString& text, int x, int y,
                    const CCtlGeometry* transform) override;
    bool IsLineLike() const override { return true; }
    // The item rectangle grown by half the line width + 1 on every side.
    void GetRect(RECT& out) const override;
    void Draw(CDC* dc, const CCtlGeometry* transform) override;
    // The polygon (alternate) of the points when closed, else none.
    std::optional<QRegion> CreateRegion(const CCtlGeometry* transform) override;
    ItemKind GetKind() const override { return kKindPolyline; }
    // The common part, fill style, point count and the points; the count is
    // checked against the bytes left before anything is allocated.
    void Load(BinaryReader& r) override;
    // In emulation the base's test with a geometry, else inside the item
    // rectangle; in edit state 4 near a vertex; otherwise near a segment
    // (the closing side of a polygon is not tested).
    CSkvItem* HitTest(int x, int y, bool precise, const CCtlGeometry* transform) override;
    // Selects the first vertex within the hit tolerance; null when none.
    CPoint* HitVertex(int x, int y) override;
    // Moves the selected vertex to (x, y), refits and repaints; null when no
    // vertex is selected or it already lies there.
    CPoint* MoveVertex(int x, int y) override;
    void UpdateRectFromPoints() override;
    // The common part under the form's own kind, then its points.
    void Save(BinaryWriter& w, ItemKind kind) const override;
    // Moves the last point to the mouse while the form is drawn out.
    void DrawTracking(WindowId window, int x, int y) override;
    // The base's part, and the points and fill style from another polyline.
    void CopyFrom(const CSkvItem& source) override;
    std::unique_ptr<CSkvItem> Clone() const override;
    void Offset(int dx, int dy) override;
    // Two points at the press; returns 2 (more points follow).
    int BeginCreate(int x, int y, WindowId view) override;
    // Appends a point; stays in creation and returns 2. A form that is full
    // takes no more points.
    int SetEndPoint(int x, int y) override;
    bool CanEditVertices() const override { return true; }

protected:
    // Points added when the buffer is full.
    virtual uint16_t GrowStep() const { return 4; }
    // Whether point i takes part in vertex picking and marking.
    virtual bool IsEditableVertex(size_t i) const {
        (void)i;
        return true;
    }
    // Appends points, growing the capacity by GrowStep; false when they do
    // not fit the 16-bit count.
    bool AppendPoints(const CPoint& p, int copies);
    std::vector<CPoint>& MutablePoints() { return m_points; }
    // The points through {own geometry, parent geometry}, their bounding
    // box into the display rectangle; without either the stored points and
    // RecalcRects.
    std::vector<CPoint> PreparePoints(const CCtlGeometry* transform);
    // The drawing sequence of the family: figure draws with the form's pen
    // (and fill brush when fill is given) selected; in edit state 4 the
    // vertices get their handles (markStored: the stored anchors, else the
    // points drawn). geometryDefers: defer whenever a repaint is pending and
    // a geometry is involved, whatever the drawing mode. A hidden form draws
    // nothing.
    using Figure = std::function<void(CItemPainter&, CDC&, const std::vector<CPoint>&)>;
    void DrawSequence(const CCtlGeometry* transform, std::optional<uint8_t> fill,
                      bool geometryDefers, const Figure& figure, bool markStored);
    // The open polyline of the points: LineWithEndPixel for two.
    static void DrawOpenLine(CItemPainter& painter, CDC& dc, const std::vector<CPoint>& p);
    // The "X"i/"Y"i pairs.
    void WriteXmlPoints(XmlOut& out, int pageHeight) const;
    void FinishXml(XmlOut& out, int pageHeight, const char* name) const;

private:
    std::vector<CPoint> m_points;
    uint16_t m_capacity = 4;
    uint8_t m_fillStyle = kPolylineOpen;
    uint16_t m_selected = kNoVertex;
};

// The curve's controls, derived from its anchors (points 3j). Every
// intersection and midpoint is truncated toward zero.
void ComputeCurveControls(std::vector<CPoint>& points);

class CCurveItem : public CPolylineItem {
public:
    static constexpr uint16_t kIconOpen = 527;
    static constexpr uint16_t kIconClosed = 528;

    explicit CCurveItem(IItemContext* ctx = nullptr);

    uint16_t GetIconId() const override { return IsClosed() ? kIconClosed : kIconOpen; }
    // The Bezier chain through the anchors (a straight line up to 4 points).
    void Draw(CDC* dc, const CCtlGeometry* transform) override;
    ItemKind GetKind() const override { return kKindCurve; }
    // Four points at the press.
    int BeginCreate(int x, int y, WindowId view) override;
    // Three points, then the controls and the item rectangle recomputed.
    int SetEndPoint(int x, int y) override;
    std::unique_ptr<CSkvItem> Clone() const override;

protected:
    uint16_t GrowStep() const override { return 12; }
    // Only the anchors are picked and marked.
    bool IsEditableVertex(size_t i) const override { return i % 3 == 0; }
};

class CPipeItem : public CPolylineItem {
public:
    static constexpr uint16_t kIconId = 525;

    // Foreground 16 (the start of its shade ramp), line width 10.
    explicit CPipeItem(IItemContext* ctx = nullptr);

    // "<PLYT " with "ID2", "BKC" (the colour of index foreground + 15, 255
    // from foreground 241 on), "FGC", "WDTH", "CNT", the points, the children.
    void WriteXml(XmlOut& out, int pageHeight, bool normalise) const override;
    uint16_t GetIconId() const override { return kIconId; }
    uint16_t CanRotate() const override { return 1; }
    // The item rectangle grown by the line width + 2 on every side.
    void GetRect(RECT& out) const override;
    void Draw(CDC* dc, const CCtlGeometry* transform) override;
    ItemKind GetKind() const override { return kKindPipe; }
    // A pipe is selected for point editing, but no vertex is picked.
    CPoint* HitVertex(int x, int y) override;
    std::unique_ptr<CSkvItem> Clone() const override;
};

class CDoubleLineItem : public CPolylineItem {
public:
    static constexpr uint16_t kIconId = 526;

    // Foreground 0 (outer line), background 16 (inner line), line width 10.
    explicit CDoubleLineItem(IItemContext* ctx = nullptr);

    uint16_t GetIconId() const override { return kIconId; }
    void Draw(CDC* dc, const CCtlGeometry* transform) override;
    ItemKind GetKind() const override { return kKindDoubleLine; }
    std::unique_ptr<CSkvItem> Clone() const override;

    // How much narrower the inner line is: 0 (no inner line) up to width 2,
    // 2 for widths 3 and 4, 4 from 5 on.
    static int Inset(int width);
};
