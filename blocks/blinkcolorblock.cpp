/*
 * Holds the display choice and colours of a dynamic text in a plain state object and mirrors them
 * in the controls of a style block. LoadFromItem copies a form into the state and ApplyToItem
 * writes it back, except for the background. A user's action changes the state first, and the
 * controls are then brought in line with it. displayIndex, formatIndex and displayCode describe
 * one choice together, so changes go through SelectDisplay and SelectFormat, which keep them in
 * step.
 */
#include "blocks/blinkcolorblock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "blocks/colorbutton.h"
#include "blocks/lineblocks.h"
#include "blocks/toolstylebar.h"
#include "forms/dyntextctl.h"
#include "platform/ui/stringtable.h"

// "A\nB\n" splits into "A", "B" and an empty tail, and the tail is dropped. "A\nB" therefore gives
// only "A". Splitting an empty string still yields one empty part, so removeLast has something to
// remove and the result is an empty list.
QStringList ComboEntries(const QString& text) {
    QStringList entries = text.split(u'\n');
    entries.removeLast();
    return entries;
}

// ----- CBlinkColorState -----

namespace {

// The display codes of the text entries.
constexpr int8_t kTextCodes[4] = {CCtlText::kShowName, CCtlText::kShowUnits, CCtlText::kShowCoding,
                                  CCtlText::kShowValueText};

}  // namespace

QStringList CBlinkColorState::FormatEntries(int displayIndex) {
    switch (displayIndex) {
        case kFloat:
            return ComboEntries(CToolStyleBar::String(kIdsFormats));
        case kText:
            return ComboEntries(CToolStyleBar::String(kIdsTexts));
        default:
            return {};
    }
}

int8_t CBlinkColorState::CodeOf(int displayIndex, int formatIndex) {
    switch (displayIndex) {
        case kHex:
            return CCtlText::kShowHex;
        case kText:
            // An index outside the four codes, such as -1 for no choice, falls back to the first,
            // kShowName.
            return kTextCodes[formatIndex >= 0 && formatIndex < 4 ? formatIndex : 0];
        case kDate:
            return CCtlText::kShowDate;
        case kTime:
            return CCtlText::kShowTime;
        // Covers kFloat and also an index that is no display entry.
        default:
            return CCtlText::kShowNumber;
    }
}

void CBlinkColorState::LoadFromItem(const CCtlText& form) {
    background = form.GetColorIndex(false);
    inner = form.InnerColor();
    outer = form.OuterColor();
    blinkBackground = form.BlinkColor();
    rangeCheck = form.Flags() & CCtlText::kFlagRangeColors;
    transparent = form.Flags() & CCtlText::kFlagTransparent;
    blink = form.BlinkOn();
    format = QString::fromLatin1(form.Descriptor()).left(kFormatMax);
    displayCode = form.PresentationCode();
    switch (displayCode) {
        case CCtlText::kShowNumber: {
            displayIndex = kFloat;
            // The list shows the form's format.
            const int at = int(FormatEntries(kFloat).indexOf(format));
            // A format missing from the list shows the first entry, but format itself keeps the
            // form's text, so applying the block without a new choice writes the same text back.
            formatIndex = at < 0 ? 0 : at;
            break;
        }
        case CCtlText::kShowHex:
            displayIndex = kHex;
            break;
        case CCtlText::kShowName:
        case CCtlText::kShowUnits:
        case CCtlText::kShowCoding:
        case CCtlText::kShowValueText:
            displayIndex = kText;
            // The case labels are exactly the codes in the table, so the search succeeds;
            // kShowCoding gives 2.
            formatIndex = int(std::find(std::begin(kTextCodes), std::end(kTextCodes), displayCode) -
                              std::begin(kTextCodes));
            break;
        case CCtlText::kShowDate:
            displayIndex = kDate;
            formatIndex = 0;
            break;
        case CCtlText::kShowTime:
            displayIndex = kTime;
            formatIndex = 0;
            break;
        // An unknown code leaves both indexes as they were. displayCode still holds it, so
        // ApplyToItem returns it unchanged unless the user picks an entry.
        default:
            break;
    }
}

