/*
 * Edits four groups of form settings: the value range, a frame's bevel, a 16-bit mask and the
 * orientation. Each has a state that works on the form without widgets and a block that shows this
 * state. LoadFromItem() refreshes the controls only if they exist, and BuildControls() ends with
 * the same refresh, so a form may be loaded before or after building. Edits reach the state at
 * once, except the bevel's check boxes, radio buttons and width, which are read when the block is
 * applied. A refresh must not pass for a user's edit.
 */
#include "blocks/scaleblocks.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "blocks/bindingblock.h"
#include "blocks/colorbutton.h"
#include "blocks/condblocks.h"
#include "blocks/lineblocks.h"
#include "blocks/toolstylebar.h"
#include "items/ctl.h"
#include "items/frameitem.h"
#include "platform/ui/stringtable.h"

namespace {

QVBoxLayout* Column(QWidget* block) {
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(4, 2, 4, 2);
    column->setSpacing(2);
    return column;
}

// Does nothing when the template in use has no such button, as with "Use scale" under
// kTemplateNoCheck. Signals are blocked so that showing a value does not look like a change.
void SetChecked(CStyleBlock& block, int id, bool on) {
    if (QAbstractButton* b = block.Button(id)) {
        const QSignalBlocker quiet(b);
        b->setChecked(on);
    }
}

// A button that does not exist reads as unchecked, so the caller must make sure that the controls
// are built before it stores the answer.
bool IsChecked(const CStyleBlock& block, int id) {
    const QAbstractButton* b = block.Button(id);
    return b && b->isChecked();
}

}  // namespace

// ----- CScaleRangeState -----

void CScaleRangeState::LoadFromItem(const CCtl& form) {
    minimum = form.Minimum();
    maximum = form.Maximum();
    useScale = form.UsesChannelRange();
}

void CScaleRangeState::ApplyToItem(CCtl& form) const {
    form.SetRange(minimum, maximum);
    // Only the channel-range bit is set or cleared; the form's other style bits must survive.
    form.SetStyle(useScale ? form.Style() | CSkvItem::kStyleChannelRange
                           : form.Style() & ~CSkvItem::kStyleChannelRange);
}

QString CScaleRangeState::MinimumText() const {
    return FloatText(minimum);
}

QString CScaleRangeState::MaximumText() const {
    return FloatText(maximum);
}

void CScaleRangeState::SetMinimumText(const QString& text) {
    minimum = ScanFloat(text);
}

void CScaleRangeState::SetMaximumText(const QString& text) {
    maximum = ScanFloat(text);
}

// A binding channel replaces the range whichever way the box was switched: a discrete one gives 0
// to 256, another its own limits. Without a binding channel, a discrete attribute channel refuses
// the switch and leaves the state untouched, while an absent or non-discrete one lets only the
// flag change. The caller must put its check box back on false.
bool CScaleRangeState::UseScale(bool checked, const ObjChannelRec* bindingChannel,
                                std::optional<bool> attributeChannelDiscrete) {
    if (bindingChannel) {
        if (bindingChannel->flags & kChannelDiscrete) {
            minimum = 0.0f;
            maximum = 256.0f;
        } else {
            minimum = bindingChannel->minimum;
            maximum = bindingChannel->maximum;
        }
    } else if (attributeChannelDiscrete && *attributeChannelDiscrete) {
        return false;
    }
    useScale = checked;
    return true;
}

// ----- CScaleRangeBlock -----

bool CScaleRangeBlock::BuildControls(uint16_t templateId) {
    if (templateId != kTemplate && templateId != kTemplateNoCheck) return false;
    QVBoxLayout* column = Column(this);
    auto* row = new QHBoxLayout;
    const auto edit = [&](const QString& label, int id) {
        row->addWidget(new QLabel(label, this));
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::number(id));
        e->setMaximumWidth(70);
        row->addWidget(e);
        return e;
    };
    QLineEdit* min = edit(UiText(u"Min"), kMinEdit);
    QLineEdit* max = edit(UiText(u"Max"), kMaxEdit);
    row->addStretch(1);
    column->addLayout(row);
    m_min = min;
    m_max = max;
    // textEdited is sent for typing but not for setText(), so RefreshControls() can fill the edits
    // without blocking signals. The typed text is scanned at each change and is not reformatted
    // under the user's cursor.
    connect(min, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_state.SetMinimumText(text);
        SetModified();
    });
    connect(max, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_state.SetMaximumText(text);
        SetModified();
    });
    if (templateId == kTemplate) {
        auto* use = new QCheckBox(UiText(u"Use scale"), this);
        use->setObjectName(QString::number(kUseScale));
        column->addWidget(use);
        connect(use, &QCheckBox::clicked, this, [this](bool on) { OnUseScale(on); });
    }
    RefreshControls();
    ClearModified();
    return true;
}

