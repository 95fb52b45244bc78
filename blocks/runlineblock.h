#pragma once
// The Running Line block: the length of one running unit, the ratio of the
// unit to its gap, and the line and gap colours. The spin controls keep
// the length at 3 or more and the ratio at 2 or more.
//
// CRunLineState holds the values without widgets; the block shows them.

#include <QPointer>
#include <cstdint>

#include "blocks/styleblock.h"

class CRunLineCtl;
class QSpinBox;

class CRunLineState {
public:
    static constexpr int kMinLength = 3;
    static constexpr int kMinRatio = 2;
    static constexpr int kMaxSpin = 32767;

    void LoadFromItem(const CRunLineCtl& form);
    void ApplyToItem(CRunLineCtl& form) const;
    // The value a spin control reports for a typed number.
    static uint16_t SpinValue(int typed, int minimum);

    uint16_t unitLength = 9;
    uint16_t ratio = 3;
    uint16_t lineColour = 47;
    uint16_t gapColour = 27;
};

class CRunLineBlock : public CStyleBlock {
    Q_OBJECT
public:
    static constexpr uint16_t kTemplate = 211;
    static constexpr int kLineColour = 2128;
    static constexpr int kGapColour = 2129;
    static constexpr int kLengthEdit = 2130;
    static constexpr int kRatioEdit = 2132;

    explicit CRunLineBlock(CToolStyleBar* bar);

    CRunLineState& State() { return m_state; }
    const CRunLineState& State() const { return m_state; }

    void LoadFromItem(const CRunLineCtl& form);
    // Takes the spin controls' positions, then writes the values.
    void ApplyToItem(CRunLineCtl& form);

    void RefreshControls() override;
    bool OnColorChanged(uint16_t controlId, uint16_t colour) override;

protected:
    bool BuildControls(uint16_t templateId) override;

private:
    CRunLineState m_state;
    QPointer<QSpinBox> m_length;
    QPointer<QSpinBox> m_ratio;
    // The user changed the spin: a stored value beyond its range is shown
    // clamped and kept until then.
    bool m_lengthTouched = false;
    bool m_ratioTouched = false;
};
