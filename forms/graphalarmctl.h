#pragma once
// Graphic Alarms: shows in its rectangle one of several states chosen by the
// bound value: a picture, a text of the text media set, or a text typed in
// directly, each text with its own font, colour, justification and
// blinking. The states are a list of value ranges, or two states chosen by
// a threshold (value above it or not) or by a bit (value zero or not).

#include <QString>
#include <bit>
#include <vector>

#include "items/ctl.h"
#include "items/exttextitem.h"
#include "items/picturemedia.h"
#include "platform/io/recordstrings.h"

// A text state with its value range.
struct CTextRange {
    QString text;
    float minimum = 0.0f;
    float maximum = 0.0f;
};

class CGraphAlarmCtl : public CCtl {
public:
    // Mode word.
    static constexpr uint16_t kModePicture = 1;
    static constexpr uint16_t kModeResourceText = 4;
    static constexpr uint16_t kModeDirectText = 8;
    static constexpr uint16_t kModeTwoStates = 0x8000;
    static constexpr uint16_t kModeBitTest = 0x4000;
    // Stored texts and media names take at most this many units with the NUL.
    static constexpr int kMaxStoredText = 260;
    // Animation ticks per blink step.
    static constexpr int kTicksPerBlink = 6;

    // A picture or media text state: the entry named by source and key, held
    // by counted reference while the media set has it.
    struct MediaState {
        QString source;
        uint32_t key = 0;
        BitmapMediaRef bitmap;
        TextMediaRef text;
        float minimum = 0.0f;
        float maximum = 0.0f;
    };

    // The default form (factory, clone): foreground 3, no states.
    explicit CGraphAlarmCtl(IItemContext* ctx = nullptr);
    // A form placed with a mode word of the style bar's choice.
    CGraphAlarmCtl(uint16_t mode, IItemContext* ctx);

    uint16_t Mode() const { return m_mode; }
    // A new mode word; the states are set again after it.
    void SetMode(uint16_t mode) { m_mode = mode; }
    bool IsTextMode() const;
    bool IsPictureMode() const { return (m_mode & 0xFF) == kModePicture; }
    int StateCount() const { return m_count; }
    int CurrentState() const { return m_current; }
    float Threshold() const { return std::bit_cast<float>(m_threshold); }
    void SetThreshold(float v) { m_threshold = std::bit_cast<uint32_t>(v); }
    const std::vector<CTextRange>& TextRanges() const { return m_texts; }
    const std::vector<MediaState>& MediaStates() const { return m_media; }
    const std::vector<FontRecord>& Fonts() const { return m_fonts; }
    const std::vector<uint8_t>& BlinkFlags() const { return m_blinkFlags; }
    const std::vector<uint16_t>& AuxColors() const { return m_auxColors; }
    bool IsBlinking() const { return m_blinking; }
    bool IsAcknowledged() const { return m_acknowledged; }
    // Direct-text states with their fonts (the blink data sized to match).
    void SetTextStates(std::vector<CTextRange> texts, std::vector<FontRecord> fonts);
    // Picture or media-text states, looked up in the media sets.
    void SetMediaStates(std::vector<MediaState> states, std::vector<FontRecord> fonts = {});
    void SetBlink(int state, bool on, uint16_t auxColor);
    uint16_t DisplayNameId() const;

    // The state of a value: 0/1 of the two-state modes, the range index, or
    // -1 when no range holds it.
    int EvaluateState(float value);
    // The foreground := the state's text colour, or with toggle (while
    // blinking in emulation) the other of text and aux colour; true when it
    // changed.
    virtual bool UpdateTextColor(bool toggle);
    // Picture modes: the rectangle takes the size of the largest picture.
    void FitToPictures();

    // ----- CSkvItem operations -----
    const char* GetRuntimeClass() const override { return "CGraphAlarmCtl"; }
    // "CIN" with the states, their texts or media indexes and, in text
    // modes, one "TXTAT" element per state with its font.
    void WriteXml(XmlOut& out, int pageHeight, bool normalise) const override;
    void FitToRect(const CRect& parent) override;
    uint16_t CanRotate() const override;
    bool CanResize(bool flag) const override { return !IsPictureMode() && CCtl::CanResize(flag); }
    void Draw(CDC* dc, const CCtlGeometry* transform) override;
    ItemKind GetKind() const override { return kKindGraphicAlarms; }
    void Load(BinaryReader& r) override;
    void SetEmulation(bool on, WindowId view, bool recalculate) override;
    void Save(BinaryWriter& w, ItemKind kind) const override;
    void CopyFrom(const CSkvItem& source) override;
    std::unique_ptr<CSkvItem> Clone() const override;
    // Text forms are drawn out by two corners; picture forms are complete
    // at the click with the size of their largest picture.
    int BeginCreate(int x, int y, WindowId view) override;
    int SetEndPoint(int x, int y) override;
    bool Animates() const override { return !m_auxColors.empty(); }
    void AnimateTick(CDC* dc, WindowId window) override;
    void Acknowledge(bool flag) override;

private:
    float ValueAsFloat() const {
        return IsIntValue() ? float(int32_t(ShownValue())) : std::bit_cast<float>(ShownValue());
    }
    bool IsTextRangeList() const { return !(m_mode & kModeTwoStates); }
    uint16_t StateTextColor(int state) const;
    int StateJustification(int state) const;
    void DrawState(CDC& dc, const CRect& rect, const CCtlGeometry* transform, float fontScale);
    void DrawStateText(CDC& dc, int state, const CRect& rect, const CCtlGeometry* transform,
                       float fontScale);
    void FillBackground(CDC& dc, const std::vector<CPoint>& polygon);
    void AcquireMedia(MediaState& state) const;
    void ResizeBlinkData();

    int32_t m_current = 0;
    uint32_t m_threshold = 0;  // f32 bits, or an older file's bit mask
    uint16_t m_mode = kModeDirectText;
    std::vector<MediaState> m_media;
    std::vector<CTextRange> m_texts;
    bool m_acknowledged = false;
    bool m_blinking = false;
    bool m_textRangeChanged = false;
    std::vector<uint8_t> m_blinkFlags;
    std::vector<uint16_t> m_auxColors;
    int32_t m_tickCounter = 0;
    std::vector<FontRecord> m_fonts;
    int32_t m_count = 0;
};
