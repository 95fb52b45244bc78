#pragma once
// The colour-and-blinking block of the Dynamic Text form: how the value is
// shown (a number in a chosen format, hexadecimal, one of the channel's
// texts, a date or a time) and the colours: background, the inner and outer
// range colours used while range checking is on, transparency and a
// blinking background.
//
// CBlinkColorState holds the values and the rules of the two lists without
// widgets; CBlinkColorBlock shows them.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "blocks/styleblock.h"

class CCtlText;
class QCheckBox;
class QComboBox;

// The entries of a combo string: one per line break; text after the last
// line break is no entry.
QStringList ComboEntries(const QString& text);

class CBlinkColorState {
public:
    // The display entries and their codes.
    enum Display { kFloat = 0, kHex = 1, kText = 2, kDate = 3, kTime = 4 };
    static constexpr int kDisplayCount = 5;
    static constexpr uint32_t kIdsDisplays = 1043;
    static constexpr uint32_t kIdsFormats = 1044;
    static constexpr uint32_t kIdsTexts = 1045;
    static constexpr int kFormatMax = 3;

    // The format list of a display entry (empty for those without formats).
    static QStringList FormatEntries(int displayIndex);
    // The display code of a display entry and a format entry.
    static int8_t CodeOf(int displayIndex, int formatIndex);

    void LoadFromItem(const CCtlText& form);
    // The format, the display code, the range and blinking colours and the
    // flags; the background goes in with the form's colours.
    void ApplyToItem(CCtlText& form) const;

    // The display list's choice: refills the formats and chooses one of
    // them (the entry of the format, else the first; for texts the entry
    // formatIndex).
    void SelectDisplay(int index);
    // The format list's choice; an index outside the list chooses the first.
    void SelectFormat(int index);
    // Range checking off also ends blinking.
    void SetRangeCheck(bool on);
    // A new form takes the number format the list shows, also when the
    // block holds none (no form was loaded) or one the list lacks.
    void ForNewForm();

    uint16_t background = 0;
    uint16_t inner = 14;
    uint16_t outer = 12;
    uint16_t blinkBackground = 25;
    bool rangeCheck = false;
    bool transparent = false;
    bool blink = false;
    int displayIndex = 0;
    int formatIndex = 0;
    QString format;
    int8_t displayCode = 0;
};

class CBlinkColorBlock : public CStyleBlock {
    Q_OBJECT
public:
    static constexpr uint16_t kTemplate = 1038;
    static constexpr int kDisplayCombo = 1039;
    static constexpr int kFormatCombo = 1040;
    static constexpr int kBackground = 1024;
    static constexpr int kInner = 1041;
    static constexpr int kOuter = 1042;
    static constexpr int kBlinkBackground = 1044;
    static constexpr int kCheck = 1043;
    static constexpr int kTransparent = 2256;
    static constexpr int kBlink = 2255;

    explicit CBlinkColorBlock(CToolStyleBar* bar) : CStyleBlock(kTemplate, bar) {}

    CBlinkColorState& State() { return m_state; }
    const CBlinkColorState& State() const { return m_state; }
    void LoadFromItem(const CCtlText& form);
    void RefreshControls() override;
    bool OnColorChanged(uint16_t controlId, uint16_t colour) override;

protected:
    bool BuildControls(uint16_t templateId) override;

private:
    void ShowFormats();
    void UpdateEnabled();

    CBlinkColorState m_state;
    QPointer<QComboBox> m_display;
    QPointer<QComboBox> m_format;
};
