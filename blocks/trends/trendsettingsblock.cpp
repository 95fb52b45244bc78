/*
 * Builds the trend settings page and moves values both ways between its controls and a private
 * CTrendCtl. LoadFromTrend fills that trend and RefreshControls shows it. Colours and the font go
 * into it as soon as they are chosen, while the other edits stay in the controls until
 * ApplyToTrend collects them and, given a target, copies the result there. CheckTrendPeriod does
 * the arithmetic that keeps the time values consistent, and CheckPeriodRange runs it on the spins.
 * Both depend on m_initialised: while it is false, as during building and refreshing, the spins
 * are not checked.
 */
#include "blocks/trends/trendsettingsblock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>
#include <cmath>

#include "blocks/colorbutton.h"
#include "blocks/lineblocks.h"
#include "blocks/stylechoices.h"
#include "blocks/toolstylebar.h"
#include "platform/core/saturate.h"
#include "platform/ui/stringtable.h"

void CheckTrendPeriod(TrendPeriodCheck& c) {
    c.periodLimited = false;
    c.rangeReset = false;
    // An unreadable period that is just being typed leaves the struct as it came in.
    // CheckPeriodRange tests the same condition and then leaves the spins alone, so the user can
    // finish typing.
    if (c.periodChanged && c.periodInvalid) return;
    if (c.range < 2 || c.range > 65536) {
        c.range = 2;
        c.rangeReset = true;
    }
    // The factor turns the range into seconds; a unit other than 1, 2 or 3 counts as seconds. 64
    // bits are needed: 32767 days are 2831068800 s, more than a signed 32-bit int holds.
    int64_t factor = 1;
    if (c.unit == 1) factor = 60;
    if (c.unit == 2) factor = 3600;
    if (c.unit == 3) factor = 86400;
    const int64_t rangeSeconds = int64_t(c.range) * factor;
    const int divisions = std::max(1, c.divisions);
    const int64_t divisionSeconds = RoundToInt(double(rangeSeconds) / divisions);
    // With 60 s in 5 divisions, a division lasts 12 s: a period of 12 or more becomes 6, and 11
    // becomes the largest allowed. Half of a 1 s division truncates to 0 and is raised to 1.
    if (c.period >= divisionSeconds) {
        c.period = int(std::max<double>(std::trunc(double(divisionSeconds) * 0.5), 1.0));
        c.periodLimited = true;
        c.periodMax = divisionSeconds < 2 ? 1 : int(std::min<int64_t>(divisionSeconds - 1, 32767));
    } else {
        c.periodMax = 32767;
    }
    // The period was checked against the old count. Fewer divisions only make each one longer, so
    // it still fits after this cut. 60 s with 40 divisions gives 30.
    if (rangeSeconds < 2 * int64_t(c.divisions))
        c.divisions = int(std::max<int64_t>(rangeSeconds / 2, 2));
    // This limit counts units, not seconds: a range of 10 hours allows 5 divisions. The count
    // itself may still be higher here; CheckPeriodRange sets the spin's range first, which brings
    // it down.
    c.divisionsMax = int(std::clamp<int64_t>(rangeSeconds / 2 / factor, 2, 255));
}

CTrendBlock::CTrendBlock(CToolStyleBar* bar)
    : CStyleBlock(kTemplateAnalogue, bar), m_trend(std::make_unique<CTrendCtl>()) {}

CTrendBlock::~CTrendBlock() = default;

// Null before the controls are built, and for the value axis spins on a discrete page; setSpin in
// RefreshControls relies on that to skip them.
QSpinBox* CTrendBlock::Spin(int id) const {
    return findChild<QSpinBox*>(QString::number(id));
}

QCheckBox* CTrendBlock::Check(int id) const {
    return findChild<QCheckBox*>(QString::number(id));
}

// Works before the controls exist too: the private trend keeps the values, and BuildControls ends
// with a refresh that shows them.
void CTrendBlock::LoadFromTrend(const CTrendCtl& trend) {
    m_trend->CopySettings(trend);
    m_trend->CopyCaption(&trend);
    if (HasControls()) RefreshControls();
}

