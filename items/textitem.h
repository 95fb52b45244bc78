#pragma once
// The Static Text form: its own text of one or more lines (CR LF between
// them) in a font, left, right or centre justified, drawn horizontally or,
// with style flag 0x40, vertically (reading upwards), and turned by a
// geometry. Its item rectangle stays normalised (top the smaller y).

#include <QString>
#include <memory>
#include <optional>

#include "items/skvitem.h"

constexpr ItemKind kKindStaticText = 132;

// Justification word of the text forms.
constexpr uint16_t kJustifyLeft = 0;
constexpr uint16_t kJustifyRight = 1;
constexpr uint16_t kJustifyCentre = 2;

// The DrawText format of a justification word: DT_NOPREFIX, plus DT_RIGHT
// for 1 or DT_CENTER for 2.
uint32_t TextFormatFor(uint16_t justification);

class CText : public CSkvItem {
public:
    static constexpr uint16_t kIconId = 132;

    // Font all zero, justification 0, foreground 15, empty text.
    explicit CText(IItemContext* ctx = nullptr);

    const QString& Text() const { return m_text; }
    void SetText(const QString& text) { m_text = text; }
    const LOGFONT& Font() const { return m_font; }
    void SetFont(const LOGFONT& font) { m_font = font; }
    uint16_t Justification() const { return m_justification; }
    void SetJustification(uint16_t j) { m_justification = j; }
    bool IsVertical() const { return Style() & kStyleVertical; }

    const char* GetRuntimeClass() const override { return "CText"; }
    LOGFONT* GetFontRecord() override { return &m_font; }
    uint16_t* GetJustification() override { return &m_justification; }
    // "<TXTS " with the common attributes normalised, "JST" when not 0, the
    // lines as "STR1", "STR2", ..., the font, the children, then the end tag
    // or "/>". normalise is not used.
    void WriteXml(XmlOut& out, int pageHeight, bool normalise) const override;
    void FitToRect(const CRect& parent) override;
    uint16_t GetIconId() const override { return kIconId; }
    // Any angle for a scalable font (output precision 3 or more) drawn
    // horizontally; otherwise none.
    uint16_t CanRotate() const override;
    // Untransformed: DrawText into the rectangle. With an own or parent
    // geometry, or vertical: the lines turned by the geometry's angle from
    // the transformed corners, clipped to them.
    void Draw(CDC* dc, const CCtlGeometry* transform) override;
    std::optional<QRegion> CreateRegion(const CCtlGeometry*) override { return std::nullopt; }
    ItemKind GetKind() const override { return kKindStaticText; }
    // The common part (line width then 0), the text, the LOGFONT and the
    // justification word.
    void Load(BinaryReader& r) override;
    // The common part under kind 132, the text as a counted string (u32
    // prefix counting the NUL, the NUL stored), the LOGFONT, u16 justification.
    void Save(BinaryWriter& w, ItemKind kind) const override;
    void CopyFrom(const CSkvItem& source) override;
    std::unique_ptr<CSkvItem> Clone() const override;
    int SetEndPoint(int x, int y) override;
    // Foreground colour and font only.
    bool TakesProperty(uint32_t kind) override;

private:
    void Normalise();

    LOGFONT m_font{};
    uint16_t m_justification = kJustifyLeft;
    QString m_text;
};
