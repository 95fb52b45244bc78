/*
 * Edits the colour ranges of a multicolor alarm form, together with its default colours and the
 * choice of what the ranges colour. Loading copies the form's values into the block, the buttons
 * and the range dialog change only these copies, and ApplyToItem writes them back. The list widget
 * is a view: each list command changes the range list first, marks the block modified and then
 * rebuilds the view from it. The selected index is shared by both sides, so signals are blocked
 * during a rebuild, or clearing the widget would reset it.
 */
#include "blocks/multialarmblock.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "blocks/colorbutton.h"
#include "blocks/condblocks.h"
#include "blocks/lineblocks.h"
#include "blocks/toolstylebar.h"
#include "platform/ui/stringtable.h"

// ----- CColorRangeListState -----

ColorRange CColorRangeListState::ProposedRange() const {
    ColorRange r;
    // With ranges 0 to 10 and 10 to 25 the proposal is 25 to 35, so added ranges join up unless
    // the user types other limits.
    r.minimum = ranges.empty() ? 0.0f : ranges.back().maximum;
    r.maximum = r.minimum + 10.0f;
    return r;
}

void CColorRangeListState::AddRange(const ColorRange& range) {
    ranges.push_back(range);
}

bool CColorRangeListState::ReplaceRange(int index, const ColorRange& range) {
    if (index < 0 || index >= Count()) return false;
    ranges[size_t(index)] = range;
    return true;
}

bool CColorRangeListState::DeleteRange(int index) {
    if (index < 0 || index >= Count()) return false;
    ranges.erase(ranges.begin() + index);
    // The index stays where it is, so the entry after a deleted one becomes selected. Only at the
    // end does it step back: deleting entry 2 of three selects entry 1, and deleting the sole
    // entry gives -1.
    if (selected >= Count()) selected = Count() - 1;
    return true;
}

bool CColorRangeListState::MoveRange(bool up) {
    if (selected < 0 || selected >= Count()) return false;
    // Up means towards index 0. The neighbour is checked before anything is swapped, so a refused
    // move leaves both the order and the selection alone.
    const int other = up ? selected - 1 : selected + 1;
    if (other < 0 || other >= Count()) return false;
    std::swap(ranges[size_t(selected)], ranges[size_t(other)]);
    selected = other;
    return true;
}

void CColorRangeListState::JoinRanges() {
    // Only the minimums change: 0 to 10, 20 to 30, 40 to 50 become 0 to 10, 10 to 30, 30 to 50. An
    // empty list or a single range is left as it is.
    for (size_t i = 1; i < ranges.size(); ++i) ranges[i].minimum = ranges[i - 1].maximum;
}

QString RangeEntryText(const ColorRange& range) {
    // %g drops trailing zeros, so the limits 0 and 2.5 read "0....2.5".
    return QString::asprintf("%g....%g", double(range.minimum), double(range.maximum));
}

QImage RangeSwatch(const PaletteRef& palette, uint16_t colourWord, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    // The blink flag shares the word with the colour index and has to be masked off before the
    // palette lookup.
    const uint16_t plain = colourWord & ~ColorRange::kBlinks;
    image.fill(PaletteColor(palette, plain));
    if (colourWord & ColorRange::kBlinks) {
        QPainter p(&image);
        // The right part takes the odd column: a width of 28 splits into 14 and 14, a width of 15
        // into 7 and 8. This painter ends with its block, as an image can have only one active
        // painter at a time.
        p.fillRect(QRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height()),
                   QColor(PaletteColor(palette, BlinkShade(colourWord))));
    }
    QPainter p(&image);
    p.setPen(Qt::black);
    // A one-pixel outline extends one pixel past the given width and height, so both are reduced
    // by one to keep the right and bottom edges inside the image.
    p.drawRect(0, 0, size.width() - 1, size.height() - 1);
    return image;
}

// ----- CSetRangeState and the dialog -----