void CBlinkColorState::ApplyToItem(CCtlText& form) const {
    form.SetDescriptor(format.toLatin1().toStdString());
    form.SetPresentation(displayCode);
    form.SetRangeColors(inner, outer);
    form.SetBlinkColor(blinkBackground);
    // Only these two bits are rebuilt; the form's other flags pass through. Blinking is not among
    // them and is set by its own call.
    uint8_t flags = form.Flags() & ~(CCtlText::kFlagRangeColors | CCtlText::kFlagTransparent);
    if (rangeCheck) flags |= CCtlText::kFlagRangeColors;
    if (transparent) flags |= CCtlText::kFlagTransparent;
    form.SetFlags(flags);
    form.SetBlinkOn(blink);
}

void CBlinkColorState::SelectDisplay(int index) {
    if (index < 0 || index >= kDisplayCount) return;
    displayIndex = index;
    // For dates and times this is the line that sets the code, since SelectFormat leaves it alone
    // for them.
    displayCode = CodeOf(index, formatIndex);
    const QStringList formats = FormatEntries(index);
    int chosen = -1;
    // Texts reuse the current position: coming from number format entry 2 selects text entry 2, if
    // the list has one. The other displays search for the format text instead, and -1 makes
    // SelectFormat take the first entry.
    if (index == kText)
        chosen = formatIndex;
    else if (!format.isEmpty())
        chosen = int(formats.indexOf(format));
    SelectFormat(chosen);
}

void CBlinkColorState::SelectFormat(int index) {
    const QStringList formats = FormatEntries(displayIndex);
    // For a display without formats the list is empty, so formatIndex becomes 0.
    formatIndex = index >= 0 && index < formats.size() ? index : 0;
    switch (displayIndex) {
        case kFloat:
            // value() gives an empty string instead of failing when the list has no entries.
            format = formats.value(formatIndex).left(kFormatMax);
            displayCode = CCtlText::kShowNumber;
            break;
        // format is left untouched, so going from a number to hexadecimal and back finds the
        // earlier format again if the list has it.
        case kHex:
            displayCode = CCtlText::kShowHex;
            break;
        case kText:
            displayCode = CodeOf(kText, formatIndex);
            // Texts have no number format; returning to numbers afterwards starts at the first
            // entry because nothing is left to search for.
            format.clear();
            break;
        default:
            break;
    }
}

void CBlinkColorState::SetRangeCheck(bool on) {
    rangeCheck = on;
    // Switching the check on again does not bring blinking back.
    if (!on) blink = false;
}

void CBlinkColorState::ForNewForm() {
    // A format the list knows is kept. Otherwise SelectFormat takes the entry at formatIndex and
    // also sets displayCode to kShowNumber.
    if (displayIndex == kFloat && !FormatEntries(kFloat).contains(format))
        SelectFormat(formatIndex);
}

// ----- CBlinkColorBlock -----

bool CBlinkColorBlock::BuildControls(uint16_t templateId) {
    if (templateId != kTemplate) return false;
    // Rows of a label and its colour button, no wider than the bar in any
    // language: the longer names have rows of their own.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 2, 4, 2);
    column->setSpacing(2);
    const auto row = [column](std::initializer_list<QWidget*> widgets) {
        auto* line = new QHBoxLayout;
        for (QWidget* w : widgets) line->addWidget(w);
        line->addStretch(1);
        column->addLayout(line);
    };
    auto* display = new QComboBox(this);
    display->setObjectName(QString::number(kDisplayCombo));
    auto* format = new QComboBox(this);
    format->setObjectName(QString::number(kFormatCombo));
    column->addWidget(display);
    column->addWidget(format);
    auto* transparent = new QCheckBox(UiText(u"Transparent"), this);
    transparent->setObjectName(QString::number(kTransparent));
    row({new QLabel(UiText(u"Bk"), this), AddColorButton(*this, kBackground, UiText(u"Background")),
         transparent});
    auto* check = new QCheckBox(UiText(u"Check"), this);
    check->setObjectName(QString::number(kCheck));
    row({check});
    row({new QLabel(UiText(u"Inner"), this), AddColorButton(*this, kInner, UiText(u"Inner")),
         new QLabel(UiText(u"Outer"), this), AddColorButton(*this, kOuter, UiText(u"Outer"))});
    auto* blink = new QCheckBox(UiText(u"Blink"), this);
    blink->setObjectName(QString::number(kBlink));
    row({blink});
    row({new QLabel(UiText(u"Blinking bk color"), this),
         AddColorButton(*this, kBlinkBackground, UiText(u"Blinking bk color"))});
    // Must be set before RefreshControls below, which does nothing while m_display is null.
    m_display = display;
    m_format = format;

    display->addItems(ComboEntries(CToolStyleBar::String(CBlinkColorState::kIdsDisplays)));
    if (m_state.displayIndex < 0 && display->count() > 0) m_state.displayIndex = 0;

    // activated is emitted for the user's choice only, so setting the index from code does not
    // come back here. The new display can have other formats, hence the refill.
    connect(display, &QComboBox::activated, this, [this](int index) {
        SetModified();
        m_state.SelectDisplay(index);
        ShowFormats();
    });
    connect(format, &QComboBox::activated, this, [this](int index) {
        SetModified();
        m_state.SelectFormat(index);
        ShowFormats();
    });
    connect(check, &QCheckBox::clicked, this, [this](bool on) {
        m_state.SetRangeCheck(on);
        // A full refresh, because switching the check off may also have cleared blink, and its
        // check box must follow.
        RefreshControls();
        SetModified();
    });
    connect(transparent, &QCheckBox::clicked, this, [this](bool on) {
        m_state.transparent = on;
        SetModified();
    });
    connect(blink, &QCheckBox::clicked, this, [this](bool on) {
        m_state.blink = on;
        // Only the blinking background's button depends on this box.
        UpdateEnabled();
        SetModified();
    });
    RefreshControls();
    // Comes last so that a freshly built block counts as unmodified.
    ClearModified();
    return true;
}

