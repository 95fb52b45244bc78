/*
 * Builds the small editing blocks for line, text pen, text, fill and bar fill styles, with the
 * font dialog and button helpers they share. A block creates its widgets in BuildControls only for
 * a template id it knows, and RefreshControls later finds the buttons by control id and repaints
 * them. Style choices live in the bar and are shared between blocks, while a text, the pen block's
 * colour and the bar fill's values are kept in the block itself. Colour clicks come back through
 * OnColorChanged, and style clicks open the bar's popup. For bars, LoadFromItem and ApplyToItem
 * carry the values between a form and the block, with hooks reaching the fields that differ by
 * form class.
 */
#include "blocks/lineblocks.h"

#include <QCheckBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "blocks/colorbutton.h"
#include "blocks/toolstylebar.h"
#include "forms/barctl.h"
#include "forms/freebarctl.h"
#include "items/skvitem.h"
#include "platform/ui/stringtable.h"

namespace {

QHBoxLayout* Row(QBoxLayout* parent) {
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    parent->addLayout(row);
    return row;
}

QVBoxLayout* Column(QWidget* block) {
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(4, 2, 4, 2);
    column->setSpacing(2);
    return column;
}

}  // namespace

// Runs the font dialog on m_font and changes the record only after OK. Fields are compared with
// what the dialog showed at the start, so an untouched property keeps its exact stored value, for
// example a weight of 600 that the dialog can only show as bold or not bold.
bool CFontPickDlg::ExecWidget(QWidget* parent) {
    QFont initial(m_font.FaceName());
    // The height may be negative, which in a LOGFONT means character height, so its absolute value
    // is the pixel size. Zero means a default height, and Qt does not accept a pixel size of 0, so
    // the font then keeps its own size.
    if (m_font.lfHeight != 0) initial.setPixelSize(std::abs(m_font.lfHeight));
    initial.setBold(m_font.lfWeight >= FW_BOLD);
    initial.setItalic(m_font.lfItalic != 0);
    initial.setUnderline(m_font.lfUnderline != 0);
    initial.setStrikeOut(m_font.lfStrikeOut != 0);
    QFontDialog dialog(initial, parent);
    // What the dialog shows of the record, which it may not show exactly.
    const QFont shown = dialog.currentFont();
    if (dialog.exec() != QDialog::Accepted) return false;
    const QFont chosen = dialog.selectedFont();
    // The record takes what the user changed: a weight, a height or a face
    // the dialog cannot show as they are stay as they were.
    if (chosen.family() != shown.family()) m_font.SetFaceName(chosen.family());
    // A font set by points has a pixelSize of -1, so its size is converted at 96 dpi and rounded:
    // 12 points give 16 pixels, 10 points give 13.33 and so 13.
    const auto pixelsOf = [](const QFont& f) {
        return f.pixelSize() > 0 ? f.pixelSize() : int(f.pointSizeF() * 96 / 72 + 0.5);
    };
    // A zero height is replaced even when the size was not touched, so after OK the record holds a
    // definite height. It is stored negative, as a character height: 16 pixels become -16.
    if (m_font.lfHeight == 0 || pixelsOf(chosen) != pixelsOf(shown))
        m_font.lfHeight = -pixelsOf(chosen);
    if (chosen.bold() != shown.bold()) m_font.lfWeight = chosen.bold() ? FW_BOLD : FW_NORMAL;
    if (chosen.italic() != shown.italic()) m_font.lfItalic = chosen.italic() ? 1 : 0;
    if (chosen.underline() != shown.underline()) m_font.lfUnderline = chosen.underline() ? 1 : 0;
    if (chosen.strikeOut() != shown.strikeOut()) m_font.lfStrikeOut = chosen.strikeOut() ? 1 : 0;
    return true;
}

