/*
 * Edits the condition of a colour alarm: its threshold, transparency, animated parts and the
 * colours of its two states. CCondState carries the values between a CColorAlarmCtl and the block,
 * which shows them and writes user changes back into the state as they happen. One CColorPairDlg
 * serves both tabs and follows CCondState::Tab(). LoadFromItem and ApplyToItem work without
 * controls too, since BuildControls ends by showing the current state.
 */
#include "blocks/condblocks.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QVBoxLayout>
#include <bit>
#include <charconv>
#include <cmath>

#include "blocks/colorpairdlg.h"
#include "blocks/toolstylebar.h"
#include "forms/coloralarmctl.h"
#include "platform/ui/stringtable.h"

// Skips leading blanks and a plus sign itself, because from_chars accepts neither. Text after the
// number is ignored: " +12.5mm" gives 12.5. Text without a number, a number beyond the range of a
// float such as "1e99", and "inf" give 0.
float ScanFloat(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    while (p < end &&
           (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v'))
        ++p;
    if (p < end && *p == '+') ++p;
    float value = 0.0f;
    const auto [stop, error] = std::from_chars(p, end, value, std::chars_format::general);
    (void)stop;
    if (error != std::errc() || !std::isfinite(value)) return 0.0f;
    return value;
}

QString FloatText(float value) {
    char text[48];
    // Without a precision argument to_chars writes the shortest digits that read back as the same
    // float.
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general);
    if (error != std::errc()) return QString::asprintf("%g", double(value));
    return QString::fromLatin1(text, end - text);
}

// ----- CCondState -----

void CCondState::LoadFromItem(const CColorAlarmCtl& form) {
    // alarmKind and firstTab are not taken from the form: the kind must be set by the block's
    // creator, and the tab in view stays.
    transparent = form.IsTransparent();
    // The bits are kept, not the number: 1.0 is stored as 0x3F800000.
    value = std::bit_cast<uint32_t>(form.Threshold());
    for (int i = 0; i < 2; ++i) {
        baseColour[size_t(i)] = form.StateColor(i);
        blinks[size_t(i)] = form.BlinkFlag(i);
        auxColour[size_t(i)] = form.BlinkColor(i);
    }
    animate = form.Options();
}

void CCondState::ApplyToItem(CColorAlarmCtl& form) const {
    if (transparent)
        form.SetTransparent();
    else
        form.ClearTransparent();
    form.SetThreshold(std::bit_cast<float>(value));
    for (int i = 0; i < 2; ++i) {
        form.SetStateColor(i, baseColour[size_t(i)]);
        form.SetBlink(i, blinks[size_t(i)], auxColour[size_t(i)]);
    }
    form.SetOptions(animate);
}

// The first id belongs to state 0 and the second to state 1. The equal kind has its ids in
// descending order, so the second cannot be had by adding 1 to the first.
std::array<uint32_t, 2> CCondState::TabCaptionIds(uint8_t alarmKind) {
    switch (alarmKind) {
        case CColorAlarmCtl::kBit:
            return {1149, 1150};
        case CColorAlarmCtl::kEqual:
            return {1180, 1179};
        default:
            return {1147, 1148};
    }
}

QString CCondState::ValueText() const {
    if (alarmKind == CColorAlarmCtl::kBit) return QString::asprintf("%x", value);
    return FloatText(Value());
}

// Typing "2.5" stores the bits 0x40200000; an empty edit stores 0.
void CCondState::SetValueText(const QString& text) {
    value = std::bit_cast<uint32_t>(ScanFloat(text));
}

float CCondState::Value() const {
    return std::bit_cast<float>(value);
}

// ----- CCondBlock -----

CCondBlock::CCondBlock(CToolStyleBar* bar, uint16_t templateId) : CStyleBlock(templateId, bar) {}

CColorPairDlg* CCondBlock::PairDialog() const {
    return m_pair;
}

QTabBar* CCondBlock::Tabs() const {
    return m_tabs;
}

void CCondBlock::LoadFromItem(const CColorAlarmCtl& form) {
    m_state.LoadFromItem(form);
    if (HasControls()) RefreshControls();
}

void CCondBlock::ApplyToItem(CColorAlarmCtl& form) const {
    m_state.ApplyToItem(form);
}

bool CCondBlock::BuildControls(uint16_t templateId) {
    if (templateId != kTemplate && templateId != kTemplateEx) return false;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 2, 4, 2);
    column->setSpacing(2);
    auto* first = new QHBoxLayout;
    // The value edit exists only in this template, so m_value stays null in the other one and
    // needs a check before use.
    if (templateId == kTemplate) {
        first->addWidget(new QLabel(UiText(u"Value"), this));
        auto* value = new QLineEdit(this);
        value->setObjectName(QString::number(kValueEdit));
        value->setMaximumWidth(80);
        first->addWidget(value);
        m_value = value;
        // textEdited reports typing only, so the setText of RefreshControls does not come back
        // here.
        connect(value, &QLineEdit::textEdited, this, [this](const QString& text) {
            m_state.SetValueText(text);
            SetModified();
        });
    }
    auto* transparent = new QCheckBox(UiText(u"Transparent"), this);
    transparent->setObjectName(QString::number(kTransparent));
    first->addWidget(transparent);
    first->addStretch(1);
    column->addLayout(first);
    auto* animate = new QHBoxLayout;
    animate->addWidget(new QLabel(UiText(u"Animate:"), this));
    auto* outline = new QCheckBox(UiText(u"Outline"), this);
    outline->setObjectName(QString::number(kOutline));
    auto* filling = new QCheckBox(UiText(u"Filling"), this);
    filling->setObjectName(QString::number(kFilling));
    animate->addWidget(outline);
    animate->addWidget(filling);
    animate->addStretch(1);
    column->addLayout(animate);

    auto* tabs = new QTabBar(this);
    tabs->setObjectName(QString::number(kTabs));
    tabs->setExpanding(false);
    // The captions are fixed at this point, so alarmKind must be set before the controls are
    // built.
    for (uint32_t id : CCondState::TabCaptionIds(m_state.alarmKind))
        tabs->addTab(CToolStyleBar::String(id));
    column->addWidget(tabs);
    // A new tab bar starts on its first tab. The state must agree before the pair dialog is made,
    // as its constructor already shows the current tab.
    m_state.firstTab = true;
    auto* pair = new CColorPairDlg(this, this);
    column->addWidget(pair);
    m_tabs = tabs;
    m_pair = pair;

    connect(transparent, &QCheckBox::clicked, this, [this](bool on) {
        m_state.transparent = on;
        SetModified();
    });
    // Makes a click handler that changes one bit and keeps the other: from 0x1, switching Filling
    // on gives 0x3, and switching Outline off then leaves 0x2.
    const auto bit = [this](uint8_t mask) {
        return [this, mask](bool on) {
            m_state.animate =
                on ? uint8_t(m_state.animate | mask) : uint8_t(m_state.animate & ~mask);
            SetModified();
        };
    };
    connect(outline, &QCheckBox::clicked, this, bit(CCondState::kAnimateOutline));
    connect(filling, &QCheckBox::clicked, this, bit(CCondState::kAnimateFilling));
    // Connected after the tabs were added, because adding the first one already emits
    // currentChanged.
    connect(tabs, &QTabBar::currentChanged, this, [this](int index) { OnTabChanged(index); });
    RefreshControls();
    // Filling in the controls is no edit by the user.
    ClearModified();
    return true;
}

void CCondBlock::OnTabChanged(int index) {
    // The pair dialog keeps each change in its tab's state as it is made.
    if (index == m_state.Tab()) return;
    // FlipTab toggles without looking at the index, so the test above is what keeps the state and
    // the tab bar in step.
    m_state.FlipTab();
    if (m_pair) m_pair->ShowTab();
}

void CCondBlock::RefreshControls() {
    if (!m_tabs) return;
    const auto set = [this](int id, bool on) {
        if (QAbstractButton* b = Button(id)) {
            const QSignalBlocker quiet(b);
            b->setChecked(on);
        }
    };
    set(kTransparent, m_state.transparent);
    if (m_value && m_state.alarmKind != CColorAlarmCtl::kBit) {
        const QSignalBlocker quiet(m_value);
        m_value->setText(m_state.ValueText());
    }
    set(kOutline, m_state.animate & CCondState::kAnimateOutline);
    set(kFilling, m_state.animate & CCondState::kAnimateFilling);
    {
        // With the tab bar silenced OnTabChanged does not run, so the pair dialog is refreshed by
        // hand below.
        const QSignalBlocker quiet(m_tabs);
        m_tabs->setCurrentIndex(m_state.Tab());
    }
    if (m_pair) m_pair->ShowTab();
}
