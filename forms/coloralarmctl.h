#pragma once
// Color Alarms: a two-state alarm that recolours the outline, the filling
// or both of its linked shape. The state comes from the bound value against
// a threshold (trigger: at or above it; equal: exactly it) or from the value
// being zero after the bit mask (bit kind). Each state has a colour and may
// blink with a second colour until an acknowledge command stops it.

#include <array>
#include <bit>

#include "forms/shapectl.h"

constexpr ItemKind kKindColorAlarms = 206;

class CColorAlarmCtl : public CShapeCtl {
public:
    enum AlarmKind : uint8_t { kTrigger = 1, kEqual = 2, kBit = 3 };
    static constexpr uint8_t kColorOutline = 0x1;
    static constexpr uint8_t kColorFilling = 0x2;

    explicit CColorAlarmCtl(IItemContext* ctx = nullptr);

    uint8_t AlarmKind() const { return m_kind; }
    void SetAlarmKind(uint8_t kind) { m_kind = kind; }
    uint8_t Options() const { return m_options; }
    void SetOptions(uint8_t options) { m_options = options; }
    float Threshold() const { return std::bit_cast<float>(m_threshold); }
    void SetThreshold(float threshold) { m_threshold = std::bit_cast<uint32_t>(threshold); }
    uint16_t StateColor(int state) const { return m_stateColors[state & 1]; }
    void SetStateColor(int state, uint16_t color) { m_stateColors[state & 1] = color; }
    bool BlinkFlag(int state) const { return m_blinkFlags[state & 1]; }
    uint16_t BlinkColor(int state) const { return m_blinkColors[state & 1]; }
    void SetBlink(int state, bool on, uint16_t color) {
        m_blinkFlags[state & 1] = on ? 1 : 0;
        m_blinkColors[state & 1] = color;
    }
    uint16_t DefaultColor() const { return m_defaultColor; }
    void SetDefaultColor(uint16_t color) { m_defaultColor = color; }
    // The shape's own colours, written to the file in place of the alarm's.
    uint16_t KeptShapeColor(bool foreground) const { return m_shapeColors[foreground ? 0 : 1]; }
    void KeepShapeColors();
    bool IsAcknowledged() const { return m_acknowledged; }
    bool IsBlinking() const { return m_blinking; }
    // Display names: "Color Trigger Alarm", "Color Equal Alarm", "Color Bit Alarm".
    uint16_t DisplayNameId() const;

    // The state of a value (0 or 1); the form's colours of the coloured
    // parts become the state's colour.
    int Evaluate(float value);
    // Evaluates the current value and gives the coloured parts of the shape
    // the state's colour.
    void UpdateShapeColors();

    // ----- CSkvItem operations -----
    const char* GetRuntimeClass() const override { return "CColorAlarmCtl"; }
    // "CLRR" with the alarm's attributes, then the shape's own element.
    void WriteXml(XmlOut& out, int pageHeight, bool normalise) const override;
    uint16_t CanRotate() const override { return Shape() ? Shape()->CanRotate() : 2; }
    bool CanResize(bool flag) const override { return Shape() && Shape()->CanResize(flag); }
    void Draw(CDC* dc, const CCtlGeometry* transform) override;
    ItemKind GetKind() const override { return kKindColorAlarms; }
    void Load(BinaryReader& r) override;
    void SetEmulation(bool on, WindowId view, bool recalculate) override;
    void Save(BinaryWriter& w, ItemKind kind) const override;
    void CopyFrom(const CSkvItem& source) override;
    std::unique_ptr<CSkvItem> Clone() const override;
    void Acknowledge(bool flag) override { m_acknowledged = !flag; }

private:
    uint8_t m_kind = kTrigger;
    uint8_t m_options = kColorOutline;
    bool m_acknowledged = false;
    bool m_blinking = false;
    // The stored 4 bytes: an f32, or in older files the bit kind's mask.
    uint32_t m_threshold = 0;
    std::array<uint16_t, 2> m_stateColors{47, 27};
    std::array<uint16_t, 2> m_shapeColors{15, 27};
    std::array<uint8_t, 2> m_blinkFlags{0, 0};
    std::array<uint16_t, 2> m_blinkColors{27, 25};
    uint16_t m_defaultColor = 0;
};
