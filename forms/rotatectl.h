#pragma once
// The Rotating dynamic (kind 1136): turns its target about a centre by an
// angle that follows the channel value from the start angle at the minimum
// to the end angle at the maximum. Also the base of the Scaling dynamic,
// which keeps its two percentages in the same two fields.

#include "forms/transctl.h"

class CRotateCtl : public CTransCtl {
public:
    explicit CRotateCtl(IItemContext* ctx = nullptr);
    ~CRotateCtl() override;

    // ----- CSkvItem operations -----
    const char* GetRuntimeClass() const override { return "CRotateCtl"; }
    ItemKind GetKind() const override { return kKindRotating; }
    void SetValue(uint32_t raw, uint16_t flags) override;
    void SetEmulation(bool on, WindowId view, bool recalculate) override;
    void StoreRelativePos(const CRect& parent, int mode) override;
    void ApplyRelativePos(const CRect& parent) override;
    void Load(BinaryReader& r) override;
    void Save(BinaryWriter& w, ItemKind kind) const override;
    void CopyFrom(const CSkvItem& source) override;
    std::unique_ptr<CSkvItem> Clone() const override;
    void WriteXml(XmlOut& out, int pageHeight, bool normalise) const override;

    // ----- fields -----
    // Degrees.
    int16_t StartAngle() const { return m_start; }
    int16_t EndAngle() const { return m_end; }
    void SetAngles(int16_t start, int16_t end) { m_start = start, m_end = end; }
    // The centre as an offset from the target's (left, top); kept in the
    // left and top of the dynamic's own rectangle.
    CPoint Centre() const { return {ItemRect().left, ItemRect().top}; }
    void SetCentre(const CPoint& centre);
    // Radians; only quarter-turn targets use it.
    float LastShownAngle() const { return m_lastAngle; }
    bool ValueApplied() const { return m_valueApplied; }

protected:
    CRotateCtl(IItemContext* ctx, int16_t start, int16_t end);
    // The binding and the absolute centre as the first four attributes, y
    // flipped against the page height.
    void WriteBindingAndCentre(XmlOut& out, int pageHeight, const char* channelName,
                               const char* attributeName, const char* xName,
                               const char* yName) const;

    // The two limit fields: angles here, percentages for Scaling.
    int16_t m_start;
    int16_t m_end;
    // Whether the first value after the emulation switch has been applied.
    bool m_valueApplied = false;

private:
    float m_lastAngle = 0.0f;
};
