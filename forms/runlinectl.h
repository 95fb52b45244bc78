#pragma once
// The Running Line: a line or polyline that, in emulation and while its
// value is not 0, shows short dashes of the line colour running along the
// figure over the gap colour, one unit per step; the value is the number of
// 100 ms animation ticks per step. With value 0 the figure is drawn solid in
// the gap colour, and outside emulation the shape is drawn as it is, in the
// gap colour.

#include "forms/shapectl.h"

class CRunLineCtl : public CShapeCtl {
public:
    static constexpr uint16_t kDisplayNameId = 710;

    explicit CRunLineCtl(IItemContext* ctx = nullptr);

    uint16_t UnitLength() const { return m_unitLength; }
    uint16_t Ratio() const { return m_ratio; }
    uint16_t LineColor() const { return m_lineColor; }
    uint16_t GapColor() const { return m_gapColor; }
    // A unit shorter than 1 or a ratio of 0 would stall the pattern: both
    // are kept at 1 or more.
    void SetPattern(uint16_t unitLength, uint16_t ratio);
    void SetColors(uint16_t line, uint16_t gap) { m_lineColor = line, m_gapColor = gap; }
    uint16_t Phase() const { return m_phase; }
    uint16_t TickCounter() const { return m_tickCounter; }
    uint16_t DisplayNameId() const { return kDisplayNameId; }

    // The dashes of one segment; the pattern starts at (x2, y2).
    void DrawRunningSegment(int x1, int y1, int x2, int y2);

    // ----- CSkvItem operations -----
    const char* GetRuntimeClass() const override { return "CRunLineCtl"; }
    // "RPTH" with the pattern and colours, then the shape's own element.
    void WriteXml(XmlOut& out, int pageHeight, bool normalise) const override;
    void Draw(CDC* dc, const CCtlGeometry* transform) override;
    ItemKind GetKind() const override { return kKindRunningLine; }
    void Load(BinaryReader& r) override;
    void SetEmulation(bool on, WindowId view, bool recalculate) override;
    void Save(BinaryWriter& w, ItemKind kind) const override;
    void CopyFrom(const CSkvItem& source) override;
    std::unique_ptr<CSkvItem> Clone() const override;
    bool Animates() const override { return true; }
    // Counts the tick and steps the pattern every trunc(value) ticks.
    void AnimateTick(CDC* dc, WindowId window) override;

private:
    // Draws the shape's figure in emulation: the running pattern or, with
    // value 0, the still line.
    void DrawRunning(const CCtlGeometry* transform);

    uint16_t m_unitLength = 9;
    uint16_t m_ratio = 3;
    uint16_t m_lineColor = 47;
    uint16_t m_gapColor = 27;
    uint16_t m_phase = 0;
    uint16_t m_tickCounter = 0;
};
