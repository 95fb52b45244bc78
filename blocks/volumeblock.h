#pragma once
// The block of the Volume Graphics form: the figure's variant, its shading
// style, its orientation and base colour, with a live preview. The figure
// itself comes from the style bar's volume tool and is only carried along.

#include <QStringList>
#include <QWidget>
#include <cstdint>

#include "blocks/styleblock.h"
#include "platform/core/rect.h"

class CVolumeItem;
class CStyleColorButton;
class QComboBox;

// The block's values, without widgets.
struct CVolumeState {
    static constexpr uint16_t kDefaultColour = 16;

    uint8_t variant = 0;
    uint8_t style = 0;
    uint8_t vertical = 0;
    uint8_t figure = 0;
    uint16_t colour = kDefaultColour;

    void LoadFromItem(const CVolumeItem& item);
    // Writes the values into the item. A selection of -1 (nothing chosen in
    // that combo box) keeps the item's variant or style; a chosen one also
    // becomes the state's own.
    void ApplyToItem(CVolumeItem& item, int variantSelection, int styleSelection);
};

// The string id of a figure's variant names (0..7); 0 above 7.
uint32_t VolumeVariantStringId(int figure);
// The variant names of a figure, from the bar's strings; empty above 7.
QStringList VolumeVariantNames(int figure);
// The twelve shading styles.
QStringList VolumeStyleNames();
// Where the preview draws the figure in a client area of w x h: the whole
// area for the sphere, bend and flange (figures 2, 3, 6); the middle half
// across the axis for the others.
CRect VolumePreviewRect(int figure, bool vertical, int w, int h);

class CVolumeBlock : public CStyleBlock {
    Q_OBJECT
public:
    static constexpr uint16_t kTemplate = 3027;
    static constexpr int kPreview = 2102;
    static constexpr int kStyleCombo = 2117;
    static constexpr int kVariantCombo = 2118;
    static constexpr int kColour = 2120;
    static constexpr int kVertical = 2085;
    static constexpr int kHorizontal = 2086;

    explicit CVolumeBlock(CToolStyleBar* bar) : CStyleBlock(kTemplate, bar) {}

    CVolumeState& State() { return m_state; }
    const CVolumeState& State() const { return m_state; }
    void LoadFromItem(const CVolumeItem& item);
    // With controls: the combos' choices and the radio buttons; without:
    // the block's own values.
    void ApplyToItem(CVolumeItem& item);
    void RefreshControls() override;
    bool OnColorChanged(uint16_t controlId, uint16_t colour) override;
    // The preview's picture for a client area of that size.
    QImage PreviewImage(QSize size);

protected:
    bool BuildControls(uint16_t templateId) override;
    void ResetContents() override;

private:
    void Changed();
    CVolumeState m_state;
    QComboBox* m_styleCombo = nullptr;
    QComboBox* m_variantCombo = nullptr;
    CStyleColorButton* m_colour = nullptr;
    QWidget* m_preview = nullptr;
};