void CScaleRangeBlock::LoadFromItem(const CCtl& form) {
    m_state.LoadFromItem(form);
    if (HasControls()) RefreshControls();
}

void CScaleRangeBlock::RefreshControls() {
    if (!m_min || !m_max) return;
    m_min->setText(m_state.MinimumText());
    m_max->setText(m_state.MaximumText());
    SetChecked(*this, kUseScale, m_state.useScale);
}

void CScaleRangeBlock::OnUseScale(bool checked) {
    const ObjChannelRec* channel = nullptr;
    // The binding block's channel counts only while that block has its controls; otherwise
    // UseScale() gets a null channel.
    if (Bar() && Bar()->BindBlock().HasControls())
        channel = Bar()->BindBlock().State().CurrentChannel();
    if (!m_state.UseScale(checked, channel)) {
        // Qt has already flipped the box when clicked arrives, so a refused switch must be undone
        // on screen.
        SetChecked(*this, kUseScale, m_state.useScale);
        return;
    }
    // The minimum and maximum may have been replaced along with the flag, so the edits are filled
    // again.
    RefreshControls();
    SetModified();
}

// ----- CBevelState -----

void CBevelState::LoadFromItem(const CFrameItem& form) {
    flags = form.FrameFlags();
    width = form.LineWidth();
    fleck = form.GetColorIndex(true);
    filling = form.GetColorIndex(false);
    shadow = form.ShadowColor();
}

void CBevelState::ApplyToItem(CFrameItem& form) const {
    form.SetFrameFlags(flags);
    form.SetColorIndex(true, fleck, false);
    form.SetColorIndex(false, filling, false);
    form.SetShadowColor(shadow);
    // The form takes the width as 8 bits: 258 would be stored as 2.
    form.SetLineWidth(uint8_t(width & 0xFF));
}

// ----- CBevelBlock -----

bool CBevelBlock::BuildControls(uint16_t templateId) {
    if (templateId != kTemplate && templateId != kTemplateNoWidth) return false;
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setSpacing(2);
    grid->addWidget(new QLabel(UiText(u"Fleck"), this), 0, 0);
    grid->addWidget(AddColorButton(*this, kFleck, UiText(u"Fleck")), 0, 1);
    grid->addWidget(new QLabel(UiText(u"Shadow"), this), 0, 2);
    grid->addWidget(AddColorButton(*this, kShadow, UiText(u"Shadow")), 0, 3);
    auto* filling = new QCheckBox(UiText(u"Filling"), this);
    filling->setObjectName(QString::number(kFilling));
    grid->addWidget(filling, 1, 0, 1, 2);
    grid->addWidget(AddColorButton(*this, kFillingColour, UiText(u"Filling colour")), 1, 2);
    auto* convex = new QRadioButton(UiText(u"Convex"), this);
    convex->setObjectName(QString::number(kConvex));
    auto* concave = new QRadioButton(UiText(u"Concave"), this);
    concave->setObjectName(QString::number(kConcave));
    grid->addWidget(convex, 2, 0, 1, 2);
    grid->addWidget(concave, 2, 2, 1, 2);
    auto* system = new QCheckBox(UiText(u"Use System Colors"), this);
    system->setObjectName(QString::number(kSystemColors));
    grid->addWidget(system, 3, 0, 1, 4);
    if (templateId == kTemplate) {
        grid->addWidget(new QLabel(UiText(u"Width"), this), 4, 0, 1, 2);
        auto* width = new QSpinBox(this);
        width->setObjectName(QString::number(kWidth));
        width->setRange(CBevelState::kMinWidth, CBevelState::kMaxWidth);
        grid->addWidget(width, 4, 2, 1, 2);
        m_width = width;
        connect(width, &QSpinBox::valueChanged, this, [this] {
            m_widthTouched = true;
            SetModified();
        });
    }
    // A click only marks the block modified; TakeControls() reads the positions later.
    // setChecked() does not send clicked, so a refresh does not end up here.
    for (QAbstractButton* b :
         {static_cast<QAbstractButton*>(filling), static_cast<QAbstractButton*>(convex),
          static_cast<QAbstractButton*>(concave), static_cast<QAbstractButton*>(system)})
        connect(b, &QAbstractButton::clicked, this, [this] { SetModified(); });
    RefreshControls();
    ClearModified();
    return true;
}