QString CSetRangeState::MinimumText() const {
    return FloatText(range.minimum);
}

QString CSetRangeState::MaximumText() const {
    return FloatText(range.maximum);
}

bool CSetRangeState::Accept(const QString& minimum, const QString& maximum, uint16_t colour,
                            bool blink) {
    const float low = ScanFloat(minimum.left(32));
    const float high = ScanFloat(maximum.left(32));
    // Equal limits are accepted. The test comes before the first assignment, so refused input
    // leaves the stored range untouched.
    if (low > high) return false;
    range.minimum = low;
    range.maximum = high;
    // The check box alone decides the blink flag; a flag already present in the colour word is
    // dropped first.
    range.color = uint16_t((colour & ~ColorRange::kBlinks) | (blink ? ColorRange::kBlinks : 0));
    return true;
}

bool CSetRangeDlg::ExecWidget(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setWindowTitle(UiText(u"Set Range"));
    auto* grid = new QGridLayout(&dialog);
    auto* low = new QLineEdit(m_state.MinimumText(), &dialog);
    low->setObjectName(QStringLiteral("2013"));
    auto* high = new QLineEdit(m_state.MaximumText(), &dialog);
    high->setObjectName(QStringLiteral("2012"));
    auto* colour = new CStyleColorButton(409, &dialog);
    colour->setObjectName(QStringLiteral("409"));
    SetButtonBitmap(&dialog, 409, 509);
    colour->SetColor(m_state.Colour());
    colour->PaintSwatch(m_palette);
    auto* blink = new QCheckBox(UiText(u"Blink"), &dialog);
    blink->setObjectName(QStringLiteral("2255"));
    blink->setChecked(m_state.Blinks());
    grid->addWidget(new QLabel(UiText(u"Ymin:"), &dialog), 0, 0);
    grid->addWidget(low, 0, 1);
    grid->addWidget(new QLabel(UiText(u"Ymax:"), &dialog), 1, 0);
    grid->addWidget(high, 1, 1);
    grid->addWidget(new QLabel(UiText(u"Color"), &dialog), 2, 0);
    grid->addWidget(colour, 2, 1);
    grid->addWidget(blink, 3, 0, 1, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    grid->addWidget(buttons, 4, 0, 1, 2);
    QObject::connect(colour, &QPushButton::clicked, &dialog, [this, colour] {
        // Without a palette there is nothing to choose from, and the click does nothing.
        if (m_palette) colour->ChooseColor(m_palette, m_prompts);
    });
    // The dialog closes only once the state has taken the values. The reference captures hold
    // because exec() below blocks until the dialog is closed, while the locals still exist.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        if (!m_state.Accept(low->text(), high->text(), colour->Color(), blink->isChecked())) {
            m_prompts.Beep();
            low->setFocus();
            return;
        }
        dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return dialog.exec() == QDialog::Accepted;
}

// ----- CMultiAlarmBlock -----

CMultiAlarmBlock::CMultiAlarmBlock(CToolStyleBar* bar) : CStyleBlock(kTemplate, bar) {}

// Null while the block has no bar; OnAdd and OnEdit then return without opening a dialog.
IPrompts* CMultiAlarmBlock::Prompts() const {
    return Bar() ? &Bar()->Prompts() : nullptr;
}

void CMultiAlarmBlock::LoadFromItem(const CMultiAlarmCtl& form) {
    m_list.ranges = form.Ranges();
    m_list.selected = m_list.ranges.empty() ? -1 : 0;
    // The default colours are taken only from a form that has a shape; without one the block keeps
    // the values it holds.
    if (form.Shape()) {
        m_defaultFilling = form.DefaultFillingColor();
        m_defaultOutline = form.DefaultOutlineColor();
    }
    m_options = form.Options();
    // Loading may come before the controls exist. In that case BuildControls shows the loaded
    // values through its own refresh.
    if (HasControls()) RefreshControls();
}

