#pragma once
// The Devices form: a measuring instrument drawn as a straight scale,
// vertical or horizontal, with up to three levels of marks and their
// numbers, the range strip of the channel's alarm and warning limits beside
// the axis, and a slider that points at the value. A controlling slider is
// dragged by the operator in emulation and writes its position to a
// channel. Its settings are edited through the property table it builds.

#include <array>
#include <cstdint>
#include <vector>

#include "items/ctl.h"

// One level of scale marks, 20 bytes in the file.
struct DeviceMarkLevel {
    uint32_t used = 1;
    // Divisions of one division of the level above (level 1: of the scale).
    uint8_t partition = 5;
    uint8_t markSize = 12;
    uint32_t numbers = 1;
    uint32_t bold = 0;
    uint8_t fontSize = 14;
    uint8_t intDigits = 4;
    uint8_t fracDigits = 1;
};

// The minimum or maximum mark: an attribute of the bound channel, or a
// constant; 12 bytes in the file.
struct DeviceBoundMark {
    uint32_t useBind = 1;
    float constant = 0.0f;
    uint8_t attribute = 27;
};

// The channel a controlling slider writes to; 12 bytes in the file.
struct DeviceSliderBinding {
    uint32_t object = 0;
    uint32_t channel = 0;
    uint16_t attribute = 0;
};

class CDeviceCtl : public CCtl {
public:
    static constexpr ItemKind kKind = 242;

    static constexpr uint8_t kFlagVertical = 0x1;
    static constexpr uint8_t kFlagSliderShown = 0x2;
    static constexpr uint8_t kFlagSliderControls = 0x4;
    static constexpr uint8_t kFlagRangeCheck = 0x8;

    // Changed parts since the last full paint.
    static constexpr uint16_t kPartValue = 0x1;
    static constexpr uint16_t kPartLimits = 0x2;
    static constexpr uint16_t kPartLimitValues = 0x4;
    static constexpr uint16_t kPartSlider = 0x8;

    // The alarm and warning limits and the scale limits of a channel.
    static constexpr uint8_t kAttrHLimit = 26;
    static constexpr uint8_t kAttrLLimit = 27;
    static constexpr uint8_t kAttrHAlarm = 28;
    static constexpr uint8_t kAttrLAlarm = 29;
    static constexpr uint8_t kAttrHWarning = 30;
    static constexpr uint8_t kAttrLWarning = 31;

    // The most scale divisions one paint draws marks for: a finer level
    // that would pass it is left out.
    static constexpr int kMaxMarks = 2000;
    // The widest number a mark label takes, and its most decimals.
    static constexpr int kMaxNumberWidth = 20;
    static constexpr int kPropertyCount = 67;

    explicit CDeviceCtl(IItemContext* ctx = nullptr);
    ~CDeviceCtl() override;

    // ----- CSkvItem and CCtl operations -----
    ItemKind GetKind() const override { return kKind; }
    uint16_t CanRotate() const override { return 0; }
    void SetBinding(const ChannelBinding& binding, bool keepAttribute) override;
    void MapChannelsToIndex(std::span<const ObjChannelRec> table) override;
    void MapIndexToChannels(uint16_t sourceId, std::span<const ObjChannelRec> objectTable,
                            std::span<const ObjChannelRec> channelTable) override;
    void FitToRect(const CRect& parent) override;
    bool CollectBindings(std::vector<ItemBindingRec>& out) override;
    void CollectBindingGroups(std::vector<BindingGroup>& groups, int& count, bool ordinaryPass,
                              std::vector<CCtl*>* textForms) override;
    void SetValue(uint32_t raw, uint16_t flags) override;
    void CountBindings(int& count, int& apartCount) override;
    int SetOwnerWnd(WindowId window) override;
    void Draw(CDC* dc, const CCtlGeometry* transform) override;
    bool OnLButtonDown(WindowId window, int x, int y, const CCtlGeometry* transform,
                       uint32_t flags) override;
    bool OnMouseDrag(int x, int y) override;
    void EndMouseDrag() override;
    void Load(BinaryReader& r) override;
    void SetEmulation(bool on, WindowId view, bool recalculate) override;
    CSkvItem* HitTest(int x, int y, bool precise, const CCtlGeometry* transform) override;
    void Save(BinaryWriter& w, ItemKind kind) const override;
    void CopyFrom(const CSkvItem& source) override;
    std::unique_ptr<CSkvItem> Clone() const override;
    void AssignNewId(IItemScreen& screen) override;
    int SetEndPoint(int x, int y) override;
    void WriteXml(XmlOut& out, int pageHeight, bool normalise) const override;
    LOGFONT* GetFontRecord() override { return &m_font; }
    uint16_t* GetJustification() override { return &m_justification; }