void CBevelBlock::LoadFromItem(const CFrameItem& form) {
    m_state.LoadFromItem(form);
    if (HasControls()) RefreshControls();
}

void CBevelBlock::RefreshControls() {
    const std::pair<int, uint16_t> colours[] = {
        {kFleck, m_state.fleck}, {kShadow, m_state.shadow}, {kFillingColour, m_state.filling}};
    for (const auto& [id, colour] : colours) {
        SetButtonBitmap(this, id, 509);
        if (auto* b = qobject_cast<CStyleColorButton*>(Button(id))) {
            b->SetColor(colour);
            b->PaintSwatch(Palette());
        }
    }
    const bool convex = m_state.flags & CBevelState::kFlagConvex;
    // Qt does not uncheck the checked button of an exclusive pair on request. The call that passes
    // true does the switching and unchecks the other button, so the order of the two does not
    // matter.
    SetChecked(*this, kConvex, convex);
    SetChecked(*this, kConcave, !convex);
    SetChecked(*this, kFilling, m_state.flags & CBevelState::kFlagFilling);
    SetChecked(*this, kSystemColors, m_state.flags & CBevelState::kFlagSystemColors);
    // The spin box clamps to its range and may show another width than the state holds. Clearing
    // the flag afterwards keeps the stored width until the user changes the box.
    if (m_width) {
        const QSignalBlocker quiet(m_width.data());
        m_width->setValue(m_state.width);
        m_widthTouched = false;
    }
}

void CBevelBlock::TakeControls() {
    // Concave is not read: the two radio buttons exclude each other, so an unchecked Convex means
    // concave.
    m_state.SetFlag(CBevelState::kFlagConvex, IsChecked(*this, kConvex));
    m_state.SetFlag(CBevelState::kFlagSystemColors, IsChecked(*this, kSystemColors));
    m_state.SetFlag(CBevelState::kFlagFilling, IsChecked(*this, kFilling));
    if (m_width && m_widthTouched) m_state.width = m_width->value();
}

void CBevelBlock::ApplyToItem(CFrameItem& form) {
    // Without controls each IsChecked() gives false, and taking that over would clear the three
    // flags loaded from the form. The colours need no collecting, since OnColorChanged() has
    // already stored them.
    if (HasControls()) TakeControls();
    m_state.ApplyToItem(form);
}

bool CBevelBlock::OnColorChanged(uint16_t controlId, uint16_t colour) {
    // The bar's colours are not the frame's.
    switch (controlId) {
        case kFleck:
            m_state.fleck = colour;
            break;
        case kShadow:
            m_state.shadow = colour;
            break;
        case kFillingColour:
            m_state.filling = colour;
            break;
        default:
            return false;
    }
    SetModified();
    return true;
}

// ----- CMaskState -----

uint16_t CMaskState::ParseMask(const QString& text) {
    // Reads a hexadecimal number after optional spaces, a sign and a "0x" prefix, and stops at the
    // first character that is no digit. "0x1F" gives 31, "12G4" gives 0x12, and text without
    // digits gives 0, so half-typed input always has a value.
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i].isSpace()) ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) i += 2;
    uint32_t value = 0;
    for (; i < n; ++i) {
        const int digit = QChar(text[i]).isDigit()               ? text[i].unicode() - u'0'
                          : (text[i] >= u'a' && text[i] <= u'f') ? text[i].unicode() - u'a' + 10
                          : (text[i] >= u'A' && text[i] <= u'F') ? text[i].unicode() - u'A' + 10
                                                                 : -1;
        // isDigit() also accepts the digits of other scripts, whose distance from '0' is not their
        // value; the 0x7F test ends the number there.
        if (digit < 0 || text[i].unicode() > 0x7F) break;
        // Only the low 16 bits are kept: the last four digits.
        value = ((value << 4) | uint32_t(digit)) & 0xFFFF;
    }
    // A negative number wraps to 16 bits: "-1" becomes 0x10000 - 1 = 0xFFFF. The final mask turns
    // the 0x10000 of "-0" back into 0.
    return uint16_t(negative ? (0x10000 - value) & 0xFFFF : value);
}

