#pragma once
// Four small blocks that keep their values and exchange them with forms:
// the value range of bars and the multilevel bar (optionally the bound
// channel's), the 3-D frame of the Frames form, the bit mask of a
// channel-bound form and the orientation of Static Text. Each has a state
// without widgets and a block that shows it.

#include <QPointer>
#include <QString>
#include <cstdint>
#include <optional>

#include "blocks/styleblock.h"

class CCtl;
class CFrameItem;
class CSkvItem;
class QLineEdit;
class QSpinBox;
struct ObjChannelRec;

// The value range.
class CScaleRangeState {
public:
    void LoadFromItem(const CCtl& form);
    void ApplyToItem(CCtl& form) const;
    // "%g" of the two ends.
    QString MinimumText() const;
    QString MaximumText() const;
    // Typed ends, read as "%f" reads them (0 for no number).
    void SetMinimumText(const QString& text);
    void SetMaximumText(const QString& text);
    // "Use scale" clicked. bindingChannel: the binding block's current
    // channel while that block is shown; attributeChannelDiscrete: whether
    // the channel-attributes block's channel is discrete while that block
    // is shown. A discrete bound channel gives 0 .. 256, another its limits.
    // False when the click is ignored (a discrete channel of the attributes
    // block): nothing changes.
    bool UseScale(bool checked, const ObjChannelRec* bindingChannel,
                  std::optional<bool> attributeChannelDiscrete = std::nullopt);

    float minimum = 0.0f;
    float maximum = 100.0f;
    bool useScale = false;
};

class CScaleRangeBlock : public CStyleBlock {
    Q_OBJECT
public:
    static constexpr uint16_t kTemplate = 3024;
    static constexpr uint16_t kTemplateNoCheck = 3213;  // the Multilevel bar's
    static constexpr int kMinEdit = 2013;
    static constexpr int kMaxEdit = 2012;
    static constexpr int kUseScale = 2148;

    explicit CScaleRangeBlock(CToolStyleBar* bar) : CStyleBlock(kTemplate, bar) {}
    CScaleRangeState& State() { return m_state; }
    const CScaleRangeState& State() const { return m_state; }
    void LoadFromItem(const CCtl& form);
    void ApplyToItem(CCtl& form) const { m_state.ApplyToItem(form); }
    void RefreshControls() override;

protected:
    bool BuildControls(uint16_t templateId) override;

private:
    void OnUseScale(bool checked);
    CScaleRangeState m_state;
    QPointer<QLineEdit> m_min;
    QPointer<QLineEdit> m_max;
};

// The 3-D frame.
class CBevelState {
public:
    static constexpr uint16_t kFlagVariant = 0x1;
    static constexpr uint16_t kFlagConvex = 0x2;
    static constexpr uint16_t kFlagSystemColors = 0x4;
    static constexpr uint16_t kFlagFilling = 0x8;
    static constexpr int kMinWidth = 1;
    static constexpr int kMaxWidth = 100;

    void LoadFromItem(const CFrameItem& form);
    void ApplyToItem(CFrameItem& form) const;
    void SetFlag(uint16_t flag, bool on) {
        flags = on ? uint16_t(flags | flag) : uint16_t(flags & ~flag);
    }

    uint16_t flags = kFlagVariant | kFlagConvex;
    int width = 1;
    uint16_t fleck = 29;
    uint16_t filling = 24;
    uint16_t shadow = 137;
};

class CBevelBlock : public CStyleBlock {
    Q_OBJECT
public:
    static constexpr uint16_t kTemplate = 3042;
    static constexpr uint16_t kTemplateNoWidth = 3041;
    static constexpr int kFleck = 2158;
    static constexpr int kShadow = 2159;
    static constexpr int kFillingColour = 2160;
    static constexpr int kFilling = 2129;
    static constexpr int kConvex = 2162;
    static constexpr int kConcave = 2163;
    static constexpr int kSystemColors = 2164;
    static constexpr int kWidth = 2165;

    explicit CBevelBlock(CToolStyleBar* bar) : CStyleBlock(kTemplate, bar) {}
    CBevelState& State() { return m_state; }
    const CBevelState& State() const { return m_state; }
    void LoadFromItem(const CFrameItem& form);
    // Takes the controls' values first while the block is shown.
    void ApplyToItem(CFrameItem& form);
    void RefreshControls() override;
    bool OnColorChanged(uint16_t controlId, uint16_t colour) override;

protected:
    bool BuildControls(uint16_t templateId) override;

private:
    void TakeControls();
    CBevelState m_state;
    QPointer<QSpinBox> m_width;
    // The user moved the width: a stored width beyond the spin's range is
    // shown clamped and kept until then.
    bool m_widthTouched = false;
};

// The bit mask.
class CMaskState {
public:
    // The text read as "%x" reads it, keeping the low 16 bits; 0 for no
    // number.
    static uint16_t ParseMask(const QString& text);

    void LoadFromItem(const CCtl& form);
    // The mask and its shift go into the form.
    void StoreMask(CCtl& form) const;
    QString Text() const { return QString::asprintf("%x", unsigned(mask)); }
    bool Bit(int n) const { return (mask >> n) & 1; }
    void SetBit(int n, bool on) {
        mask = on ? uint16_t(mask | (1u << n)) : uint16_t(mask & ~(1u << n));
    }

    uint16_t mask = 0xFFFF;
};

class CMaskBlock : public CStyleBlock {
    Q_OBJECT
public:
    static constexpr uint16_t kTemplate = 3168;
    static constexpr int kEdit = 2086;
    // The box of bit n is 2039 - n.
    static constexpr int kBit0 = 2039;
    static constexpr int BitBox(int n) { return kBit0 - n; }

    explicit CMaskBlock(CToolStyleBar* bar) : CStyleBlock(kTemplate, bar) {}
    CMaskState& State() { return m_state; }
    const CMaskState& State() const { return m_state; }
    void LoadFromItem(const CCtl& form);
    void StoreMask(CCtl& form) const;
    void RefreshControls() override;

protected:
    bool BuildControls(uint16_t templateId) override;

private:
    void ShowBits();
    CMaskState m_state;
    QPointer<QLineEdit> m_edit;
};

// Horizontal or vertical text.
class COrientState {
public:
    void LoadFromItem(const CSkvItem& form);
    void ApplyToItem(CSkvItem& form) const;
    bool vertical = false;
};

class COrientBlock : public CStyleBlock {
    Q_OBJECT
public:
    static constexpr uint16_t kTemplate = 3212;
    static constexpr int kHorizontal = 2086;
    static constexpr int kVertical = 2085;

    explicit COrientBlock(CToolStyleBar* bar) : CStyleBlock(kTemplate, bar) {}
    COrientState& State() { return m_state; }
    const COrientState& State() const { return m_state; }
    void LoadFromItem(const CSkvItem& form);
    void ApplyToItem(CSkvItem& form) const { m_state.ApplyToItem(form); }
    void RefreshControls() override;

protected:
    bool BuildControls(uint16_t templateId) override;

private:
    COrientState m_state;
};
