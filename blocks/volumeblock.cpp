/*
 * Edits the figure variant, style, direction and colour of a volume item and shows a small live
 * preview. Loading fills the state from the item and then the controls. ApplyToItem() goes the
 * other way, reading the direction and both combos into the state and the item. The preview takes
 * the same path with a temporary item, so painting it also brings the state up to date with the
 * controls.
 */
#include "blocks/volumeblock.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>

#include "blocks/colorbutton.h"
#include "blocks/lineblocks.h"
#include "blocks/toolstylebar.h"
#include "items/volumeitem.h"
#include "platform/gdi/painterdc.h"
#include "platform/ui/stringtable.h"

// ----- the values -----

void CVolumeState::LoadFromItem(const CVolumeItem& item) {
    variant = item.Variant();
    style = item.ShadeType();
    vertical = item.Vertical();
    figure = item.Figure();
    colour = item.GetColorIndex(true);
}

// A selection of -1 means that the combo has nothing chosen; state and item then keep the variant
// or style they have. Direction, colour and figure are written in any case.
void CVolumeState::ApplyToItem(CVolumeItem& item, int variantSelection, int styleSelection) {
    if (variantSelection >= 0) {
        variant = uint8_t(variantSelection);
        item.SetVariant(variant);
    }
    if (styleSelection >= 0) {
        style = uint8_t(styleSelection);
        item.SetShadeType(style);
    }
    item.SetVertical(vertical ? 1 : 0);
    item.SetColorIndex(true, colour, false);
    item.SetFigure(figure);
}

uint32_t VolumeVariantStringId(int figure) {
    // Indexed by the figure, so the order matters: figure 4 has 111 and figure 5 has 110, while 1
    // and 7 share 107. A figure outside 0 to 7 gives 0, which leads to an empty list.
    static constexpr uint32_t kIds[8] = {106, 107, 108, 109, 111, 110, 118, 107};
    return figure >= 0 && figure < 8 ? kIds[figure] : 0;
}

QStringList VolumeVariantNames(int figure) {
    const uint32_t id = VolumeVariantStringId(figure);
    if (!id) return {};
    // At most 500 characters of the string.
    const QString text = CToolStyleBar::String(id).left(500);
    // The string holds one name per line. Splitting an empty text would give a list with one empty
    // name, hence the test.
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

// The position in this list is the style number stored in the item, so the order must not change
// and new names belong at the end.
QStringList VolumeStyleNames() {
    return {
        UiText(u"Normal"),    UiText(u"Corrugated"),   UiText(u"Section 1"),
        UiText(u"Section 2"), UiText(u"Section 3"),    UiText(u"Oblate"),
        UiText(u"Edges"),     UiText(u"Corrugated 2"), UiText(u"Middle"),
        UiText(u"Style 0"),   UiText(u"Style 1"),      UiText(u"Style 2")};
}

// Figures 2, 3 and 6 fill the whole area; the others get the middle half across their direction.
// In 120 x 60 a vertical one runs from 30 to 90 across, a horizontal one from 15 to 45 down.
CRect VolumePreviewRect(int figure, bool vertical, int w, int h) {
    CRect r(0, 0, w, h);
    if (figure == 2 || figure == 3 || figure == 6) return r;
    if (vertical) {
        r.left = int(w * 0.25);
        r.right = int(w * 0.75);
    } else {
        r.top = int(h * 0.25);
        r.bottom = int(h * 0.75);
    }
    return r;
}

// ----- the preview -----

namespace {

class CVolumePreview : public QWidget {
public:
    CVolumePreview(CVolumeBlock* block) : QWidget(block), m_block(block) {
        setObjectName(QString::number(CVolumeBlock::kPreview));
        setFixedSize(120, 60);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(0, 0, m_block->PreviewImage(size()));
    }

private:
    CVolumeBlock* m_block;
};

QHBoxLayout* Row(QBoxLayout* parent) {
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    parent->addLayout(row);
    return row;
}

}  // namespace

// ----- the block -----

QImage CVolumeBlock::PreviewImage(QSize size) {
    // At least one pixel each way, as an image of size 0 would be null and could not be painted
    // on.
    const int w = std::max(1, size.width());
    const int h = std::max(1, size.height());
    QImage image(w, h, QImage::Format_RGB32);
    CVolumeItem item;
    item.SetItemRect(CRect(0, 0, w, h));
    ApplyToItem(item);
    // The final rectangle depends on the figure and direction, which the item has only after
    // ApplyToItem().
    item.SetItemRect(VolumePreviewRect(item.Figure(), item.Vertical() != 0, w, h));
    PainterDC dc(&image);
    if (Palette()) dc.SelectPalette(Palette());
    // Turns the y axis upwards: logical 0 falls on the lower edge and h on the upper one. In GDI
    // the mode has to come before the extents, and in this mode the window extent before the
    // viewport extent.
    dc.SetMapMode(MM_ISOTROPIC);
    dc.SetWindowExt(w, h);
    dc.SetViewportOrg(0, h);
    dc.SetViewportExt(w, -h);
    dc.IntersectClipRect(CRect(0, 0, w, h));
    dc.FillRect(CRect(0, 0, w, h), CBrush::Solid(GetSysColor(COLOR_BTNFACE)));
    item.Draw(&dc, nullptr);
    return image;
}

bool CVolumeBlock::BuildControls(uint16_t templateId) {
    if (templateId != kTemplate) return false;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 2, 4, 2);
    column->setSpacing(2);
    QHBoxLayout* top = Row(column);
    m_preview = new CVolumePreview(this);
    top->addWidget(m_preview);
    auto* side = new QVBoxLayout;
    top->addLayout(side);
    m_colour = AddColorButton(*this, kColour, UiText(u"Colour"));
    side->addWidget(m_colour);
    auto* vertical = new QRadioButton(UiText(u"Vert."), this);
    vertical->setObjectName(QString::number(kVertical));
    auto* horizontal = new QRadioButton(UiText(u"Horizon."), this);
    horizontal->setObjectName(QString::number(kHorizontal));
    side->addWidget(vertical);
    side->addWidget(horizontal);
    m_styleCombo = new QComboBox(this);
    m_styleCombo->setObjectName(QString::number(kStyleCombo));
    m_styleCombo->addItems(VolumeStyleNames());
    m_variantCombo = new QComboBox(this);
    m_variantCombo->setObjectName(QString::number(kVariantCombo));
    column->addWidget(m_styleCombo);
    column->addWidget(m_variantCombo);

    connect(vertical, &QRadioButton::clicked, this, [this] {
        m_state.vertical = 1;
        Changed();
    });
    connect(horizontal, &QRadioButton::clicked, this, [this] {
        m_state.vertical = 0;
        Changed();
    });
    // The handler stores nothing itself: ApplyToItem() reads the combos when the preview is
    // painted or an item takes the values. activated comes from the user's choice alone, so
    // RefreshControls() does not set it off.
    for (QComboBox* combo : {m_styleCombo, m_variantCombo})
        connect(combo, &QComboBox::activated, this, [this] { Changed(); });
    RefreshControls();
    ClearModified();
    return true;
}