// The block is both parent and connection context, so the button and its handlers end with it and
// the captured reference cannot outlive the block. The chosen colour is passed to OnColorChanged,
// where each block decides what the control id means.
CStyleColorButton* AddColorButton(CStyleBlock& block, int controlId, const QString& tip) {
    auto* button = new CStyleColorButton(controlId, &block);
    button->setToolTip(tip);
    SetButtonBitmap(&block, controlId, 509);
    QObject::connect(
        button, &CStyleColorButton::ColorChosen, &block,
        [&block](int id, uint16_t colour) { block.OnColorChanged(uint16_t(id), colour); });
    QObject::connect(button, &QPushButton::clicked, &block, [&block, button] {
        // The bar is looked up at the click, not at creation, so a block built without a bar gets
        // a button that does nothing.
        if (CToolStyleBar* bar = block.Bar()) button->ChooseColor(block.Palette(), bar->Prompts());
    });
    return button;
}

// The object name is the decimal control id. The handler keeps no choice of its own: it only asks
// the bar to open the popup for this id and block.
QAbstractButton* AddStyleButton(CStyleBlock& block, int controlId, const QString& tip) {
    auto* button = new QPushButton(&block);
    button->setObjectName(QString::number(controlId));
    button->setToolTip(tip);
    QObject::connect(button, &QPushButton::clicked, &block, [&block, button, controlId] {
        if (CToolStyleBar* bar = block.Bar()) {
            // The popup gets the button's top left corner in screen coordinates. The point is a
            // local variable, so its address is valid only during the call.
            const QPoint at = button->mapToGlobal(QPoint(0, 0));
            bar->ShowStylePopup(uint16_t(controlId), &block, &at);
        }
    });
    return button;
}

// ----- CLineBlock -----

bool CLineBlock::BuildControls(uint16_t templateId) {
    // A foreign template id is refused before any widget or layout is made, so the block stays
    // empty and can still be built with the right id.
    if (templateId != kTemplate) return false;
    QVBoxLayout* column = Column(this);
    QHBoxLayout* row = Row(column);
    row->addWidget(new QLabel(UiText(u"Line"), this));
    m_colour = AddColorButton(*this, stylebtn::kPenColor, UiText(u"Pen colour"));
    row->addWidget(m_colour);
    row->addWidget(AddStyleButton(*this, stylebtn::kPenStyle, UiText(u"Pen style")));
    row->addWidget(AddStyleButton(*this, stylebtn::kLineEnds, UiText(u"Line ends")));
    row->addWidget(AddStyleButton(*this, stylebtn::kLineWidth, UiText(u"Width")));
    row->addStretch(1);
    if (Bar()) RefreshControls();
    return true;
}

void CLineBlock::RefreshControls() {
    if (!Bar()) return;
    const CStyleChoices& c = Bar()->Choices();
    // 501 is shown when no pen style is chosen or the pen style is disabled. With a choice of 503
    // and the button disabled, the picture is 501 while the bar still holds 503.
    const uint16_t pen = m_penStyleEnabled && c.penStyle ? c.penStyle : 501;
    SetButtonBitmap(this, stylebtn::kPenStyle, pen);
    if (QAbstractButton* b = Button(stylebtn::kPenStyle)) b->setEnabled(m_penStyleEnabled);
    SetButtonBitmap(this, stylebtn::kLineWidth, c.lineWidth ? c.lineWidth : 505);
    SetButtonBitmap(this, stylebtn::kPenColor, 509);
    if (m_colour) {
        m_colour->SetColor(c.GetPenColor());
        m_colour->PaintSwatch(Palette());
    }
    SetButtonBitmap(this, stylebtn::kLineEnds, c.lineEnds ? c.lineEnds : 3131);
}

// ----- CPenBlock -----

