/*
 * Carries a running line's unit length, ratio and two colours between a form, a plain state and
 * the controls that edit them. Loading goes from the form to the state and on to the widgets if
 * they exist. Colours enter the state as soon as they are picked, while the spin values are
 * collected in ApplyToItem(), and only if they were changed.
 */
#include "blocks/runlineblock.h"

#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>
#include <algorithm>

#include "blocks/colorbutton.h"
#include "blocks/lineblocks.h"
#include "forms/runlinectl.h"
#include "platform/ui/stringtable.h"

void CRunLineState::LoadFromItem(const CRunLineCtl& form) {
    unitLength = form.UnitLength();
    ratio = form.Ratio();
    lineColour = form.LineColor();
    gapColour = form.GapColor();
}

void CRunLineState::ApplyToItem(CRunLineCtl& form) const {
    form.SetPattern(unitLength, ratio);
    form.SetColors(lineColour, gapColour);
}

// Clamps before narrowing to 16 bits: 40000 gives 32767, and 1 with a minimum of 2 gives 2.
uint16_t CRunLineState::SpinValue(int typed, int minimum) {
    return uint16_t(std::clamp(typed, minimum, kMaxSpin));
}

CRunLineBlock::CRunLineBlock(CToolStyleBar* bar) : CStyleBlock(kTemplate, bar) {}

void CRunLineBlock::LoadFromItem(const CRunLineCtl& form) {
    m_state.LoadFromItem(form);
    if (HasControls()) RefreshControls();
}

void CRunLineBlock::ApplyToItem(CRunLineCtl& form) {
    // A stored length of 1 is shown as 3, so reading an untouched box would change the form.
    // interpretText() takes in text still being typed before value() is read.
    if (m_length && m_lengthTouched) {
        m_length->interpretText();
        m_state.unitLength = CRunLineState::SpinValue(m_length->value(), CRunLineState::kMinLength);
    }
    if (m_ratio && m_ratioTouched) {
        m_ratio->interpretText();
        m_state.ratio = CRunLineState::SpinValue(m_ratio->value(), CRunLineState::kMinRatio);
    }
    m_state.ApplyToItem(form);
}

bool CRunLineBlock::BuildControls(uint16_t templateId) {
    if (templateId != kTemplate) return false;
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setSpacing(2);
    grid->addWidget(new QLabel(UiText(u"Line:"), this), 0, 0);
    grid->addWidget(AddColorButton(*this, kLineColour, UiText(u"Line")), 0, 1);
    grid->addWidget(new QLabel(UiText(u"Gap"), this), 0, 2);
    grid->addWidget(AddColorButton(*this, kGapColour, UiText(u"Gap")), 0, 3);
    const auto spin = [this](int id, int minimum, bool* touched) {
        auto* box = new QSpinBox(this);
        box->setObjectName(QString::number(id));
        box->setRange(minimum, CRunLineState::kMaxSpin);
        // touched points to one of the block's own flags, so the same handler serves both boxes
        // and records which one changed.
        connect(box, &QSpinBox::valueChanged, this, [this, touched] {
            *touched = true;
            SetModified();
        });
        return box;
    };
    m_length = spin(kLengthEdit, CRunLineState::kMinLength, &m_lengthTouched);
    m_ratio = spin(kRatioEdit, CRunLineState::kMinRatio, &m_ratioTouched);
    grid->addWidget(new QLabel(UiText(u"Running Line Length (pixels):"), this), 1, 0, 1, 3);
    grid->addWidget(m_length, 1, 3);
    grid->addWidget(new QLabel(UiText(u"Length Ratio:"), this), 2, 0, 1, 3);
    grid->addWidget(m_ratio, 2, 3);
    RefreshControls();
    ClearModified();
    return true;
}

void CRunLineBlock::RefreshControls() {
    if (!m_length) return;
    for (const auto& [id, colour] : {std::pair<int, uint16_t>{kLineColour, m_state.lineColour},
                                     {kGapColour, m_state.gapColour}}) {
        SetButtonBitmap(this, id, 509);
        if (auto* b = qobject_cast<CStyleColorButton*>(Button(id))) {
            b->SetColor(colour);
            b->PaintSwatch(Palette());
        }
    }
    // With signals blocked, setValue() neither sets the touched flags nor marks the block
    // modified. Clearing the flags afterwards makes the values now shown count as untouched.
    const QSignalBlocker quietLength(m_length);
    const QSignalBlocker quietRatio(m_ratio);
    m_length->setValue(m_state.unitLength);
    m_ratio->setValue(m_state.ratio);
    m_lengthTouched = m_ratioTouched = false;
}

// Returns false, with nothing changed, for a control that is not one of this block's two colour
// buttons.
bool CRunLineBlock::OnColorChanged(uint16_t controlId, uint16_t colour) {
    if (controlId == kLineColour)
        m_state.lineColour = colour;
    else if (controlId == kGapColour)
        m_state.gapColour = colour;
    else
        return false;
    SetModified();
    return true;
}
