#pragma once
// Multicolor Alarms: a list of value ranges, each with a colour and a blink
// switch, recolouring the outline, the filling or both of the linked shape;
// default colours hold for values outside every range. A blinking range
// alternates with the shade 7 of its colour's ramp on the animation timer.

#include <vector>

#include "forms/shapectl.h"

constexpr ItemKind kKindMulticolorAlarmsForm = kKindMulticolorAlarms;

// One range, 12 bytes on file: f32 minimum, f32 maximum, u16 colour (bits
// 0..14 the palette index, bit 15 the range blinks), u16 reserved.
struct ColorRange {
    static constexpr uint16_t kBlinks = 0x8000;
    float minimum = 0.0f;
    float maximum = 0.0f;
    uint16_t color = 0;
    friend bool operator==(const ColorRange&, const ColorRange&) = default;
};

// The second colour of a blinking range: entry 7 of the colour's 16-entry
// shade ramp, at most 255.
uint16_t BlinkShade(uint16_t color);

class CMultiAlarmCtl : public CShapeCtl {
public:
    static constexpr uint16_t kDisplayNameId = 707;
    static constexpr uint8_t kColorOutline = 0x1;
    static constexpr uint8_t kColorFilling = 0x2;
    // Animation ticks per blink step.
    static constexpr int kTicksPerBlink = 6;
    static constexpr size_t kRangeRecordSize = 12;

    explicit CMultiAlarmCtl(IItemContext* ctx = nullptr);

    uint8_t Options() const { return m_options; }
    void SetOptions(uint8_t options) { m_options = options; }
    uint16_t DefaultOutlineColor() const { return m_defaultOutline; }
    uint16_t DefaultFillingColor() const { return m_defaultFilling; }
    void SetDefaultColors(uint16_t outline, uint16_t filling) {
        m_defaultOutline = outline, m_defaultFilling = filling;
    }
    const std::vector<ColorRange>& Ranges() const { return m_ranges; }
    void SetRanges(std::vector<ColorRange> ranges) { m_ranges = std::move(ranges); }
    int CurrentRange() const { return m_currentRange; }
    uint16_t CurrentColor() const { return m_currentColor; }
    bool BlinkPhase() const { return m_blinkPhase; }
    bool IsAcknowledged() const { return m_acknowledged; }
    uint16_t DisplayNameId() const { return kDisplayNameId; }

    // The first range holding a value (min <= v < max, or min = max = v); -1.
    int FindRange(float value) const;
    // Follows the value into its range and, with blink, steps the blink of
    // a blinking range; true when a colour of the shape changed.
    bool UpdateColors(bool blink);
    // The shape's coloured parts := the plain colour of the value's range,
    // or the default colours.
    void UpdateShapeColors();
    bool HasBlinkingRange() const;

    // ----- CSkvItem operations -----
    const char* GetRuntimeClass() const override { return "CMultiAlarmCtl"; }
    void WriteXml(XmlOut& out, int pageHeight, bool normalise) const override;
    void Draw(CDC* dc, const CCtlGeometry* transform) override;
    ItemKind GetKind() const override { return kKindMulticolorAlarms; }
    // The shape part, the options, a u32 range count and the ranges.
    void Load(BinaryReader& r) override;
    void SetEmulation(bool on, WindowId view, bool recalculate) override;
    void Save(BinaryWriter& w, ItemKind kind) const override;
    void CopyFrom(const CSkvItem& source) override;
    std::unique_ptr<CSkvItem> Clone() const override;
    bool Animates() const override { return HasBlinkingRange(); }
    void AnimateTick(CDC* dc, WindowId window) override;
    void Acknowledge(bool flag) override;

private:
    uint8_t m_options = kColorOutline;
    int32_t m_tickCounter = 0;
    uint16_t m_defaultOutline = 1;
    uint16_t m_defaultFilling = 2;
    uint16_t m_currentColor = 0;
    std::vector<ColorRange> m_ranges;
    bool m_blinkPhase = false;
    bool m_drawing = false;
    bool m_acknowledged = false;
    int32_t m_currentRange = -1;
};