    // ----- property table -----
    HRESULT GetPropertyTable(std::vector<PropertyItem>* table) override;
    HRESULT ApplyProperty(const PropertyItem& item) override;
    HRESULT UpdateDependentProperties(IPropertySource* source, IPropertyList* list) override;

    // ----- the scale -----
    // The limits from the bound channel (or the constants), the slider's
    // value from its channel; then the slider scale, and a repaint.
    void LoadMarks();
    void UpdateSliderScale();
    // The axis and end marks for the form's rectangle through a transform.
    void ComputeLayout(const CCtlGeometry* parent);

    bool IsVertical() const { return m_flags & kFlagVertical; }
    bool IsSliderShown() const { return m_flags & kFlagSliderShown; }
    bool IsSliderControl() const { return m_flags & kFlagSliderControls; }
    bool IsRangeCheck() const { return m_flags & kFlagRangeCheck; }
    void SetFlag(uint8_t flag, bool on) { m_flags = on ? m_flags | flag : m_flags & ~flag; }
    uint8_t Flags() const { return m_flags; }
    void SetFlags(uint8_t flags) { m_flags = flags; }

    std::array<DeviceMarkLevel, 3>& Levels() { return m_levels; }
    const std::array<DeviceMarkLevel, 3>& Levels() const { return m_levels; }
    std::array<DeviceBoundMark, 2>& BoundMarks() { return m_marks; }
    const std::array<DeviceBoundMark, 2>& BoundMarks() const { return m_marks; }
    DeviceSliderBinding& SliderBinding() { return m_slider; }
    const DeviceSliderBinding& SliderBinding() const { return m_slider; }
    int16_t SliderSize() const { return m_sliderSize; }
    void SetSliderSize(int16_t size) { m_sliderSize = size; }
    uint8_t RangesWidth() const { return m_rangesWidth; }
    void SetRangesWidth(uint8_t width) { m_rangesWidth = width; }
    uint16_t InnerColor() const { return m_innerColor; }
    uint16_t OuterColor() const { return m_outerColor; }
    void SetRangeColors(uint16_t inner, uint16_t outer) {
        m_innerColor = inner, m_outerColor = outer;
    }
    const LOGFONT& Font() const { return m_font; }

    // Run-time state.
    float SliderValue() const { return m_sliderValue; }
    // The value of a limit attribute (26..31) as the range strip takes it.
    float LimitValue(uint8_t attribute) const;
    void SetLimitValue(uint8_t attribute, float value);
    float SliderScale() const { return m_sliderScale; }
    uint16_t ChangedParts() const { return m_changedParts; }
    bool IsDragging() const { return m_dragging; }
    const CRect& SliderRect() const { return m_sliderRect; }
    const CRect& StripRect() const { return m_stripRect; }
    const std::array<CPoint, 4>& AxisPoints() const { return m_axis; }
    // The value shown, as a float.
    float ValueAsFloat(uint32_t raw) const;

private:
    // The slider rectangle for a value, from the layout.
    CRect SliderRectFor(float value) const;
    // The slider rectangle stretched along the whole axis.
    CRect SliderTrack() const;
    void RepaintSlider();
    void DrawRangeStrip(CDC& dc);
    void DrawMarks(CDC& dc);
    void DrawSlider(CDC& dc);
    static int LimitIndex(uint8_t attribute);

    std::array<DeviceMarkLevel, 3> m_levels;
    std::array<DeviceBoundMark, 2> m_marks;
    uint8_t m_reserved1 = 0;
    uint8_t m_reserved2 = 0;
    uint16_t m_justification = 0;
    LOGFONT m_font;
    uint8_t m_flags = kFlagVertical | kFlagSliderShown | kFlagRangeCheck;
    uint16_t m_innerColor = 127;
    uint16_t m_outerColor = 47;
    uint8_t m_rangesWidth = 3;
    DeviceSliderBinding m_slider;
    int16_t m_sliderSize = 12;

    float m_sliderValue = 0.0f;
    // Attributes 30, 28, 31, 29, 27, 26 in that order.
    std::array<float, 6> m_limitValues{};
    CRect m_sliderRect;
    CRect m_stripRect;
    bool m_dragging = false;
    // P0 tip of the first end mark, P1 axis start, P2 axis end, P3 tip of
    // the last end mark.
    std::array<CPoint, 4> m_axis{};
    // Where the axis lies across the form, set by the layout.
    CRect m_layoutRect;
    uint16_t m_changedParts = 0;
    float m_sliderScale = 0.0f;
};
