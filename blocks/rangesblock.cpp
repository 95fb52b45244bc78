/*
 * Edits the list of value ranges of a graphic alarm form, where a range carries a picture, a media
 * text or a typed text. Loading gathers the form's parallel arrays into one list of entries, and
 * applying splits that list into states, fonts and blink settings again. The block's buttons
 * change the list, mark the block modified and redraw the list widget. Adding and editing run one
 * of two modal dialogs on a copy of the entry, with the tool bar's pen block or file picker on
 * loan. Text fonts travel through the bar: set there before an edit, read back after OK.
 */
#include "blocks/rangesblock.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <functional>
#include <optional>
#include <utility>

#include "blocks/blockloan.h"
#include "blocks/colorbutton.h"
#include "blocks/condblocks.h"
#include "blocks/filepickers.h"
#include "blocks/lineblocks.h"
#include "blocks/mediaobjectblocks.h"
#include "blocks/toolstylebar.h"
#include "platform/ui/stringtable.h"

namespace {

// Either bit marks a text form. ApplyToItem() tests the mode against this mask and then sets the
// one bit that matches directText.
constexpr uint16_t kModeTextBits =
    CGraphAlarmCtl::kModeResourceText | CGraphAlarmCtl::kModeDirectText;

// Reads a parallel array that may be shorter than the list of states: with 2 fonts and 3 states,
// index 2 gives the fallback and not a read past the end.
template <class T>
T At(const std::vector<T>& v, size_t i, T fallback = T{}) {
    return i < v.size() ? v[i] : fallback;
}

}  // namespace

// ----- CRangesState -----

void CRangesState::LoadFromItem(const CGraphAlarmCtl& form) {
    mode = form.Mode();
    entries.clear();
    // A negative count becomes 0 before the cast, since -1 cast directly would be a huge size_t.
    const size_t count = size_t(std::max(form.StateCount(), 0));
    // The kind comes from what the form holds, not from its mode bits: any stored text range makes
    // this a list of direct texts.
    directText = !form.TextRanges().empty();
    for (size_t i = 0; i < count; ++i) {
        CRangeEntry e;
        if (directText) {
            // The list ends at the shorter of count and array: a count of 5 with 3 ranges gives 3
            // entries.
            if (i >= form.TextRanges().size()) break;
            const CTextRange& t = form.TextRanges()[i];
            e.text = t.text;
            // Limits of typed texts are kept in the media part too, so JoinRanges() and the
            // dialogs need no second case.
            e.media.minimum = t.minimum;
            e.media.maximum = t.maximum;
        } else {
            if (i >= form.MediaStates().size()) break;
            e.media = form.MediaStates()[i];  // shares the form's counted reference
        }
        e.font = At(form.Fonts(), i);
        e.blink = At(form.BlinkFlags(), i);
        // A state without a stored colour gets 0 here, not the 12 a newly made entry starts with.
        e.aux = At(form.AuxColors(), i, uint16_t(0));
        entries.push_back(std::move(e));
    }
    selected = entries.empty() ? -1 : 0;
}

void CRangesState::ApplyToItem(CGraphAlarmCtl& form) const {
    std::vector<FontRecord> fonts;
    for (const CRangeEntry& e : entries) fonts.push_back(e.font);
    // Copies the media part of each entry, limits included, for both the media text and the
    // picture case.
    const auto mediaStates = [this] {
        std::vector<CGraphAlarmCtl::MediaState> states;
        for (const CRangeEntry& e : entries) states.push_back(e.media);
        return states;
    };
    if (mode & kModeTextBits) {
        if (directText) {
            // One text bit is set and the other cleared, because the kind may have been switched
            // since loading. A resource text mode with directText true thus leaves as a direct
            // text mode, its other bits unchanged.
            form.SetMode(uint16_t((mode | CGraphAlarmCtl::kModeDirectText) &
                                  ~CGraphAlarmCtl::kModeResourceText));
            std::vector<CTextRange> texts;
            for (const CRangeEntry& e : entries)
                texts.push_back({e.text, e.Minimum(), e.Maximum()});
            form.SetTextStates(std::move(texts), std::move(fonts));
        } else {
            form.SetMode(uint16_t((mode | CGraphAlarmCtl::kModeResourceText) &
                                  ~CGraphAlarmCtl::kModeDirectText));
            form.SetMediaStates(mediaStates(), std::move(fonts));
        }
        // Done after the states are set, so that index i means the entry just written at that
        // place. The aux colour goes along even for an entry that does not blink.
        for (size_t i = 0; i < entries.size(); ++i)
            form.SetBlink(int(i), entries[i].blink != 0, entries[i].aux);
    } else if (!entries.empty()) {
        // An empty picture list leaves the form's states alone, while an empty text list is handed
        // over above.
        form.SetMediaStates(mediaStates());
    }
}