// Drops only the private trend's curves and caption text; period, colours, font and options stay
// as they were.
void CTrendBlock::ResetContents() {
    m_trend->Curves().clear();
    m_trend->SetWindowText(std::nullopt);
    RefreshControls();
}

bool CTrendBlock::BuildControls(uint16_t templateId) {
    if (templateId != kTemplateAnalogue && templateId != kTemplateDiscrete) return false;
    // Stays false until the page is complete, because CheckPeriodRange needs the period, range and
    // divisions spins and the units list together.
    m_initialised = false;
    m_discrete = templateId == kTemplateDiscrete;
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setSpacing(2);
    int row = 0;
    const auto spin = [&](int id, const QString& text, int low, int high) {
        grid->addWidget(new QLabel(text, this), row, 0);
        auto* box = new QSpinBox(this);
        box->setObjectName(QString::number(id));
        // Set before connecting: a low limit above 0 moves the new spin off its initial 0, and
        // that change must not mark the page modified.
        box->setRange(low, high);
        grid->addWidget(box, row++, 1, 1, 2);
        connect(box, &QSpinBox::valueChanged, this, [this, id] {
            SetModified();
            if (id == kPeriod) CheckPeriodRange(true);
            if (id == kRange || id == kTimeDivisions) CheckPeriodRange(false);
        });
        return box;
    };
    // Unlike the spin helper, this does not advance the row, so that other controls can share it;
    // callers move on with ++row or with the last control of the row.
    const auto check = [&](int id, const QString& text, int column = 0, int span = 3) {
        auto* box = new QCheckBox(text, this);
        box->setObjectName(QString::number(id));
        grid->addWidget(box, row, column, 1, span);
        // clicked comes only from the user, not from setChecked, so a refresh does not mark the
        // page modified through here.
        connect(box, &QCheckBox::clicked, this, [this] {
            SetModified();
            EnableControls();
        });
        return box;
    };
    const auto separator = [&] {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        grid->addWidget(line, row++, 0, 1, 3);
    };
    spin(kPeriod, m_discrete ? UiText(u"Period (s):") : UiText(u"Period (sec):"), 1,
         32767);
    spin(kBuffer, UiText(u"Buffer:"), CTrendCtl::kMinBuffer, CTrendCtl::kMaxBuffer);
    separator();
    check(kTimeLabels,
          m_discrete ? UiText(u"Horizontal Axis") : UiText(u"Horizontal axis"));
    ++row;
    spin(kTimeDivisions, UiText(u"Number of Div:"), 2, 255);
    spin(kRange, UiText(u"Range:"), 1, 32767);
    grid->addWidget(new QLabel(UiText(u"Units:"), this), row, 0);
    m_units = new QComboBox(this);
    m_units->setObjectName(QString::number(kUnits));
    // The order is the unit number used by CheckTrendPeriod and SetRangeUnit: 0 seconds, 1
    // minutes, 2 hours, 3 days. Filling the list selects entry 0, which is why the signal is
    // connected afterwards.
    m_units->addItems({UiText(u"sec"), UiText(u"min"), UiText(u"hour"),
                       UiText(u"day")});
    grid->addWidget(m_units, row++, 1, 1, 2);
    connect(m_units, &QComboBox::currentIndexChanged, this, [this] {
        SetModified();
        CheckPeriodRange(false);
    });
    separator();
    check(kValueLabels,
          m_discrete ? UiText(u"Vertical Axis") : UiText(u"Vertical axis"));
    ++row;
    if (!m_discrete) {
        spin(kValueDivisions, UiText(u"Number of Div:"), 2, 255);
        spin(kLabelWidth, UiText(u"Char. cell:"), 1, 20);
        spin(kDecimals, UiText(u"Digits:"), 0, 19);
    }
    separator();
    check(kGrid, UiText(u"Grid"), 0, 1);
    grid->addWidget(AddColorButton(*this, kGridColour, UiText(u"Grid colour")), row, 1);
    grid->addWidget(AddStyleButton(*this, kGridStyle, UiText(u"Grid style")), row++, 2);
    grid->addWidget(
        new QLabel(m_discrete ? UiText(u"Bg Col:") : UiText(u"Bg Col"), this), row,
        0);
    grid->addWidget(AddColorButton(*this, kBackground, UiText(u"Background")), row++, 1);
    grid->addWidget(
        new QLabel(m_discrete ? UiText(u"Font:") : UiText(u"Fonts:"), this), row, 0);
    auto* font = new QPushButton(this);
    font->setObjectName(QString::number(kFont));
    grid->addWidget(font, row++, 1, 1, 2);
    connect(font, &QPushButton::clicked, this, [this] { ChooseFont(); });
    check(kShow, UiText(u"Show"), 0, 1);
    check(kPointer, UiText(u"Pointer"), 1, 2);
    ++row;
    separator();
    check(kCaption, UiText(u"Caption"), 0, 1);
    m_captionText = new QLineEdit(this);
    m_captionText->setObjectName(QString::number(kCaptionText));
    grid->addWidget(m_captionText, row++, 1, 1, 2);
    connect(m_captionText, &QLineEdit::textEdited, this, [this] { SetModified(); });
    check(kResizable, UiText(u"Resizable"));
    ++row;
    // The font of a page that has none yet is the bar's.
    if (m_trend->WindowFont().FaceName().isEmpty() && Bar()) {
        LOGFONT f = Bar()->Choices().GetFontRecord();
        // In a LOGFONT a negative height is the character height without internal leading; 400 is
        // the normal weight.
        f.lfHeight = -10;
        f.lfWeight = 400;
        m_trend->SetWindowFont(f);
    }
    RefreshControls();
    m_initialised = true;
    ClearModified();
    return true;
}