void CMultiAlarmBlock::ApplyToItem(CMultiAlarmCtl& form) const {
    form.SetRanges(m_list.ranges);
    form.SetDefaultColors(m_defaultOutline, m_defaultFilling);
    // The default colours go to the form and, if it has a shape, to the shape as well: true
    // addresses the outline, false the filling.
    if (CSkvItem* shape = form.Shape()) {
        shape->SetColorIndex(true, m_defaultOutline, false);
        shape->SetColorIndex(false, m_defaultFilling, false);
    }
    form.SetOptions(m_options);
}

void CMultiAlarmBlock::OnAdd() {
    IPrompts* prompts = Prompts();
    if (!prompts) return;
    CSetRangeDlg dialog(Palette(), *prompts);
    dialog.State().range = m_list.ProposedRange();
    if (!prompts->RunModal(dialog)) return;
    const ColorRange& r = dialog.State().range;
    // A scripted or broken answer never puts an inverted range in the list.
    if (r.minimum > r.maximum) return;
    m_list.AddRange(r);
    // The new entry is selected before the refill, because FillList sets the current row from this
    // index.
    m_list.selected = m_list.Count() - 1;
    SetModified();
    FillList();
}

void CMultiAlarmBlock::OnEdit() {
    if (m_list.selected < 0 || m_list.selected >= m_list.Count()) return;
    IPrompts* prompts = Prompts();
    if (!prompts) return;
    CSetRangeDlg dialog(Palette(), *prompts);
    // The dialog works on a copy, so Cancel leaves the list entry as it was.
    dialog.State().range = m_list.ranges[size_t(m_list.selected)];
    if (!prompts->RunModal(dialog)) return;
    const ColorRange& r = dialog.State().range;
    if (r.minimum > r.maximum) return;
    m_list.ReplaceRange(m_list.selected, r);
    SetModified();
    FillList();
}

void CMultiAlarmBlock::OnDelete() {
    // With nothing selected the index is -1 and DeleteRange refuses, so the block is not marked
    // modified.
    if (!m_list.DeleteRange(m_list.selected)) return;
    SetModified();
    FillList();
}

void CMultiAlarmBlock::OnMove(bool up) {
    if (!m_list.MoveRange(up)) return;
    SetModified();
    FillList();
}

void CMultiAlarmBlock::OnJoin() {
    m_list.JoinRanges();
    SetModified();
    FillList();
}

bool CMultiAlarmBlock::BuildControls(uint16_t templateId) {
    if (templateId != kTemplate) return false;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 2, 4, 2);
    column->setSpacing(2);
    auto* list = new QListWidget(this);
    list->setObjectName(QString::number(kList));
    list->setIconSize(QSize(28, 14));
    list->setMinimumHeight(90);
    column->addWidget(list);
    m_view = list;
    auto* buttons = new QHBoxLayout;
    const auto button = [this, buttons](int id, const QString& text, auto action) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::number(id));
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, action);
    };
    button(kAdd, QStringLiteral("+"), [this] { OnAdd(); });
    button(kEdit, QStringLiteral("..."), [this] { OnEdit(); });
    button(kDelete, QStringLiteral("X"), [this] { OnDelete(); });
    button(kUp, UiText(u"Up"), [this] { OnMove(true); });
    button(kDown, UiText(u"Dn"), [this] { OnMove(false); });
    button(kJoin, UiText(u"Join"), [this] { OnJoin(); });
    buttons->addStretch(1);
    column->addLayout(buttons);
    FitListButtons(this, {kAdd, kEdit, kDelete, kUp, kDown, kJoin}, kUp, kDown);
    auto* colours = new QGridLayout;
    colours->addWidget(new QLabel(UiText(u"Def. outline color"), this), 0, 0);
    colours->addWidget(AddColorButton(*this, kDefaultOutline, UiText(u"Def. outline color")), 0, 1);
    colours->addWidget(new QLabel(UiText(u"Def. filling color"), this), 1, 0);
    colours->addWidget(AddColorButton(*this, kDefaultFilling, UiText(u"Def. filling color")), 1, 1);
    column->addLayout(colours);
    auto* animate = new QHBoxLayout;
    animate->addWidget(new QLabel(UiText(u"Animate:"), this));
    for (const auto& [id, text, mask] :
         {std::tuple<int, const char*, uint8_t>{kOutline, "Outline", CMultiAlarmCtl::kColorOutline},
          {kFilling, "Filling", CMultiAlarmCtl::kColorFilling}}) {
        auto* box = new QCheckBox(UiText(QString::fromLatin1(text)), this);
        box->setObjectName(QString::number(id));
        animate->addWidget(box);
        // A plain copy for the lambda, since structured bindings cannot be captured before C++20.
        const uint8_t bit = mask;
        // The signal clicked comes from the user and not from setChecked, so a refresh does not
        // mark the block modified. Only this box's bit changes; the other option bits pass through
        // to the form.
        connect(box, &QCheckBox::clicked, this, [this, bit](bool on) {
            m_options = on ? uint8_t(m_options | bit) : uint8_t(m_options & ~bit);
            SetModified();
        });
    }
    animate->addStretch(1);
    column->addLayout(animate);
    connect(list, &QListWidget::currentRowChanged, this,
            [this](int row) { m_list.selected = row; });
    RefreshControls();
    // Comes after the refresh, so that a freshly built block counts as unmodified.
    ClearModified();
    return true;
}

