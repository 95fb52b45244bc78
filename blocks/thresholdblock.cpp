/*
 * Edits the two states of a CGraphAlarmCtl, each a picture or a text, with their threshold, fonts
 * and blinking. LoadFromItem copies the form into a CThresholdState, the page shows one state at a
 * time behind two tabs, and ApplyToItem writes both back. The widgets hold only the state numbered
 * by shown, so StoreShownState has to run before that number or the kind of text input changes,
 * and before the form is written. Fonts, justification and text colour are edited in the bar's pen
 * block, which is on loan to the page while it exists.
 */
#include "blocks/thresholdblock.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QVBoxLayout>

#include "blocks/blockloan.h"
#include "blocks/colorbutton.h"
#include "blocks/condblocks.h"
#include "blocks/filepickers.h"
#include "blocks/framepreview.h"
#include "blocks/lineblocks.h"
#include "blocks/mediaobjectblocks.h"
#include "blocks/toolstylebar.h"
#include "platform/ui/stringtable.h"

// ----- CThresholdState -----

void CThresholdState::LoadFromItem(const CGraphAlarmCtl& form) {
    mode = form.Mode();
    const auto& states = form.MediaStates();
    const auto& ranges = form.TextRanges();
    // Media states win when the form has both kinds. A missing second entry is emptied so that
    // nothing of an earlier form stays in it; a form with neither kind leaves media, texts and
    // directInput as they were.
    if (!states.empty()) {
        for (size_t i = 0; i < 2; ++i)
            media[i] = i < states.size() ? states[i] : CGraphAlarmCtl::MediaState{};
        directInput = false;
    } else if (!ranges.empty()) {
        for (size_t i = 0; i < 2; ++i) texts[i] = i < ranges.size() ? ranges[i].text : QString();
        directInput = true;
    }
    // Fonts are taken only as a pair; with fewer than two in the form, both keep their former
    // values.
    if (form.Fonts().size() >= 2)
        for (size_t i = 0; i < 2; ++i) fonts[i] = form.Fonts()[i];
    // Aux colours and blink flags are taken one by one, so a short list in the form leaves the
    // other entries unchanged.
    if (IsTextMode()) {
        for (size_t i = 0; i < 2; ++i) {
            if (i < form.AuxColors().size()) aux[i] = form.AuxColors()[i];
            if (i < form.BlinkFlags().size()) blinks[i] = form.BlinkFlags()[i];
        }
    } else {
        directInput = false;
    }
    threshold = form.Threshold();
    shown = 0;
}

// In text modes the form gets exactly one of the direct-text and resource-text bits, chosen by
// directInput whatever mode holds; mode itself is not changed here.
void CThresholdState::ApplyToItem(CGraphAlarmCtl& form) const {
    if (IsTextMode()) {
        std::vector<FontRecord> records(fonts.begin(), fonts.end());
        if (directInput) {
            form.SetMode(uint16_t((mode | CGraphAlarmCtl::kModeDirectText) &
                                  ~CGraphAlarmCtl::kModeResourceText));
            form.SetTextStates({{texts[0], 0.0f, 0.0f}, {texts[1], 0.0f, 0.0f}},
                               std::move(records));
        } else {
            form.SetMode(uint16_t((mode | CGraphAlarmCtl::kModeResourceText) &
                                  ~CGraphAlarmCtl::kModeDirectText));
            form.SetMediaStates({media[0], media[1]}, std::move(records));
        }
        // Blinking and aux colours are written in text modes only; a picture form keeps its own.
        for (int i = 0; i < 2; ++i) form.SetBlink(i, blinks[size_t(i)] != 0, aux[size_t(i)]);
    } else {
        form.SetMode(mode);
        form.SetMediaStates({media[0], media[1]});
    }
    // A bit test has no threshold to compare with, so the form's value is left alone.
    if (!IsBitTest()) form.SetThreshold(threshold);
}

bool CThresholdState::Validate() const {
    // Directly typed texts may be empty, but otherwise both states need a source, not just the
    // shown one.
    if (IsTextMode() && directInput) return true;
    return !media[0].source.isEmpty() && !media[1].source.isEmpty();
}

void CThresholdState::SetThresholdText(const QString& text) {
    if (IsBitTest()) return;
    threshold = ScanFloat(text.left(64));
}

void CThresholdState::SetDirectInput(bool on) {
    // The flag and the two mode bits change together, so a later reader of mode, such as the frame
    // dialog, sees the same kind of input.
    if (!IsTextMode()) return;
    directInput = on;
    mode =
        on ? uint16_t((mode | CGraphAlarmCtl::kModeDirectText) & ~CGraphAlarmCtl::kModeResourceText)
           : uint16_t((mode | CGraphAlarmCtl::kModeResourceText) &
                      ~CGraphAlarmCtl::kModeDirectText);
}