// The other methods take a null pointer as the sign that the controls are gone; ApplyToItem() then
// works from the state alone.
void CVolumeBlock::ResetContents() {
    FreeButtonBitmap(this, kColour);
    m_styleCombo = m_variantCombo = nullptr;
    m_colour = nullptr;
    m_preview = nullptr;
}

void CVolumeBlock::Changed() {
    SetModified();
    if (m_preview) m_preview->update();
}

void CVolumeBlock::RefreshControls() {
    if (!HasControls() && !m_variantCombo) return;
    SetButtonBitmap(this, kColour, 509);
    if (m_colour) {
        m_colour->SetColor(m_state.colour);
        m_colour->PaintSwatch(Palette());
    }
    // The names depend on the figure, so the list is rebuilt before the variant is selected
    // further down; clearing it loses the selection.
    if (m_variantCombo && m_state.figure <= 7) {
        const QSignalBlocker quiet(m_variantCombo);
        m_variantCombo->clear();
        m_variantCombo->addItems(VolumeVariantNames(m_state.figure));
    }
    if (m_styleCombo) {
        const QSignalBlocker quiet(m_styleCombo);
        // A style beyond the 12 names selects nothing. ApplyToItem() then gets -1 and leaves the
        // item's own style alone, where a forced entry would change it.
        m_styleCombo->setCurrentIndex(m_state.style < m_styleCombo->count() ? m_state.style : -1);
    }
    if (m_variantCombo) {
        const QSignalBlocker quiet(m_variantCombo);
        m_variantCombo->setCurrentIndex(m_state.variant < m_variantCombo->count() ? m_state.variant
                                                                                  : -1);
    }
    if (QAbstractButton* b = Button(kVertical)) b->setChecked(m_state.vertical != 0);
    if (QAbstractButton* b = Button(kHorizontal)) b->setChecked(m_state.vertical == 0);
    if (m_preview) m_preview->update();
}

void CVolumeBlock::LoadFromItem(const CVolumeItem& item) {
    m_state.LoadFromItem(item);
    RefreshControls();
}

void CVolumeBlock::ApplyToItem(CVolumeItem& item) {
    if (!m_variantCombo) {
        // Without controls the stored variant and style stand in for the selections of the combos.
        m_state.ApplyToItem(item, m_state.variant, m_state.style);
        return;
    }
    if (QAbstractButton* v = Button(kVertical)) m_state.vertical = v->isChecked() ? 1 : 0;
    m_state.ApplyToItem(item, m_variantCombo->currentIndex(), m_styleCombo->currentIndex());
}

bool CVolumeBlock::OnColorChanged(uint16_t controlId, uint16_t colour) {
    if (controlId != kColour) return false;
    // The state is set first, because RefreshControls() paints the swatch from it. Ids of other
    // controls return false and change nothing.
    m_state.colour = colour;
    Changed();
    RefreshControls();
    return true;
}