void CMultiAlarmBlock::FillList() {
    if (!m_view) return;
    // Needed for the selection: clear() would report row -1, and the row handler would store that
    // in m_list.selected before the row is set again below.
    const QSignalBlocker quiet(m_view);
    m_view->clear();
    for (const ColorRange& r : m_list.ranges) {
        auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(RangeSwatch(Palette(), r.color))),
                                         RangeEntryText(r), m_view);
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    // An index past the end moves to the last entry. For an empty list it becomes -1, which
    // setCurrentRow takes as no current row.
    if (m_list.selected >= m_list.Count()) m_list.selected = m_list.Count() - 1;
    m_view->setCurrentRow(m_list.selected);
}

void CMultiAlarmBlock::RefreshControls() {
    if (!m_view) return;
    // The first range is selected when none is, so the edit, delete and move buttons have an entry
    // to work on.
    if (m_list.selected < 0 && m_list.Count() > 0) m_list.selected = 0;
    FillList();
    for (const auto& [id, colour] : {std::pair<int, uint16_t>{kDefaultOutline, m_defaultOutline},
                                     {kDefaultFilling, m_defaultFilling}}) {
        SetButtonBitmap(this, id, 509);
        if (auto* b = qobject_cast<CStyleColorButton*>(Button(id))) {
            b->SetColor(colour);
            b->PaintSwatch(Palette());
        }
    }
    for (const auto& [id, mask] : {std::pair<int, uint8_t>{kOutline, CMultiAlarmCtl::kColorOutline},
                                   {kFilling, CMultiAlarmCtl::kColorFilling}})
        if (QAbstractButton* b = Button(id)) {
            const QSignalBlocker quiet(b);
            b->setChecked(m_options & mask);
        }
}

void CMultiAlarmBlock::ResetContents() {
    // Empties only the view; the ranges stay in m_list. Signals are not blocked here, so the
    // selection falls to -1, and the next RefreshControls selects the first range again.
    if (m_view) m_view->clear();
}

// Takes a new colour for one of the two default colour buttons and returns false for any other
// control. The list is not refilled, because its swatches show only the ranges' own colours.
bool CMultiAlarmBlock::OnColorChanged(uint16_t controlId, uint16_t colour) {
    if (controlId == kDefaultFilling)
        m_defaultFilling = colour;
    else if (controlId == kDefaultOutline)
        m_defaultOutline = colour;
    else
        return false;
    SetModified();
    return true;
}