std::array<uint32_t, 2> CThresholdState::TabCaptionIds() const {
    if (IsBitTest()) return {1149, 1150};
    return {1226, 1227};
}

// ----- CFramePickDlg -----

bool CFramePickDlg::ExecWidget(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setWindowTitle(UiText(u"Define frame"));
    auto* column = new QVBoxLayout(&dialog);
    // The bar's own picker is lent to the dialog and goes back when it closes.
    auto* place = new QWidget(&dialog);
    place->setObjectName(QStringLiteral("2054"));
    column->addWidget(place);
    CFilePickBlock* picker = Picker();
    // Declared after dialog and place, so it is destroyed before them and the picker is handed
    // back before its temporary parent goes.
    const CPickerLoan loan(picker, place);
    // The current source is preselected only for bit tests; in other modes the picker opens as it
    // stands.
    if (picker && (m_mode & CGraphAlarmCtl::kModeBitTest) && !m_chosen.source.isEmpty())
        picker->SelectSource(m_chosen.source, m_chosen.key);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    column->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        // The choice is read before the dialog closes, while the picker is still on loan. Cancel
        // skips this step and leaves m_chosen alone.
        TakePicked();
        dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return dialog.exec() == QDialog::Accepted;
}

CFilePickBlock* CFramePickDlg::Picker() const {
    // Without a bar there is no picker: the dialog still opens, but OK then changes nothing.
    if (!m_bar) return nullptr;
    if (m_mode & CGraphAlarmCtl::kModePicture) return &m_bar->MediaObjectBlocks().Bitmaps();
    return &m_bar->MediaObjectBlocks().TextFiles();
}

void CFramePickDlg::TakePicked() {
    if (CFilePickBlock* picker = Picker()) TakePickedEntry(*picker, m_chosen);
}

// ----- CThresholdBlock -----

CThresholdBlock::CThresholdBlock(CToolStyleBar* bar) : CStyleBlock(kPictures, bar) {}

// The pen block goes back to the bar before this block's widgets go.
CThresholdBlock::~CThresholdBlock() {
    m_penLoan.reset();
}

void CThresholdBlock::ResetContents() {
    // Dropping the loan also stops IsModified from counting later edits in the pen block as
    // changes of this block.
    m_penLoan.reset();
}

// Edits in the borrowed pen block count as this block's own, but only while the loan is held.
bool CThresholdBlock::IsModified() const {
    if (CStyleBlock::IsModified()) return true;
    return m_penLoan && Bar() && Bar()->PenBlock().IsModified();
}

// Both marks must go: a mark left on the pen block would make IsModified answer true again at
// once.
void CThresholdBlock::ClearModified() {
    CStyleBlock::ClearModified();
    if (m_penLoan && Bar()) Bar()->PenBlock().ClearModified();
}

void CThresholdBlock::LoadFromItem(const CGraphAlarmCtl& form) {
    m_state.LoadFromItem(form);
    // Before the controls exist only the state is filled; BuildControls shows it later.
    if (HasControls()) RefreshControls();
}

void CThresholdBlock::StartNew(uint16_t mode) {
    m_state = CThresholdState();
    m_state.mode = mode;
    m_state.directInput = (mode & CGraphAlarmCtl::kModeDirectText) != 0;
}

void CThresholdBlock::StoreShownState() {
    const size_t i = size_t(m_state.shown);
    // The edit counts only in direct input; with resources it is hidden and the state's text is
    // kept.
    if (m_text && m_state.IsTextMode() && m_state.directInput) m_state.texts[i] = m_text->text();
    // Without this page's controls the bar's font belongs to other blocks, and copying it would
    // overwrite the state's own.
    if (!m_state.IsTextMode() || !HasControls()) return;
    if (CToolStyleBar* bar = Bar()) {
        m_state.fonts[i].font = bar->GetFontRecord();
        m_state.fonts[i].justification = bar->GetTextJustify();
        m_state.fonts[i].color = bar->TextColor();
    }
}

// The counterpart of StoreShownState: puts the shown state's font into the bar. The choices are
// set before the pen block is refreshed, so that it is redrawn from the new values.
void CThresholdBlock::ShowStateFont() {
    if (!m_state.IsTextMode()) return;
    CToolStyleBar* bar = Bar();
    if (!bar) return;
    const FontRecord& r = m_state.fonts[size_t(m_state.shown)];
    bar->Choices().GetFontRecord() = r.font;
    bar->Choices().SetTextJustify(r.justification);
    bar->PenBlock().SetColor(r.color);
    bar->PenBlock().RefreshControls();
}

