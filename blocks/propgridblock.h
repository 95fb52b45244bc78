#pragma once
// The property grid block: the style bar shows it alone, for several
// selected forms (the properties all of them take, with the first form's
// values; edits go to all of them at once), for one Devices form (its own
// property table, applied with the block's "Apply" button) and for the
// Devices tool with no form (the table of the form the bar keeps for new
// Devices forms). The block keeps no values: the grid holds the items and
// hands changes to the forms through their style face.

#include <QPointer>
#include <QRect>
#include <QSize>
#include <functional>
#include <vector>

#include "blocks/styleblock.h"
#include "items/itemstyle.h"

class CPropertyGrid;
class CSkvItem;
class IChannelBase;
class QPushButton;

// The caption of a selection's property kind (1..20); empty for others.
QString PropertyKindCaption(uint32_t kind);

// Whether every form of the list takes a kind; for the kinds 14, 15 and 16
// differs tells whether the channel-bound forms disagree on the source id,
// channel or attribute. buttonSeen is set when a Button took the kind.
struct KindSupport {
    bool all = false;
    bool differs = false;
    bool buttonSeen = false;
};
KindSupport AllSupport(const std::vector<CSkvItem*>& forms, uint32_t kind);

// One item of the selection's grid, with how it is added.
struct SelectionProperty {
    PropertyItem item;
    // Added with the identifier of the channel-base list source.
    bool fromListSource = false;
    // The choice list set after adding (-4 pen styles, -5 fill styles); 0 none.
    int32_t listKind = 0;
};
// The items of the kinds that all forms take, from the first form's values;
// palette resolves a colour index to its COLORREF.
std::vector<SelectionProperty> SelectionProperties(
    const std::vector<CSkvItem*>& forms, const std::function<uint32_t(uint16_t)>& palette);

// Where the block's "Apply" button and the grid go for a client size:
// nullopt when cx or cy is 0 (nothing changes).
struct PropsBlockLayout {
    QRect button;
    QSize grid;
};
std::optional<PropsBlockLayout> LayoutPropsBlock(int cx, int cy, bool hasButton, QSize button);

class CPropsBlock : public CStyleBlock {
    Q_OBJECT
public:
    static constexpr uint16_t kTemplateGrid = 3164;
    static constexpr uint16_t kTemplateWithApply = 3174;
    static constexpr int kGridId = 2296;
    static constexpr int kApplyId = 2316;

    explicit CPropsBlock(CToolStyleBar* bar);

    // One form's own property table; mode 1 for the bar's form of new
    // Devices forms, 0 for a real form.
    void ShowFormProperties(IItemStyle* face, uint8_t mode);
    // The properties all selected forms take.
    void ShowSelectionProperties(const std::vector<CSkvItem*>& forms);
    bool LoadedFromForm() const { return m_loadedFromForm; }
    uint8_t NewFormMode() const { return m_newFormMode; }
    // Only a grid loaded from one real form asks about pending changes.
    bool Applicable() const { return HasControls() && m_loadedFromForm && m_newFormMode == 0; }

    // The channel base that fills the object, channel and attribute lists.
    void SetChannelBase(IChannelBase* base) { m_base = base; }
    // Called once for every showing of the grid, before its first change
    // reaches the forms (the undo step); and after each delivery.
    std::function<void()> beforeFirstChange;
    std::function<void()> afterChange;

    // The block fills an area (the bar's client area) and follows its size.
    void FollowArea(QWidget* area);

    // The "Apply" button: clears the modified flag, then delivers.
    void OnApply();

    bool IsModified() const override;
    void ClearModified() override;
    void SetModified() override;

    CPropertyGrid* Grid() const { return m_grid; }
    QPushButton* ApplyButton() const { return m_apply; }

protected:
    bool BuildControls(uint16_t templateId) override;
    void ResetContents() override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Connect();

    CPropertyGrid* m_grid = nullptr;
    QPushButton* m_apply = nullptr;
    IChannelBase* m_base = nullptr;
    QPointer<QWidget> m_area;
    bool m_loadedFromForm = false;
    uint8_t m_newFormMode = 1;
    bool m_undoRecorded = false;
};