// Greys out what belongs to an unchecked box. Greyed controls keep their values, and ApplyToTrend
// still reads the spins and the units from them.
void CTrendBlock::EnableControls() {
    const auto on = [this](int id) {
        QCheckBox* box = Check(id);
        return box && box->isChecked();
    };
    const auto enable = [this](int id, bool e) {
        if (QWidget* w = findChild<QWidget*>(QString::number(id))) w->setEnabled(e);
    };
    for (int id : {kTimeDivisions, kUnits, kRange}) enable(id, on(kTimeLabels));
    if (!m_discrete)
        for (int id : {kValueDivisions, kLabelWidth, kDecimals}) enable(id, on(kValueLabels));
    enable(kGridColour, on(kGrid));
    enable(kGridStyle, on(kGrid));
    enable(kCaptionText, on(kCaption));
}

void CTrendBlock::RefreshControls() {
    // The spin test lets the call from BuildControls through even if HasControls does not yet
    // report the page as built.
    if (!HasControls() && !Spin(kPeriod)) return;
    // The old value is restored at the end rather than set to true, since BuildControls calls this
    // while the page is still being set up.
    const bool was = m_initialised;
    m_initialised = false;
    for (const auto& [id, colour] :
         {std::pair<int, uint16_t>{kGridColour, m_trend->GetColorIndex(true)},
          {kBackground, m_trend->GetColorIndex(false)}}) {
        SetButtonBitmap(this, id, 509);
        if (auto* b = qobject_cast<CStyleColorButton*>(Button(id))) {
            b->SetColor(colour);
            b->PaintSwatch(Palette());
        }
    }
    CStyleChoices().SetPenStyle(m_trend->GridStyle(), &m_gridStyleCommand);
    // 501 stands in for the button's picture only; a zero m_gridStyleCommand stays zero.
    SetButtonBitmap(this, kGridStyle, m_gridStyleCommand ? m_gridStyleCommand : 501);
    const auto setCheck = [this](int id, bool on) {
        if (QCheckBox* box = Check(id)) {
            const QSignalBlocker quiet(box);
            box->setChecked(on);
        }
    };
    setCheck(kTimeLabels, m_trend->HasOption(CTrendCtl::kOptTimeLabels));
    setCheck(kValueLabels, m_trend->HasOption(CTrendCtl::kOptValueLabels));
    setCheck(kGrid, m_trend->HasOption(CTrendCtl::kOptGrid));
    setCheck(kPointer, m_trend->HasOption(CTrendCtl::kOptPointer));
    setCheck(kShow, m_trend->State() & CSkvItem::kStateShow);
    setCheck(kCaption, m_trend->HasCaption());
    setCheck(kResizable, m_trend->IsResizable());
    const auto setSpin = [this](int id, int value) {
        if (QSpinBox* box = Spin(id)) {
            const QSignalBlocker quiet(box);
            box->setValue(value);
        }
    };
    // Must come before the spins are filled, because both division counts are read from the scales
    // and not from the trend itself.
    m_trend->BuildScales();
    setSpin(kPeriod, m_trend->Period());
    setSpin(kRange, m_trend->Range());
    setSpin(kTimeDivisions, m_trend->Plot().TimeScale()->Divisions());
    setSpin(kValueDivisions, m_trend->Plot().ValueScale()->RequestedDivisions());
    setSpin(kLabelWidth, m_trend->LabelWidth());
    setSpin(kDecimals, m_trend->Decimals());
    setSpin(kBuffer, m_trend->BufferLength());
    if (m_units) {
        const QSignalBlocker quiet(m_units);
        m_units->setCurrentIndex(std::min<int>(m_trend->RangeUnit(), 3));
    }
    LOGFONT font = m_trend->WindowFont();
    DrawFontSample(Button(kFont), &font);
    if (m_backgroundHook) m_backgroundHook(m_trend->GetColorIndex(false));
    if (m_captionText) {
        const QSignalBlocker quiet(m_captionText);
        // The edit is empty while the caption is off, even if the trend still holds a text.
        m_captionText->setText(
            m_trend->HasCaption() && m_trend->WindowText() ? *m_trend->WindowText() : QString());
    }
    EnableControls();
    m_initialised = was;
}