void CThresholdBlock::ApplyToItem(CGraphAlarmCtl& form) {
    // The shown state may hold edits that exist only in the widgets, so it is stored before the
    // state goes to the form.
    StoreShownState();
    if (m_threshold) m_state.SetThresholdText(m_threshold->text().left(32));
    m_state.ApplyToItem(form);
}

void CThresholdBlock::OnTabChanged(int tab) {
    // Also turns away -1, which a tab bar reports when it has no current tab.
    if (tab == m_state.shown || tab < 0 || tab > 1) return;
    // The order matters: going from tab 0 to 1, the widgets are saved into state 0 while shown is
    // still 0, and only then is state 1 loaded. Changing shown first would write state 0's font
    // over state 1's.
    StoreShownState();
    m_state.shown = tab;
    ShowStateFont();
    ShowPage();
}

void CThresholdBlock::OnChange() {
    if (!Bar()) return;
    CFramePickDlg dialog(m_state.mode, Bar());
    // The dialog works on a copy, so Cancel leaves the state and the modified mark untouched.
    dialog.Chosen() = m_state.media[size_t(m_state.shown)];
    if (!Bar()->Prompts().RunModal(dialog)) return;
    m_state.media[size_t(m_state.shown)] = dialog.Chosen();
    SetModified();
    ShowPage();
}

// The first state's picture gives the size, whichever tab is shown. On false, size is not written:
// in text modes, without a bitmap, or when its image is null.
bool CThresholdBlock::GetDefaultSize(int size[2]) {
    if (m_state.IsTextMode() || !m_state.media[0].bitmap) return false;
    const QImage image = m_state.media[0].bitmap.Get()->Image();
    if (image.isNull()) return false;
    size[0] = image.width();
    size[1] = image.height();
    return true;
}

bool CThresholdBlock::OnColorChanged(uint16_t controlId, uint16_t colour) {
    if (controlId != kAux) return false;
    m_state.aux[size_t(m_state.shown)] = colour;
    SetModified();
    return true;
}

bool CThresholdBlock::BuildControls(uint16_t templateId) {
    // Refused before any widget is made, so a foreign template id leaves the block unchanged.
    if (templateId < kPicturesBits || templateId > kTextsBits) return false;
    const bool texts = templateId == kTexts || templateId == kTextsBits;
    const bool bits = templateId == kPicturesBits || templateId == kTextsBits;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 2, 4, 2);
    column->setSpacing(2);
    if (!texts) m_state.directInput = false;
    if (texts) {
        auto* radios = new QHBoxLayout;
        auto* direct = new QRadioButton(UiText(u"Direct input"), this);
        direct->setObjectName(QString::number(kDirect));
        auto* resources = new QRadioButton(UiText(u"Resources"), this);
        resources->setObjectName(QString::number(kResources));
        radios->addWidget(direct);
        radios->addWidget(resources);
        column->addLayout(radios);
        const auto choose = [this](bool on) {
            // Must come before SetDirectInput: storing depends on the old flag, and switching to
            // resources first would lose the text just typed.
            StoreShownState();
            m_state.SetDirectInput(on);
            UpdateDirectInput();
            SetModified();
        };
        connect(direct, &QRadioButton::clicked, this, [choose] { choose(true); });
        connect(resources, &QRadioButton::clicked, this, [choose] { choose(false); });
    }
    if (!bits) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(UiText(u"Threshold:"), this));
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::number(kThreshold));
        row->addWidget(edit);
        column->addLayout(row);
        m_threshold = edit;
        // textEdited reports typing only, so filling the edit in RefreshControls does not mark the
        // block modified.
        connect(edit, &QLineEdit::textEdited, this, [this](const QString& text) {
            SetModified();
            m_state.SetThresholdText(text);
        });
    }
    auto* tabs = new QTabBar(this);
    tabs->setObjectName(QString::number(kTabs));
    tabs->setExpanding(false);
    for (uint32_t id : m_state.TabCaptionIds()) tabs->addTab(CToolStyleBar::String(id));
    column->addWidget(tabs);
    m_tabs = tabs;
    // Matches the new tab bar, whose first tab is current.
    m_state.shown = 0;

    auto* page = new QGridLayout;
    auto* preview = new CFramePreview(this);
    preview->setObjectName(QString::number(kPreview));
    page->addWidget(preview, 0, 0);
    m_preview = preview;
    auto* change = new QPushButton(UiText(u"Change..."), this);
    change->setObjectName(QString::number(kChange));
    page->addWidget(change, 0, 1);
    m_change = change;
    connect(change, &QPushButton::clicked, this, [this] { OnChange(); });
    if (texts) {
        auto* text = new QLineEdit(this);
        text->setObjectName(QString::number(kTextEdit));
        page->addWidget(text, 1, 0, 1, 2);
        m_text = text;
        connect(text, &QLineEdit::textEdited, this, [this] { SetModified(); });
        // The bar's pen block edits the shown state's font, colour and
        // justification while the page is shown.
        if (CToolStyleBar* bar = Bar()) {
            auto* penPlace = new QWidget(this);
            penPlace->setObjectName(QStringLiteral("2054"));
            page->addWidget(penPlace, 2, 0, 1, 2);
            m_penLoan = std::make_unique<CBlockLoan>(&bar->PenBlock(), CPenBlock::kTemplate,
                                                     penPlace, true);
        }
        page->addWidget(new QLabel(UiText(u"Aux. Color"), this), 3, 0);
        page->addWidget(AddColorButton(*this, kAux, UiText(u"Aux. Color")), 3, 1);
        auto* blink = new QCheckBox(UiText(u"Blinking"), this);
        blink->setObjectName(QString::number(kBlinking));
        page->addWidget(blink, 4, 0, 1, 2);
        m_blink = blink;
        // The aux colour can be changed only while blinking is on; ShowPage applies the same rule
        // when the tab changes.
        connect(blink, &QCheckBox::clicked, this, [this](bool on) {
            m_state.blinks[size_t(m_state.shown)] = on ? 1 : 0;
            if (QAbstractButton* b = Button(kAux)) b->setEnabled(on);
            SetModified();
        });
    }
    column->addLayout(page);
    // Connected after the tabs are added, because adding the first one already emits
    // currentChanged.
    connect(tabs, &QTabBar::currentChanged, this, [this](int index) { OnTabChanged(index); });
    // The pen block gets the state's font first, then the widgets are filled; ClearModified comes
    // last so that a newly built page starts unmodified.
    ShowStateFont();
    RefreshControls();
    ClearModified();
    return true;
}