bool CRangesState::IsComplete() const {
    if (entries.empty()) return false;
    // The mode is tested too, since directText can be true in a picture mode (it is the default)
    // and pictures do need media. A typed text may be empty and still count.
    if (directText && (mode & kModeTextBits)) return true;
    for (const CRangeEntry& e : entries)
        if (!e.HasMedia()) return false;
    return true;
}

void CRangesState::Add(const CRangeEntry& entry) {
    entries.push_back(entry);
    selected = Count() - 1;
}

bool CRangesState::Replace(int index, const CRangeEntry& entry) {
    if (index < 0 || index >= Count()) return false;
    entries[size_t(index)] = entry;
    return true;
}

bool CRangesState::DeleteSelected() {
    if (selected < 0 || selected >= Count()) return false;
    entries.erase(entries.begin() + selected);
    // The index stays, so the entry that followed is selected next. After deleting the last of 3,
    // selected 2 becomes 1; after deleting a sole entry, 0 becomes -1.
    if (selected >= Count()) selected = Count() - 1;
    return true;
}

bool CRangesState::MoveSelected(bool up) {
    if (selected < 0 || selected >= Count()) return false;
    const int other = up ? selected - 1 : selected + 1;
    if (other < 0 || other >= Count()) return false;
    // The whole entry moves, its limits included, and the selection follows it, so repeated clicks
    // carry the same entry on.
    std::swap(entries[size_t(selected)], entries[size_t(other)]);
    selected = other;
    return true;
}

void CRangesState::JoinRanges() {
    // Each range starts where the one before it ends: 0...10, 20...30, 25...50 become 0...10,
    // 10...30, 30...50. The first minimum and the maxima stay, and a list of fewer than two
    // entries is left as it is.
    for (size_t i = 1; i < entries.size(); ++i)
        entries[i].media.minimum = entries[i - 1].media.maximum;
}

QString CRangesState::LimitsText(const CRangeEntry& entry) {
    // The %g format drops trailing zeros and keeps six significant digits: 0 and 12.5 give
    // "0...12.5", while 1234567 shows as 1.23457e+06.
    return QString::asprintf("%g...%g", double(entry.Minimum()), double(entry.Maximum()));
}

// ----- the dialogs -----

void CRangeDlgState::TakeLimits() {
    // Works from the text copies, so the OK handlers must copy the edit fields into them first. At
    // most 32 characters of each are scanned.
    entry.media.minimum = ScanFloat(minimumText.left(32));
    entry.media.maximum = ScanFloat(maximumText.left(32));
}

// To be called after the entry is set and before the dialog runs, because the edit fields are
// filled from these texts and not from the numbers.
void CRangeDlgState::ShowLimits() {
    minimumText = FloatText(entry.Minimum());
    maximumText = FloatText(entry.Maximum());
}