bool CPenBlock::BuildControls(uint16_t templateId) {
    if (templateId != kTemplate) return false;
    QVBoxLayout* column = Column(this);
    QHBoxLayout* row = Row(column);
    auto* font = new QPushButton(this);
    font->setObjectName(QString::number(stylebtn::kFontOrMarker));
    connect(font, &QPushButton::clicked, this, [this] { ChooseFont(); });
    row->addWidget(font);
    m_colour = AddColorButton(*this, stylebtn::kPenColor, UiText(u"Text colour"));
    row->addWidget(m_colour);
    row->addWidget(AddStyleButton(*this, stylebtn::kJustify, UiText(u"Justification")));
    row->addStretch(1);
    if (Bar()) {
        SetButtonBitmap(this, stylebtn::kFontOrMarker, 508);
        SetButtonBitmap(this, stylebtn::kPenColor, 509);
        RefreshControls();
    }
    // Filling the controls must not count as an edit, so the flag is cleared last.
    ClearModified();
    return true;
}

// The font and justification come from the bar, but the colour button shows the block's own
// m_color, which can differ from the bar's pen colour.
void CPenBlock::RefreshControls() {
    if (!Bar()) return;
    CStyleChoices& c = Bar()->Choices();
    DrawFontSample(Button(stylebtn::kFontOrMarker), &c.GetFontRecord());
    SetButtonBitmap(this, stylebtn::kJustify, c.JustifyCommand() ? c.JustifyCommand() : 520);
    if (m_colour) {
        m_colour->SetColor(m_color);
        m_colour->PaintSwatch(Palette());
    }
    if (QAbstractButton* j = Button(stylebtn::kJustify)) j->setHidden(m_hideJustify);
}

bool CPenBlock::OnColorChanged(uint16_t controlId, uint16_t colour) {
    // The block's copy is updated before the base handles the change, so a refresh made from there
    // already shows the new colour.
    if (controlId == stylebtn::kPenColor) m_color = colour;
    return CStyleBlock::OnColorChanged(controlId, colour);
}

void CPenBlock::ChooseFont() {
    if (!Bar()) return;
    CFontPickDlg dialog(Bar()->Choices().GetFontRecord());
    // Cancelling leaves the bar's font, the sample and the modified flag as they were. After OK
    // the record is stored first, because the sample is drawn from the bar's copy.
    if (!Bar()->Prompts().RunModal(dialog)) return;
    Bar()->Choices().GetFontRecord() = dialog.m_font;
    DrawFontSample(Button(stylebtn::kFontOrMarker), &Bar()->Choices().GetFontRecord());
    SetModified();
}

// ----- CTextBlock -----

void CTextBlock::SetText(const QString& text) {
    // The text is kept even when no editor exists yet; BuildControls puts it into the editor
    // later. Both editor kinds use the name 2041, so the search by type finds the one that was
    // built.
    m_text = text;
    if (auto* line = findChild<QLineEdit*>(QStringLiteral("2041"))) {
        const QSignalBlocker quiet(line);
        line->setText(text);
    }
    if (auto* edit = findChild<QPlainTextEdit*>(QStringLiteral("2041"))) {
        // QPlainTextEdit sends textChanged for changes made by code too. Without the blocker,
        // setting the text here would mark the block as modified.
        const QSignalBlocker quiet(edit);
        edit->setPlainText(text);
    }
}

bool CTextBlock::BuildControls(uint16_t templateId) {
    if (templateId != kOneLine && templateId != kMultiLine && templateId != kTooltip) return false;
    QVBoxLayout* column = Column(this);
    column->addWidget(
        new QLabel(templateId == kTooltip ? UiText(u"Tooltip:") : UiText(u"Text"), this));
    if (templateId == kMultiLine) {
        // Enter is a line break inside the text.
        auto* edit = new QPlainTextEdit(this);
        edit->setObjectName(QStringLiteral("2041"));
        // The text goes in before the signal is connected, so the initial fill does not run the
        // handler.
        edit->setPlainText(m_text);
        edit->setFixedHeight(60);
        connect(edit, &QPlainTextEdit::textChanged, this, [this, edit] {
            m_text = edit->toPlainText();
            SetModified();
        });
        column->addWidget(edit);
    } else {
        auto* line = new QLineEdit(this);
        line->setObjectName(QStringLiteral("2041"));
        line->setText(m_text);
        // textEdited is sent only for the user's edits, unlike textChanged, so setText from code
        // does not reach this handler.
        connect(line, &QLineEdit::textEdited, this, [this](const QString& text) {
            m_text = text;
            SetModified();
        });
        column->addWidget(line);
    }
    ClearModified();
    return true;
}