void CThresholdBlock::UpdateDirectInput() {
    if (!m_state.IsTextMode()) return;
    const bool direct = m_state.directInput;
    if (m_text) m_text->setVisible(direct);
    if (m_preview) m_preview->setVisible(!direct);
    if (m_change) m_change->setEnabled(!direct);
    ShowPage();
}

void CThresholdBlock::ShowPage() {
    const size_t i = size_t(m_state.shown);
    if (m_text) {
        const QSignalBlocker quiet(m_text);
        m_text->setText(m_state.texts[i]);
    }
    if (m_preview) {
        // The preview falls back in steps: the picture, then the loaded text if it isn't empty,
        // then the bare source name.
        const CGraphAlarmCtl::MediaState& m = m_state.media[i];
        const QImage image = m.bitmap ? m.bitmap.Get()->Image() : QImage();
        if (!image.isNull())
            m_preview->SetPicture(image);
        else if (m.text && !m.text.Get()->Text().isEmpty())
            m_preview->SetText(m.text.Get()->Text());
        else
            m_preview->SetText(m.source);
    }
    if (m_blink) {
        const QSignalBlocker quiet(m_blink);
        m_blink->setChecked(m_state.blinks[i] != 0);
    }
    if (auto* aux = qobject_cast<CStyleColorButton*>(Button(kAux))) {
        SetButtonBitmap(this, kAux, 509);
        aux->SetColor(m_state.aux[i]);
        // Painted after SetColor so that the swatch shows the shown state's colour.
        aux->PaintSwatch(Palette());
        aux->setEnabled(m_state.blinks[i] != 0);
    }
}

void CThresholdBlock::RefreshControls() {
    // No tab bar means the page has not been built, and there is nothing to fill.
    if (!m_tabs) return;
    if (m_threshold && !m_state.IsBitTest()) {
        const QSignalBlocker quiet(m_threshold);
        m_threshold->setText(m_state.ThresholdText());
    }
    for (const auto& [id, on] :
         {std::pair<int, bool>{kDirect, m_state.directInput}, {kResources, !m_state.directInput}})
        if (QAbstractButton* b = Button(id)) {
            // Qt refuses to uncheck the checked button of an exclusive pair, but checking the
            // other releases it, so the pair ends up right in either order.
            const QSignalBlocker quiet(b);
            b->setChecked(on);
        }
    {
        const QSignalBlocker quiet(m_tabs);
        m_tabs->setCurrentIndex(m_state.shown);
    }
    UpdateDirectInput();
    // Needed for picture modes, where UpdateDirectInput returns before it reaches ShowPage; in
    // text modes it fills in the same values again.
    ShowPage();
}