namespace {

// The common part of the two dialogs: limits, and for texts the aux colour
// and the blink switch. Returns the row after the last one used.
int AddLimitRows(QDialog& dialog, QGridLayout* grid, int row, CRangeDlgState& state,
                 QLineEdit*& low, QLineEdit*& high) {
    low = new QLineEdit(state.minimumText, &dialog);
    low->setObjectName(QStringLiteral("2013"));
    high = new QLineEdit(state.maximumText, &dialog);
    high->setObjectName(QStringLiteral("2012"));
    grid->addWidget(new QLabel(UiText(u"Ymin:"), &dialog), row, 0);
    grid->addWidget(low, row++, 1);
    grid->addWidget(new QLabel(UiText(u"Ymax:"), &dialog), row, 0);
    grid->addWidget(high, row++, 1);
    return row;
}

int AddBlinkRows(QDialog& dialog, QGridLayout* grid, int row, CRangeDlgState& state,
                 const QString& blinkText, const PaletteRef& palette, IPrompts& prompts,
                 QCheckBox*& blink, CStyleColorButton*& aux) {
    aux = new CStyleColorButton(1043, &dialog);
    aux->setObjectName(QStringLiteral("1043"));
    SetButtonBitmap(&dialog, 1043, 509);
    aux->SetColor(state.entry.aux);
    aux->PaintSwatch(palette);
    // The signal connected below reports later changes and not the starting state, so that is set
    // here.
    aux->setEnabled(state.entry.blink != 0);
    blink = new QCheckBox(blinkText, &dialog);
    blink->setObjectName(QStringLiteral("2255"));
    blink->setChecked(state.entry.blink != 0);
    grid->addWidget(new QLabel(UiText(u"Aux. Color"), &dialog), row, 0);
    grid->addWidget(aux, row++, 1);
    grid->addWidget(blink, row++, 0, 1, 2);
    QObject::connect(blink, &QCheckBox::toggled, aux, &QWidget::setEnabled);
    // The prompts are captured by reference and must outlive the dialog. Without a palette a click
    // does nothing. The chosen colour stays in the button until OK copies it to the entry.
    QObject::connect(aux, &QPushButton::clicked, &dialog, [aux, palette, &prompts] {
        if (palette) aux->ChooseColor(palette, prompts);
    });
    return row;
}

// Adds the buttons in the given row and blocks until the dialog closes. onOk runs before accept(),
// while the caller's widgets and loans are still in place; Cancel skips it, so the dialog state
// keeps its old values.
bool RunDialog(QDialog& dialog, QGridLayout* grid, int row, const std::function<void()>& onOk) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    grid->addWidget(buttons, row, 0, 1, 2);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog, onOk] {
        onOk();
        dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace

bool CRangeSetupDlg::ExecWidget(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setWindowTitle(UiText(u"Setup range"));
    auto* grid = new QGridLayout(&dialog);
    auto* text = new QLineEdit(m_state.entry.text, &dialog);
    text->setObjectName(QStringLiteral("2207"));
    grid->addWidget(text, 0, 0, 1, 2);
    int row = 1;
    // The bar's pen block edits the font, colour and justification.
    std::optional<CBlockLoan> penLoan;
    if (m_bar) {
        auto* penPlace = new QWidget(&dialog);
        penPlace->setObjectName(QStringLiteral("2054"));
        grid->addWidget(penPlace, row++, 0, 1, 2);
        // The loan is declared after the dialog and so ends before it: the pen block is out again
        // before the dialog deletes its children.
        penLoan.emplace(&m_bar->PenBlock(), CPenBlock::kTemplate, penPlace, true);
    }
    QLineEdit *low = nullptr, *high = nullptr;
    QCheckBox* blink = nullptr;
    CStyleColorButton* aux = nullptr;
    row = AddLimitRows(dialog, grid, row, m_state, low, high);
    row = AddBlinkRows(dialog, grid, row, m_state, UiText(u"Blinking"), m_palette, m_prompts, blink,
                       aux);
    // The lambda refers to locals of this method, which holds because RunDialog() does not return
    // before the dialog closes. The font is not read here; CRangesBlock::RunDialog() takes it from
    // the bar afterwards.
    return RunDialog(dialog, grid, row, [&] {
        m_state.entry.text = text->text();
        m_state.minimumText = low->text();
        m_state.maximumText = high->text();
        m_state.TakeLimits();
        m_state.entry.blink = blink->isChecked() ? 1 : 0;
        m_state.entry.aux = aux->Color();
    });
}

uint16_t CRangeFrameDlg::TemplateId() const {
    // The dialog picks media only: in a text mode that is a media text,
    // whichever text kind the form had so far.
    constexpr uint16_t kTexts = CGraphAlarmCtl::kModeResourceText | CGraphAlarmCtl::kModeDirectText;
    return (m_mode & kTexts) ? 3172 : 3011;
}

bool CRangeFrameDlg::ExecWidget(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setWindowTitle(UiText(u"Define frame"));
    auto* grid = new QGridLayout(&dialog);
    // The template number decides what is built: 3172 brings the text picker, the pen place and
    // the blink rows, 3011 the bitmap picker without them.
    const bool texts = TemplateId() == 3172;
    // The bar's own picker (and, for texts, its pen block) is lent to the
    // dialog and goes back when it closes.
    auto* place = new QWidget(&dialog);
    place->setObjectName(QStringLiteral("2054"));
    grid->addWidget(place, 0, 0, 1, 2);
    CFilePickBlock* picker = nullptr;
    if (m_bar)
        picker = texts ? static_cast<CFilePickBlock*>(&m_bar->MediaObjectBlocks().TextFiles())
                       : &m_bar->MediaObjectBlocks().Bitmaps();
    const CPickerLoan pickerLoan(picker, place);
    // An edited entry's present source is selected in the picker; a new entry has none to look up.
    if (picker && m_state.entry.HasMedia())
        picker->SelectSource(m_state.entry.media.source, m_state.entry.media.key);
    int row = 1;
    std::optional<CBlockLoan> penLoan;
    if (texts && m_bar) {
        auto* penPlace = new QWidget(&dialog);
        penPlace->setObjectName(QStringLiteral("PenPlace"));
        grid->addWidget(penPlace, row++, 0, 1, 2);
        penLoan.emplace(&m_bar->PenBlock(), CPenBlock::kTemplate, penPlace, true);
    }
    QLineEdit *low = nullptr, *high = nullptr;
    QCheckBox* blink = nullptr;
    CStyleColorButton* aux = nullptr;
    row = AddLimitRows(dialog, grid, row, m_state, low, high);
    if (texts)
        row = AddBlinkRows(dialog, grid, row, m_state, UiText(u"Blink"), m_palette, m_prompts,
                           blink, aux);
    return RunDialog(dialog, grid, row, [&] {
        // The picked media goes into the same structure that holds the limits, so the limits are
        // taken after it and have the last word.
        TakePicked(picker);
        m_state.minimumText = low->text();
        m_state.maximumText = high->text();
        m_state.TakeLimits();
        // Both pointers stay null for pictures, and the entry then keeps the blink and aux values
        // it came with.
        if (blink) m_state.entry.blink = blink->isChecked() ? 1 : 0;
        if (aux) m_state.entry.aux = aux->Color();
    });
}

void CRangeFrameDlg::TakePicked(CFilePickBlock* picker) {
    if (picker) TakePickedEntry(*picker, m_state.entry.media);
}

// ----- CRangesBlock -----

CRangesBlock::CRangesBlock(CToolStyleBar* bar) : CStyleBlock(kPictures, bar) {}

// Null without a bar; RunDialog() then gives up before a dialog is made.
IPrompts* CRangesBlock::Prompts() const {
    return Bar() ? &Bar()->Prompts() : nullptr;
}

void CRangesBlock::LoadFromItem(const CGraphAlarmCtl& form) {
    m_state.LoadFromItem(form);
    // The state is loaded even while there are no controls to show it.
    if (HasControls()) RefreshControls();
}

void CRangesBlock::StartNew(uint16_t mode) {
    // Drops the old entries and selection and takes the kind of text from the mode bit, so that
    // mode and directText agree from the start. The controls are not redrawn here.
    m_state = CRangesState();
    m_state.mode = mode;
    m_state.directText = (mode & CGraphAlarmCtl::kModeDirectText) != 0;
}

FontRecord CRangesBlock::BarFontRecord() const {
    FontRecord r{};
    if (CToolStyleBar* bar = Bar()) {
        r.font = bar->GetFontRecord();
        r.justification = bar->GetTextJustify();
        r.color = bar->TextColor();
    }
    return r;
}

// Lets the user fill in the entry and changes it on success alone: Cancel, a missing bar or a
// frame without media give false and leave the caller's entry as it was. Pictures go to the frame
// dialog whatever directText says.
bool CRangesBlock::RunDialog(CRangeEntry& entry) {
    IPrompts* prompts = Prompts();
    if (!prompts) return false;
    const bool text = m_state.IsTextMode();
    if (m_state.directText && text) {
        CRangeSetupDlg dialog(Palette(), *prompts);
        dialog.SetBar(Bar());
        dialog.State().entry = entry;
        dialog.State().ShowLimits();
        if (!prompts->RunModal(dialog)) return false;
        entry = dialog.State().entry;
    } else {
        CRangeFrameDlg dialog(m_state.mode, Palette(), *prompts);
        dialog.SetBar(Bar());
        dialog.State().entry = entry;
        dialog.State().ShowLimits();
        if (!prompts->RunModal(dialog)) return false;
        // Without a chosen picture or text nothing is taken.
        if (!dialog.State().entry.HasMedia()) return false;
        entry = dialog.State().entry;
    }
    // Read after the dialog closes, since the borrowed pen block belongs to the bar and its
    // choices reach the entry this way. Pictures keep the font record they had.
    if (text) entry.font = BarFontRecord();
    return true;
}

void CRangesBlock::OnAdd() {
    CRangeEntry entry;
    if (!RunDialog(entry)) return;
    m_state.Add(entry);
    SetModified();
    FillList();
}

void CRangesBlock::OnEdit() {
    if (m_state.selected < 0 || m_state.selected >= m_state.Count()) return;
    // A copy is edited, so Cancel leaves the list as it is.
    CRangeEntry entry = m_state.entries[size_t(m_state.selected)];
    // The bar must first take over this entry's font, because RunDialog() reads the font back from
    // the bar. Without this step, changing just a limit would also give the entry whatever font
    // the bar had.
    if (m_state.IsTextMode())
        if (CToolStyleBar* bar = Bar()) {
            bar->Choices().GetFontRecord() = entry.font.font;
            bar->Choices().SetTextJustify(entry.font.justification);
            bar->PenBlock().SetColor(entry.font.color);
        }
    if (!RunDialog(entry)) return;
    m_state.Replace(m_state.selected, entry);
    SetModified();
    FillList();
}

void CRangesBlock::OnDelete() {
    // A refused delete returns early, so the block is not marked modified for nothing; OnMove()
    // does the same.
    if (!m_state.DeleteSelected()) return;
    SetModified();
    FillList();
}

void CRangesBlock::OnMove(bool up) {
    if (!m_state.MoveSelected(up)) return;
    SetModified();
    FillList();
}

void CRangesBlock::OnJoin() {
    m_state.JoinRanges();
    SetModified();
    FillList();
}

void CRangesBlock::SetDirectText(bool on) {
    // No entry is converted. One made as a typed text shows "?" under Resources and keeps
    // IsComplete() false until a media text is chosen for it.
    m_state.directText = on;
    SetModified();
    FillList();
}

bool CRangesBlock::GetDefaultSize(int size[2]) {
    // The first entry's picture gives the size. Each refusal comes before size is written, so the
    // caller's values then stay as they were.
    if (!m_state.IsPictureMode() || m_state.entries.empty()) return false;
    const CGraphAlarmCtl::MediaState& m = m_state.entries.front().media;
    if (!m.bitmap) return false;
    const QImage image = m.bitmap.Get()->Image();
    if (image.isNull()) return false;
    size[0] = image.width();
    size[1] = image.height();
    return true;
}

bool CRangesBlock::BuildControls(uint16_t templateId) {
    if (templateId != kPictures && templateId != kTexts) return false;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 2, 4, 2);
    column->setSpacing(2);
    if (templateId == kTexts) {
        auto* radios = new QHBoxLayout;
        auto* direct = new QRadioButton(UiText(u"Direct Input"), this);
        direct->setObjectName(QString::number(kDirect));
        auto* resources = new QRadioButton(UiText(u"Resources"), this);
        resources->setObjectName(QString::number(kResources));
        radios->addWidget(direct);
        radios->addWidget(resources);
        column->addLayout(radios);
        // The kind of text of a placed form stays as it is.
        direct->setEnabled(!m_selectedForm);
        resources->setEnabled(!m_selectedForm);
        connect(direct, &QRadioButton::clicked, this, [this] { SetDirectText(true); });
        connect(resources, &QRadioButton::clicked, this, [this] { SetDirectText(false); });
    }
    // Without a placed form the list starts empty on each build, but mode and directText are kept.
    // The comma puts both resets under the if.
    if (!m_selectedForm) m_state.entries.clear(), m_state.selected = -1;
    auto* list = new QListWidget(this);
    list->setObjectName(QString::number(kList));
    list->setMinimumHeight(90);
    column->addWidget(list);
    // A guarded pointer, null again once the list widget is deleted; FillList() and
    // RefreshControls() then do nothing.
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
    buttons->addStretch(1);
    column->addLayout(buttons);
    FitListButtons(this, {kAdd, kEdit, kDelete, kUp, kDown}, kUp, kDown);
    auto* join = new QPushButton(UiText(u"Join Ranges"), this);
    join->setObjectName(QString::number(kJoin));
    connect(join, &QPushButton::clicked, this, [this] { OnJoin(); });
    column->addWidget(join);
    connect(list, &QListWidget::currentRowChanged, this,
            [this](int row) { m_state.selected = row; });
    RefreshControls();
    // Filling the controls is no change by the user, so the block starts out unmodified.
    ClearModified();
    return true;
}