// ----- CFillBlock -----

bool CFillBlock::BuildControls(uint16_t templateId) {
    if (templateId != kTemplate) return false;
    QVBoxLayout* column = Column(this);
    QHBoxLayout* row = Row(column);
    row->addWidget(new QLabel(UiText(u"Fill (color,style)"), this));
    m_colour = AddColorButton(*this, stylebtn::kFillColor, UiText(u"Fill colour"));
    row->addWidget(m_colour);
    row->addWidget(AddStyleButton(*this, stylebtn::kFillStyle, UiText(u"Fill style")));
    row->addStretch(1);
    if (Bar()) RefreshControls();
    return true;
}

// Without a bar the colour index is 0.
uint16_t CFillBlock::FillColour() const {
    return Bar() ? Bar()->Choices().GetFillColor() : 0;
}

void CFillBlock::RefreshControls() {
    if (!Bar()) return;
    const CStyleChoices& c = Bar()->Choices();
    SetButtonBitmap(this, stylebtn::kFillStyle, c.fillStyle ? c.fillStyle : 510);
    SetButtonBitmap(this, stylebtn::kFillColor, 509);
    // The button is looked up by id instead of through m_colour, because CBarFillBlock builds its
    // own button with this id, leaves m_colour unset and still calls this method.
    if (auto* colour = qobject_cast<CStyleColorButton*>(Button(stylebtn::kFillColor))) {
        colour->SetColor(FillColour());
        colour->PaintSwatch(Palette());
    }
    if (QAbstractButton* s = Button(stylebtn::kFillStyle)) s->setVisible(m_showStyle);
}

// ----- CBarFillBlock -----

namespace {
// Control ids of the bar fill block. They name the widgets and are also what OnColorChanged
// receives, so the colour ids must differ from one another and from the fill colour's id.
constexpr int kBgColour = 409;
constexpr int kTransparent = 2084;
constexpr int kVertical = 2085;
constexpr int kHorizontal = 2086;
constexpr int kCheck = 1043;
constexpr int kInner = 1041;
constexpr int kOuter = 1042;
}  // namespace

// The starting fill is the bar's pen colour and the starting background is its fill colour.
// Without a bar both keep their member defaults.
CBarFillBlock::CBarFillBlock(CToolStyleBar* bar) : CFillBlock(kTemplate, bar) {
    if (bar) {
        fill = bar->Choices().GetPenColor();
        background = bar->Choices().GetFillColor();
    }
}