// Reads the spins, has CheckTrendPeriod correct the values and writes them back with new limits.
// With 60 s in 5 divisions, an entered period of 20 turns into 6 with a maximum of 11; the next
// check that finds the period fitting raises the maximum to 32767 again.
void CTrendBlock::CheckPeriodRange(bool periodChanged) {
    QSpinBox* period = Spin(kPeriod);
    QSpinBox* range = Spin(kRange);
    QSpinBox* divisions = Spin(kTimeDivisions);
    if (!m_initialised || !period || !range || !divisions || !m_units) return;
    // Corrections of the spins come back here; they are final.
    m_initialised = false;
    TrendPeriodCheck c;
    c.period = period->value();
    c.periodInvalid = !period->hasAcceptableInput();
    c.periodChanged = periodChanged;
    c.range = range->value();
    c.divisions = divisions->value();
    c.unit = m_units->currentIndex();
    CheckTrendPeriod(c);
    if (!(c.periodChanged && c.periodInvalid)) {
        if (c.rangeReset) range->setValue(2);
        period->setRange(1, c.periodMax);
        period->setValue(c.period);
        divisions->setRange(2, c.divisionsMax);
        divisions->setValue(c.divisions);
    }
    m_initialised = true;
}

// Works in two stages: controls into the private trend, then that trend into the target. Without a
// target only the first is done. A page whose controls were never built passes on the loaded
// settings, with just the grid style and the discrete option set from its own members.
void CTrendBlock::ApplyToTrend(CTrendCtl* target) {
    CTrendCtl& t = *m_trend;
    t.SetGridStyle(CStyleChoices().GetPenStyle(m_gridStyleCommand) & 0x0F);
    const auto on = [this](int id) {
        QCheckBox* box = Check(id);
        return box && box->isChecked();
    };
    if (Spin(kPeriod)) {
        t.SetOption(CTrendCtl::kOptGrid, on(kGrid));
        t.SetOption(CTrendCtl::kOptBridge, false);
        t.SetOption(CTrendCtl::kOptPointer, on(kPointer));
        t.SetOption(CTrendCtl::kOptValueLabels, on(kValueLabels));
        t.SetOption(CTrendCtl::kOptUnused, false);
        t.SetOption(CTrendCtl::kOptTimeLabels, on(kTimeLabels));
        t.SetState(on(kShow) ? uint16_t(t.State() | CSkvItem::kStateShow)
                             : uint16_t(t.State() & ~CSkvItem::kStateShow));
        // The spins' committed values: typed text is taken first.
        for (QSpinBox* box : findChildren<QSpinBox*>()) box->interpretText();
        QSpinBox* period = Spin(kPeriod);
        if (period->value() <= 0 || period->value() > CTrendCtl::kMaxPeriod) {
            // Blocked because the check follows explicitly below. That one passes false, so it
            // runs to its end whatever the period's edit holds.
            const QSignalBlocker quiet(period);
            period->setValue(1);
        }
        CheckPeriodRange(false);
        t.SetPeriod(period->value());
        t.SetRange(Spin(kRange)->value());
        // The scales are built before the divisions are written into them, and again once the
        // discrete option is set, before the value scale is filled.
        t.BuildScales();
        t.Plot().TimeScale()->SetDivisions(uint8_t(Spin(kTimeDivisions)->value()));
        t.SetOption(CTrendCtl::kOptDiscrete, m_discrete);
        t.BuildScales();
        if (!m_discrete) {
            const auto divisions = uint8_t(Spin(kValueDivisions)->value());
            t.Plot().ValueScale()->SetDivisions(divisions);
            t.Plot().ValueScale()->SetRequestedDivisions(divisions);
            t.SetLabelWidth(uint8_t(Spin(kLabelWidth)->value()));
            t.SetDecimals(uint8_t(Spin(kDecimals)->value()));
        }
        t.SetBufferLength(int16_t(Spin(kBuffer)->value()));
        if (m_units) t.SetRangeUnit(uint8_t(std::max(0, m_units->currentIndex())));
        t.SetCaption(on(kCaption));
        // With the caption off, the private trend keeps its earlier text.
        if (t.HasCaption()) t.SetWindowText(m_captionText ? m_captionText->text() : QString());
        t.SetResizable(on(kResizable));
    } else {
        t.SetOption(CTrendCtl::kOptDiscrete, m_discrete);
    }
    if (!target) return;
    // The target keeps its state but for "Show" and the pointer.
    const uint16_t state = target->State();
    // The state was read before this copy, so the target's own bits can be put back whatever the
    // copy does to them.
    target->CopySettings(t);
    target->CopyCaption(&t);
    constexpr uint16_t kPageBits = CSkvItem::kStateShow | CSkvItem::kStateTrend;
    target->SetState(uint16_t((state & ~kPageBits) | (t.State() & kPageBits)));
    target->BuildScales();
    if (target->IsDiscrete())
        target->InitLabelScale();
    else
        target->InitValueScale(*target->Plot().ValueScale());
    target->ResetBuffers();
    target->InitTimeScale(*target->Plot().TimeScale());
    if (target->Plot().HasWindow()) {
        target->Plot().RecalcLayout();
        target->UpdateWindowStyle();
    }
}