void CMaskState::LoadFromItem(const CCtl& form) {
    mask = form.Mask();
}

void CMaskState::StoreMask(CCtl& form) const {
    form.SetMask(mask);
}

// ----- CMaskBlock -----

bool CMaskBlock::BuildControls(uint16_t templateId) {
    if (templateId != kTemplate) return false;
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setSpacing(1);
    grid->addWidget(new QLabel(UiText(u"Mask:"), this), 0, 0, 1, 3);
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::number(kEdit));
    grid->addWidget(edit, 0, 3, 1, 5);
    m_edit = edit;
    // The upper row shows bits 15 .. 8, the lower 7 .. 0.
    for (int n = 15; n >= 0; --n) {
        auto* box = new QCheckBox(this);
        box->setObjectName(QString::number(BitBox(n)));
        box->setToolTip(QString::number(n));
        // Bit 15 lands in row 1, column 0 and bit 8 in column 7 of that row; bit 7 starts row 2 at
        // column 0.
        grid->addWidget(box, n >= 8 ? 1 : 2, 7 - (n % 8));
        connect(box, &QCheckBox::clicked, this, [this, n](bool on) {
            m_state.SetBit(n, on);
            if (m_edit) {
                const QSignalBlocker quiet(m_edit.data());
                m_edit->setText(m_state.Text());
            }
            SetModified();
        });
    }
    // Typing updates only the check boxes. Writing Text() back into the edit here would replace
    // the user's unfinished input.
    connect(edit, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_state.mask = CMaskState::ParseMask(text);
        ShowBits();
        SetModified();
    });
    RefreshControls();
    ClearModified();
    return true;
}

void CMaskBlock::LoadFromItem(const CCtl& form) {
    m_state.LoadFromItem(form);
    if (HasControls()) RefreshControls();
}

// Unlike the state's StoreMask(), this also invalidates the form after the mask is set.
void CMaskBlock::StoreMask(CCtl& form) const {
    m_state.StoreMask(form);
    form.InvalidateRect(nullptr);
}

void CMaskBlock::ShowBits() {
    for (int n = 0; n < 16; ++n) SetChecked(*this, BitBox(n), m_state.Bit(n));
}

void CMaskBlock::RefreshControls() {
    if (m_edit) {
        const QSignalBlocker quiet(m_edit.data());
        m_edit->setText(m_state.Text());
    }
    ShowBits();
}

// ----- COrientState, COrientBlock -----

void COrientState::LoadFromItem(const CSkvItem& form) {
    vertical = form.Style() & CSkvItem::kStyleVertical;
}

void COrientState::ApplyToItem(CSkvItem& form) const {
    // Only the orientation bit changes; the rest of the style is kept.
    form.SetStyle(vertical ? form.Style() | CSkvItem::kStyleVertical
                           : form.Style() & ~CSkvItem::kStyleVertical);
}

bool COrientBlock::BuildControls(uint16_t templateId) {
    if (templateId != kTemplate) return false;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    auto* horizontal = new QRadioButton(UiText(u"Horizontal"), this);
    horizontal->setObjectName(QString::number(kHorizontal));
    auto* vertical = new QRadioButton(UiText(u"Vertical"), this);
    vertical->setObjectName(QString::number(kVertical));
    row->addWidget(horizontal);
    row->addWidget(vertical);
    row->addStretch(1);
    // Each button writes the flag itself, so the state is current after a click and nothing has to
    // be collected from the controls later.
    connect(horizontal, &QRadioButton::clicked, this, [this] {
        m_state.vertical = false;
        SetModified();
    });
    connect(vertical, &QRadioButton::clicked, this, [this] {
        m_state.vertical = true;
        SetModified();
    });
    RefreshControls();
    ClearModified();
    return true;
}

void COrientBlock::LoadFromItem(const CSkvItem& form) {
    m_state.LoadFromItem(form);
    if (HasControls()) RefreshControls();
}

void COrientBlock::RefreshControls() {
    // Exactly one of the two calls passes true, and checking that button unchecks the other.
    SetChecked(*this, kVertical, m_state.vertical);
    SetChecked(*this, kHorizontal, !m_state.vertical);
}