bool CBarFillBlock::BuildControls(uint16_t templateId) {
    if (templateId != kTemplate) return false;
    QVBoxLayout* column = Column(this);
    QHBoxLayout* first = Row(column);
    first->addWidget(new QLabel(UiText(u"Fill:"), this));
    first->addWidget(AddColorButton(*this, stylebtn::kFillColor, UiText(u"Fill colour")));
    first->addWidget(AddStyleButton(*this, stylebtn::kFillStyle, UiText(u"Fill style")));
    first->addWidget(new QLabel(UiText(u"Bg Col:"), this));
    first->addWidget(AddColorButton(*this, kBgColour, UiText(u"Background colour")));
    first->addStretch(1);
    QHBoxLayout* second = Row(column);
    auto* transparentBox = new QCheckBox(UiText(u"Transp."), this);
    transparentBox->setObjectName(QString::number(kTransparent));
    auto* vertical = new QRadioButton(UiText(u"Vert."), this);
    vertical->setObjectName(QString::number(kVertical));
    auto* horizontal = new QRadioButton(UiText(u"Horiz."), this);
    horizontal->setObjectName(QString::number(kHorizontal));
    second->addWidget(transparentBox);
    second->addWidget(vertical);
    second->addWidget(horizontal);
    second->addStretch(1);
    QHBoxLayout* third = Row(column);
    auto* check = new QCheckBox(UiText(u"Check"), this);
    check->setObjectName(QString::number(kCheck));
    third->addWidget(check);
    third->addWidget(new QLabel(UiText(u"Inner"), this));
    third->addWidget(AddColorButton(*this, kInner, UiText(u"Inner")));
    third->addWidget(new QLabel(UiText(u"Outer"), this));
    third->addWidget(AddColorButton(*this, kOuter, UiText(u"Outer")));
    third->addStretch(1);

    connect(check, &QCheckBox::toggled, this, [this](bool on) {
        values.useAlarmColours = on;
        UpdateAlarmButtons();
    });
    connect(transparentBox, &QCheckBox::toggled, this, [this](bool on) {
        transparent = on;
        SetModified();
    });
    // The radio buttons listen to clicked, which setChecked does not send, so a refresh cannot
    // change the orientation. They share a parent, so Qt keeps them exclusive.
    connect(vertical, &QRadioButton::clicked, this, [this] {
        values.horizontal = false;
        SetModified();
    });
    connect(horizontal, &QRadioButton::clicked, this, [this] {
        values.horizontal = true;
        SetModified();
    });
    // This runs without a bar too: the base part then returns at once, but the block's own values
    // still have to reach the boxes and buttons.
    RefreshControls();
    return true;
}

// The inner and outer colours can be chosen only while the alarm colours are in use. Their values
// are kept while the buttons are disabled.
void CBarFillBlock::UpdateAlarmButtons() {
    for (int id : {kInner, kOuter})
        if (QAbstractButton* b = Button(id)) b->setEnabled(values.useAlarmColours);
}

void CBarFillBlock::RefreshControls() {
    CFillBlock::RefreshControls();
    const PaletteRef& palette = Palette();
    // The base has already painted the fill colour and style; these are the three colours it does
    // not know.
    const std::pair<int, uint16_t> colours[] = {
        {kBgColour, background}, {kInner, values.inner}, {kOuter, values.outer}};
    for (const auto& [id, colour] : colours) {
        SetButtonBitmap(this, id, 509);
        if (auto* b = qobject_cast<CStyleColorButton*>(Button(id))) {
            b->SetColor(colour);
            b->PaintSwatch(palette);
        }
    }
    // Sets a box or radio button without its signals. The check boxes react to toggled, which
    // setChecked does send, so an unblocked refresh would run their handlers and could mark the
    // block as modified.
    const auto set = [this](int id, bool on) {
        if (QAbstractButton* b = Button(id)) {
            const QSignalBlocker quiet(b);
            b->setChecked(on);
        }
    };
    set(kVertical, !values.horizontal);
    set(kHorizontal, values.horizontal);
    set(kTransparent, transparent);
    set(kCheck, values.useAlarmColours);
    // The blocked toggled signal did not update the alarm buttons, so it is done here.
    UpdateAlarmButtons();
}

// The fill and background are stored here and then passed on to the base. The inner and outer
// colours belong to the bar form alone, so they end here, marked as modified. Other ids return
// false without reaching the base.
bool CBarFillBlock::OnColorChanged(uint16_t controlId, uint16_t colour) {
    switch (controlId) {
        case stylebtn::kFillColor:
            fill = colour;
            break;
        case kBgColour:
            background = colour;
            break;
        case kInner:
            values.inner = colour;
            SetModified();
            return true;
        case kOuter:
            values.outer = colour;
            SetModified();
            return true;
        default:
            return false;
    }
    // The bar's colours follow, through the base.
    return CFillBlock::OnColorChanged(controlId, colour);
}