void CBlinkColorBlock::LoadFromItem(const CCtlText& form) {
    m_state.LoadFromItem(form);
    // Without controls only the state is filled; BuildControls shows it later.
    if (HasControls()) RefreshControls();
}

void CBlinkColorBlock::ShowFormats() {
    if (!m_display || !m_format) return;
    // Clearing and refilling the list changes its current index, which would otherwise be
    // signalled as a change.
    const QSignalBlocker quietDisplay(m_display);
    const QSignalBlocker quietFormat(m_format);
    m_display->setCurrentIndex(m_state.displayIndex);
    const QStringList formats = CBlinkColorState::FormatEntries(m_state.displayIndex);
    m_format->clear();
    m_format->addItems(formats);
    m_format->setEnabled(!formats.isEmpty());
    // -1 leaves the disabled list blank for hexadecimal, dates and times.
    m_format->setCurrentIndex(formats.isEmpty() ? -1 : m_state.formatIndex);
}

// The range colours and the blink box need range checking; the blinking background needs range
// checking and blinking together.
void CBlinkColorBlock::UpdateEnabled() {
    for (int id : {kInner, kOuter, kBlink})
        if (QAbstractButton* b = Button(id)) b->setEnabled(m_state.rangeCheck);
    if (QAbstractButton* b = Button(kBlinkBackground))
        b->setEnabled(m_state.rangeCheck && m_state.blink);
}

void CBlinkColorBlock::RefreshControls() {
    if (!m_display) return;
    ShowFormats();
    const auto set = [this](int id, bool on) {
        if (QAbstractButton* b = Button(id)) {
            const QSignalBlocker quiet(b);
            b->setChecked(on);
        }
    };
    set(kCheck, m_state.rangeCheck);
    set(kTransparent, m_state.transparent);
    set(kBlink, m_state.blink);
    const std::pair<int, uint16_t> colours[] = {{kBackground, m_state.background},
                                                {kInner, m_state.inner},
                                                {kOuter, m_state.outer},
                                                {kBlinkBackground, m_state.blinkBackground}};
    for (const auto& [id, colour] : colours) {
        SetButtonBitmap(this, id, 509);
        // The cast gives null for a missing button or one of another class, and that entry is
        // skipped.
        if (auto* b = qobject_cast<CStyleColorButton*>(Button(id))) {
            b->SetColor(colour);
            b->PaintSwatch(Palette());
        }
    }
    UpdateEnabled();
}

bool CBlinkColorBlock::OnColorChanged(uint16_t controlId, uint16_t colour) {
    switch (controlId) {
        case kBackground:
            m_state.background = colour;
            // The bar's fill colour follows, through the base.
            CStyleBlock::OnColorChanged(controlId, colour);
            break;
        case kInner:
            m_state.inner = colour;
            break;
        case kOuter:
            m_state.outer = colour;
            break;
        case kBlinkBackground:
            m_state.blinkBackground = colour;
            break;
        default:
            // An id that belongs to none of the four buttons leaves the block unmodified.
            return false;
    }
    SetModified();
    return true;
}
