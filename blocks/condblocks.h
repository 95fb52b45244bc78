#pragma once
// The condition blocks of the Color Alarms form: the comparison value,
// transparency, which parts of the linked outline are animated, and for
// each of the two states (below and above the threshold, not equal and
// equal, TRUE and FALSE) a base colour, an auxiliary colour and whether the
// state blinks between them. The two states are two tabs showing the same
// colour pair dialog. CCondBlockEx is the bit alarm's block, without the
// value.
//
// CCondState holds the values without widgets; the blocks show them.

#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>

#include "blocks/styleblock.h"

class CColorAlarmCtl;
class CColorPairDlg;
class QLineEdit;
class QTabBar;

// The number at the start of a text as scanf's "%f" reads it in the C
// locale; 0 when there is none, or when it is no finite f32.
float ScanFloat(const QString& text);
// A stored f32 as "%g" shows it, but with as many digits as ScanFloat needs
// to read back the same value: a field shown and read back unchanged keeps
// its value ("%g" alone would round 1234.5678 to 1234.57).
QString FloatText(float value);

class CCondState {
public:
    static constexpr uint8_t kAnimateOutline = 0x1;
    static constexpr uint8_t kAnimateFilling = 0x2;

    void LoadFromItem(const CColorAlarmCtl& form);
    void ApplyToItem(CColorAlarmCtl& form) const;

    // The two captions of the tabs for an alarm kind.
    static std::array<uint32_t, 2> TabCaptionIds(uint8_t alarmKind);
    // The value as the edit shows it: "%x" of the integer for the bit alarm,
    // else "%g" of the float.
    QString ValueText() const;
    // A typed value, read as a float.
    void SetValueText(const QString& text);
    float Value() const;

    // The state the pair dialog shows: 0 on the first tab.
    int Tab() const { return firstTab ? 0 : 1; }
    // Switches to the other tab.
    void FlipTab() { firstTab = !firstTab; }

    uint8_t alarmKind = 1;
    bool firstTab = true;
    bool transparent = false;
    // The 32 bits of the threshold: an f32, an integer for the bit alarm.
    uint32_t value = 0;
    uint8_t animate = kAnimateOutline;
    std::array<uint16_t, 2> baseColour{33, 49};
    std::array<uint16_t, 2> auxColour{38, 54};
    std::array<bool, 2> blinks{false, false};
};

class CCondBlock : public CStyleBlock {
    Q_OBJECT
public:
    static constexpr uint16_t kTemplate = 3006;
    static constexpr uint16_t kTemplateEx = 3007;
    static constexpr int kValueEdit = 2086;
    static constexpr int kTransparent = 2084;
    static constexpr int kOutline = 2128;
    static constexpr int kFilling = 2129;
    static constexpr int kTabs = 2303;

    explicit CCondBlock(CToolStyleBar* bar, uint16_t templateId = kTemplate);

    CCondState& State() { return m_state; }
    const CCondState& State() const { return m_state; }

    virtual void LoadFromItem(const CColorAlarmCtl& form);
    virtual void ApplyToItem(CColorAlarmCtl& form) const;

    void RefreshControls() override;
    CColorPairDlg* PairDialog() const;
    QTabBar* Tabs() const;

protected:
    bool BuildControls(uint16_t templateId) override;

private:
    void OnTabChanged(int index);

    CCondState m_state;
    QPointer<QLineEdit> m_value;
    QPointer<QTabBar> m_tabs;
    QPointer<CColorPairDlg> m_pair;
};

// The bit alarm's block: the same without the value edit.
class CCondBlockEx : public CCondBlock {
    Q_OBJECT
public:
    explicit CCondBlockEx(CToolStyleBar* bar) : CCondBlock(bar, kTemplateEx) {
        State().alarmKind = 3;
    }
};
