#pragma once
// The Dynamic Text form: a rectangle that shows the value of one bound
// channel attribute as text: the number in a chosen format or in hex, a
// text about the channel (name, units, coding, text value), or a date or a
// time. In emulation the text takes a range colour from the level that
// comes with each value, and the background can blink until the form is
// acknowledged.

#include <QString>
#include <cstdint>
#include <string_view>

#include "items/ctl.h"

class CCtlText : public CCtl {
public:
    static constexpr ItemKind kKind = kKindDynamicText;

    // Presentation codes; any other code shows the number.
    enum Presentation : int8_t {
        kShowNumber = 0,
        kShowHex = 1,
        kShowName = 2,
        kShowUnits = 3,
        kShowDate = 4,
        kShowTime = 5,
        kShowCoding = 7,
        kShowValueText = 8,
    };
    static constexpr uint8_t kFlagRangeColors = 0x1;
    static constexpr uint8_t kFlagTransparent = 0x2;
    // The attribute that carries a time of its own.
    static constexpr uint8_t kAttrTime = 45;

    // The number formats a form may use: printf conversions without the "%".
    // A stored descriptor that is not one of them counts as none.
    static bool IsKnownDescriptor(std::string_view descriptor);

    explicit CCtlText(IItemContext* ctx = nullptr);
    ~CCtlText() override;

    // ----- CSkvItem and CCtl operations -----
    const char* GetRuntimeClass() const override { return "CCtlText"; }
    ItemKind GetKind() const override { return kKind; }
    LOGFONT* GetFontRecord() override { return &m_font; }
    uint16_t* GetJustification() override { return &m_justification; }
    void SetValue(uint32_t raw, uint16_t flags) override;
    void Draw(CDC* dc, const CCtlGeometry* transform) override;
    void Load(BinaryReader& r) override;
    void Save(BinaryWriter& w, ItemKind kind) const override;
    void SetEmulation(bool on, WindowId view, bool recalculate) override;
    void CopyFrom(const CSkvItem& source) override;
    std::unique_ptr<CSkvItem> Clone() const override;
    void AnimateTick(CDC* dc, WindowId window) override;
    bool Animates() const override { return m_blinkOn; }
    void Acknowledge(bool undo) override;
    void WriteXml(XmlOut& out, int pageHeight, bool normalise) const override;
    bool TakesProperty(uint32_t kind) override;

    // The text colour for the range level, and with toggle the next blink
    // phase of the background; true when either differs from the plain look.
    virtual bool UpdateColors(bool toggle);

    // ----- fields -----
    const LOGFONT& Font() const { return m_font; }
    void SetFont(const LOGFONT& font) { m_font = font; }
    int16_t Justification() const { return int16_t(m_justification); }
    void SetJustification(int16_t justification) { m_justification = uint16_t(justification); }
    // The format descriptor; an unknown one is stored as none.
    const char* Descriptor() const { return m_descriptor; }
    void SetDescriptor(std::string_view descriptor);
    int8_t PresentationCode() const { return m_presentation; }
    void SetPresentation(int8_t code) { m_presentation = code; }
    uint8_t Flags() const { return m_flags; }
    void SetFlags(uint8_t flags) { m_flags = flags; }
    bool RangeColors() const { return m_flags & kFlagRangeColors; }
    uint16_t InnerColor() const { return m_innerColor; }
    uint16_t OuterColor() const { return m_outerColor; }
    void SetRangeColors(uint16_t inner, uint16_t outer) {
        m_innerColor = inner, m_outerColor = outer;
    }
    bool BlinkOn() const { return m_blinkOn; }
    void SetBlinkOn(bool on) { m_blinkOn = on; }
    uint16_t BlinkColor() const { return m_blinkColor; }
    void SetBlinkColor(uint16_t colour) { m_blinkColor = colour; }

    // Run-time state.
    const QString& ShownText() const { return m_shownText; }
    uint16_t TextColor() const { return m_textColor; }
    uint8_t RangeLevel() const { return m_rangeLevel; }
    bool IsBlinking() const { return m_blinking; }
    bool IsAcknowledged() const { return m_acknowledged; }
    uint16_t SavedBackground() const { return m_savedBackground; }
    // The time the date and time presentations show.
    uint32_t TimeValue() const { return m_timeValue; }

    // Rebuilds the shown text from the value, as each drawing does.
    void BuildText();

private:
    void StoreTime(uint32_t seconds);
    uint32_t Now() const;

    LOGFONT m_font;
    uint16_t m_justification = 0;
    QString m_shownText;
    char m_descriptor[4] = {};
    uint16_t m_innerColor = 127;
    uint16_t m_outerColor = 47;
    uint8_t m_rangeLevel = 0;
    uint8_t m_reserved1 = 0;
    uint8_t m_reserved2 = 0;
    uint16_t m_savedBackground = 0;
    uint16_t m_textColor = 0;
    uint16_t m_blinkColor = 25;
    bool m_blinkOn = false;
    bool m_hasAcknowledge = false;
    bool m_blinking = false;
    bool m_acknowledged = false;
    int32_t m_passCounter = 0;
    int8_t m_presentation = kShowNumber;
    uint8_t m_flags = 0;
    // Seconds since 1970 as the 4 unsigned bytes of the value.
    uint32_t m_timeValue = 0;
};
