#pragma once
// The settings page of the trend blocks: everything of a trend but its
// curves (period and buffer, the time axis, the value axis, grid,
// background, font, "Show", "Pointer", caption and resizable frame). It
// edits a private trend and copies its settings into the trend it is
// applied to. The discrete variant (template 3028) has no value axis
// controls; the page follows the kind of the trend it shows.

#include <QPointer>
#include <memory>

#include "blocks/styleblock.h"
#include "forms/trends/trendctl.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

// Keeps period, range and divisions consistent: the period shorter than a
// division of the time axis (once a division lasts 2 s or more), a
// division at least two seconds long, at most one division per two units
// of the range.
struct TrendPeriodCheck {
    // In and out.
    int period = 1;
    int range = 60;
    int divisions = 5;
    // In.
    int unit = 0;
    bool periodChanged = false;
    bool periodInvalid = false;  // the period's edit holds no number
    // Out: the spins' ranges; the period's only when it was cut.
    bool periodLimited = false;
    int periodMax = 32767;
    int divisionsMax = 255;
    bool rangeReset = false;
};
void CheckTrendPeriod(TrendPeriodCheck& check);

class CTrendBlock : public CStyleBlock {
    Q_OBJECT
public:
    static constexpr uint16_t kTemplateAnalogue = 3003;
    static constexpr uint16_t kTemplateDiscrete = 3028;
    // Controls (spins by the spin's id).
    static constexpr int kPeriod = 2081;
    static constexpr int kBuffer = 2086;
    static constexpr int kTimeLabels = 2068;
    static constexpr int kTimeDivisions = 2077;
    static constexpr int kRange = 2079;
    static constexpr int kUnits = 2082;
    static constexpr int kValueLabels = 2087;
    static constexpr int kValueDivisions = 2075;
    static constexpr int kLabelWidth = 2070;
    static constexpr int kDecimals = 2072;
    static constexpr int kGrid = 2065;
    static constexpr int kGridColour = 2066;
    static constexpr int kGridStyle = 402;
    static constexpr int kBackground = 2084;
    static constexpr int kFont = 404;
    static constexpr int kShow = 2014;
    static constexpr int kPointer = 2083;
    static constexpr int kCaption = 2310;
    static constexpr int kCaptionText = 2311;
    static constexpr int kResizable = 2312;

    explicit CTrendBlock(CToolStyleBar* bar);
    ~CTrendBlock() override;

    // The private trend whose settings the page edits.
    CTrendCtl& Work() { return *m_trend; }
    const CTrendCtl& Work() const { return *m_trend; }
    bool IsDiscrete() const { return m_discrete; }
    uint16_t GridStyleCommand() const { return m_gridStyleCommand; }
    // The background colour changed: the curves page shows it too.
    void SetBackgroundHook(std::function<void(uint16_t)> hook) {
        m_backgroundHook = std::move(hook);
    }

    void LoadFromTrend(const CTrendCtl& trend);
    // Reads the controls into the private trend and, with a target, writes
    // its settings into it (the target's curves stay).
    void ApplyToTrend(CTrendCtl* target);
    void CheckPeriodRange(bool periodChanged);

    void RefreshControls() override;
    void ResetContents() override;
    bool OnColorChanged(uint16_t controlId, uint16_t colour) override;
    void OnPopupChoice(uint16_t controlId, uint16_t command) override;

protected:
    bool BuildControls(uint16_t templateId) override;

private:
    void EnableControls();
    void ChooseFont();
    QSpinBox* Spin(int id) const;
    QCheckBox* Check(int id) const;

    std::unique_ptr<CTrendCtl> m_trend;
    uint16_t m_gridStyleCommand = 503;
    bool m_discrete = false;
    bool m_initialised = false;
    std::function<void(uint16_t)> m_backgroundHook;
    QPointer<QComboBox> m_units;
    QPointer<QLineEdit> m_captionText;
};