void CRangesBlock::FillList() {
    if (!m_view) return;
    // Without the blocker, clear() would report row -1, the connected handler would store it in
    // m_state.selected, and the selection would be lost before it is set again below.
    const QSignalBlocker quiet(m_view);
    m_view->clear();
    const bool direct = m_state.directText && m_state.IsTextMode();
    for (const CRangeEntry& e : m_state.entries) {
        QString what = direct ? e.text : e.HasMedia() ? e.media.source : QStringLiteral("?");
        // A picture entry shows its picture, a media text its first line.
        QIcon icon;
        if (!direct && e.media.bitmap && !e.media.bitmap.Get()->Image().isNull())
            icon = QIcon(QPixmap::fromImage(e.media.bitmap.Get()->Image()));
        // The first line replaces the source name, and trimmed() also removes a carriage return
        // left before the line break: "Pump off\r\nCheck" with limits 0 and 10 is listed as "Pump
        // off    0...10".
        if (!direct && e.media.text && !e.media.text.Get()->Text().isEmpty())
            what = e.media.text.Get()->Text().section(u'\n', 0, 0).trimmed();
        new QListWidgetItem(icon, what + QStringLiteral("    ") + CRangesState::LimitsText(e),
                            m_view);
    }
    // Entries without a selection would leave the edit and delete buttons with no target, so the
    // first is taken.
    if (m_state.selected < 0 && m_state.Count() > 0) m_state.selected = 0;
    m_view->setCurrentRow(m_state.selected);
}

void CRangesBlock::RefreshControls() {
    if (!m_view) return;
    // The radio buttons exist in the text template alone, hence the null test. Qt ignores
    // unchecking the checked button of an exclusive group, but checking the other one clears it,
    // so both end up right whichever is on.
    for (const auto& [id, on] :
         {std::pair<int, bool>{kDirect, m_state.directText}, {kResources, !m_state.directText}})
        if (QAbstractButton* b = Button(id)) {
            const QSignalBlocker quiet(b);
            b->setChecked(on);
        }
    FillList();
    m_view->setFocus();
}