// Takes the form's colours, transparency and bar values into the block, and its line style into
// the bar as the fill style, so loading a form changes a choice that other blocks share.
void CBarFillBlock::LoadFromItem(CSkvItem& form, bool isShape) {
    fill = form.GetColorIndex(true);
    background = form.GetColorIndex(false);
    // Transparency is bit 0 of the style: 5 is transparent, 4 is not.
    transparent = (form.Style() & 0x1) != 0;
    // The hook's result is not used: for a form of another class the values stay as they were
    // before the load.
    if (m_hooks.read) m_hooks.read(form, isShape, values);
    if (Bar()) Bar()->Choices().SetFillStyle(form.LineStyle());
    // A form may be loaded before the controls are built; BuildControls then shows these values
    // through its own refresh.
    if (HasControls()) RefreshControls();
}

// The reverse of LoadFromItem. Without a bar the form keeps its line style, since the fill style
// is held only there.
void CBarFillBlock::ApplyToItem(CSkvItem& form, bool isShape) {
    form.SetColorIndex(true, fill, false);
    form.SetColorIndex(false, background, false);
    // Only bit 0 changes: a style of 6 becomes 7 when transparent, and 7 becomes 6 when not. The
    // other style bits stay.
    form.SetStyle(transparent ? form.Style() | 0x1 : form.Style() & ~0x1);
    if (Bar()) form.SetLineStyle(Bar()->Choices().GetFillStyle());
    if (m_hooks.write) m_hooks.write(form, isShape, values);
}

// Connects the block's values to the two bar classes: isShape selects CFreeBarCtl, otherwise
// CBarCtl. The hooks capture nothing, so they can be copied and kept freely.
CBarFillBlock::Hooks BarsFillHooks() {
    CBarFillBlock::Hooks hooks;
    hooks.read = [](const CSkvItem& form, bool isShape, CBarFillBlock::BarValues& v) {
        if (isShape) {
            const auto* free = dynamic_cast<const CFreeBarCtl*>(&form);
            // A form of the wrong class returns false before any value is written, so the values
            // are never half filled.
            if (!free) return false;
            v.inner = free->InnerLimitColor();
            v.outer = free->OuterLimitColor();
            v.useAlarmColours = free->GetFillSideFlag();
            v.horizontal = free->IsHorizontal();
            return true;
        }
        const auto* bar = dynamic_cast<const CBarCtl*>(&form);
        if (!bar) return false;
        v.inner = bar->InnerColor();
        v.outer = bar->OuterColor();
        v.useAlarmColours = bar->UsesLimitColors();
        v.horizontal = bar->IsHorizontal();
        return true;
    };
    hooks.write = [](CSkvItem& form, bool isShape, const CBarFillBlock::BarValues& v) {
        if (isShape) {
            auto* free = dynamic_cast<CFreeBarCtl*>(&form);
            // A form that is not a free bar is left unchanged.
            if (!free) return;
            uint8_t options = free->Options() &
                              ~(CFreeBarCtl::kOptionHorizontal | CFreeBarCtl::kOptionLimitColors);
            if (v.horizontal) options |= CFreeBarCtl::kOptionHorizontal;
            if (v.useAlarmColours) options |= CFreeBarCtl::kOptionLimitColors;
            free->SetOptions(options);
            free->SetLimitColors(v.inner, v.outer);
            // The scale is updated last, when the new orientation and limit colours are already in
            // the form.
            free->UpdateScale(1.0f, 1.0f);
            return;
        }
        auto* bar = dynamic_cast<CBarCtl*>(&form);
        if (!bar) return;
        // Both flags are cleared first and set again from the values, so switching one off works
        // as well as switching it on, and the other type bits survive.
        uint8_t type = bar->Type() & ~(CBarCtl::kTypeHorizontal | CBarCtl::kTypeRangeColors);
        if (v.horizontal) type |= CBarCtl::kTypeHorizontal;
        if (v.useAlarmColours) type |= CBarCtl::kTypeRangeColors;
        bar->SetType(type);
        bar->SetRangeColors(v.inner, v.outer);
        bar->UpdateScale();
    };
    return hooks;
}
