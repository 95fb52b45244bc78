#pragma once
// The transform dynamics: channel-bound items that hang in a form's dynamics
// list and move, scale or turn that form (their target) by writing into its
// geometry record while the screen is emulated. They never appear in a
// screen's item lists; the target saves them inside its own record and
// exports them inside its own XML element.

#include <optional>

#include "items/ctl.h"
#include "items/xmlout.h"

class CTransCtl : public CCtl {
public:
    // Half-size of the centre cross, radius of the path circles and hit
    // tolerance of every dynamic, in document units.
    static constexpr int kMarkerSize = 8;

    explicit CTransCtl(IItemContext* ctx = nullptr);
    ~CTransCtl() override;

    // ----- CSkvItem operations -----
    const char* GetRuntimeClass() const override { return "CTransCtl"; }
    // The target is the form whose dynamics list owns this dynamic, so it
    // always outlives it: a plain observing pointer is safe. Null until set.
    void SetDynamicTarget(CSkvItem* target) override { m_target = target; }
    // A dynamic has no visibility of its own: it is never shown on a screen.
    void SetHidden(WindowId window, bool hide) override;
    // The kinds store their own reference point; the base has none.
    void StoreRelativePos(const CRect& parent, int mode) override;
    void ApplyRelativePos(const CRect& parent) override;
    // The emulation switch of the kinds; the base neither hides nor repaints
    // itself, as it is not a form of the screen.
    void SetEmulation(bool on, WindowId view, bool recalculate) override;
    // The largest point the target reaches through this dynamic: here the
    // target's own rectangle; (0, 0) without a target.
    CPoint GetExtent() const override;
    std::unique_ptr<CSkvItem> Clone() const override = 0;

    // The attributes of the dynamic inside the target's "TRSF" element
    // (CSkvItem::WriteXmlDynamics); none of the common ones.
    void WriteXml(XmlOut& out, int pageHeight, bool normalise) const override;

    // ----- operations of the dynamics -----
    CSkvItem* Target() const { return m_target; }
    // Non-zero while the user drags the marker.
    bool IsEditing() const { return m_editing != 0; }
    void SetEditing(bool on) { m_editing = on ? 1 : 0; }
    // The last value applied to the target.
    float CurrentValue() const { return m_currentValue; }
    // The stored reference point as fractions of a parent rectangle.
    float RelativeX() const { return m_relX; }
    float RelativeY() const { return m_relY; }

protected:
    // The channel value as a float: an integer binding is reduced by the
    // bit mask first. A NaN is no value: it would reach the geometry and
    // collapse the target.
    std::optional<float> TakeValue(uint32_t raw) const;
    // The target's (left, top); (0, 0) without a target.
    CPoint TargetOrigin() const;
    // The target's (left, top) plus an offset, kept inside the int range.
    CPoint TargetPoint(const CPoint& offset) const;
    // Marks the target for repaint (state 0x400).
    void MarkTargetRepaint() const;
    // Marks the target for repaint and repaints it at once.
    void InvalidateTarget() const;
    void ClearTargetRepaint() const;

    // Stores an absolute point as fractions of a parent rectangle; a zero
    // width or height gives the fraction the mode asks for.
    void StoreRelativePoint(const CPoint& absolute, const CRect& parent, int mode);
    // The stored point placed back into a parent rectangle, relative to the
    // target's (left, top).
    CPoint ApplyRelativePoint(const CRect& parent) const;

    void SetCurrentValue(float value) { m_currentValue = value; }

private:
    CSkvItem* m_target = nullptr;  // observed; owns this dynamic
    int32_t m_editing = 0;
    float m_currentValue = 0.0f;
    float m_relX = 0.0f;
    float m_relY = 0.0f;
};

// Registers the Moving, Scaling and Rotating dynamics with the item factory,
// so that form records carrying them can be read.
void RegisterTransformDynamics();