// The first argument of SetColorIndex selects the grid (true) or the background (false). Other
// controls are refused without marking the page modified.
bool CTrendBlock::OnColorChanged(uint16_t controlId, uint16_t colour) {
    if (controlId == kGridColour) {
        m_trend->SetColorIndex(true, colour, false);
    } else if (controlId == kBackground) {
        m_trend->SetColorIndex(false, colour, false);
        if (m_backgroundHook) m_backgroundHook(colour);
    } else {
        return false;
    }
    SetModified();
    return true;
}

// The grid style is only remembered as a command here; ApplyToTrend turns it into a pen style.
void CTrendBlock::OnPopupChoice(uint16_t controlId, uint16_t command) {
    SetButtonBitmap(this, controlId, command);
    if (controlId == kGridStyle) m_gridStyleCommand = command;
    SetModified();
}

// Needs the bar for its prompts and does nothing without one. A cancelled dialog leaves font and
// modified state alone.
void CTrendBlock::ChooseFont() {
    if (!Bar()) return;
    CFontPickDlg dialog(m_trend->WindowFont());
    if (!Bar()->Prompts().RunModal(dialog)) return;
    m_trend->SetWindowFont(dialog.m_font);
    LOGFONT font = m_trend->WindowFont();
    DrawFontSample(Button(kFont), &font);
    SetModified();
}
