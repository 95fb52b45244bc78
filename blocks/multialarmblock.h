#pragma once
// The Multicolor Alarms block: the list of colour ranges of the form, its
// default outline and filling colours and which parts of the shape the
// ranges colour. Ranges are added and edited in the "Set Range" dialog.
//
// CColorRangeListState and CSetRangeState hold the values without widgets;
// the block and the dialog show them.

#include <QImage>
#include <QPointer>
#include <QString>
#include <vector>

#include "blocks/styleblock.h"
#include "forms/multialarmctl.h"
#include "platform/ui/prompts.h"

class QListWidget;

// The edited ranges, in list order, and the selected entry (-1: none).
class CColorRangeListState {
public:
    int Count() const { return int(ranges.size()); }
    // The range "+" proposes: from the last range's maximum (0 for an empty
    // list) over 10 units.
    ColorRange ProposedRange() const;
    void AddRange(const ColorRange& range);
    bool ReplaceRange(int index, const ColorRange& range);
    bool DeleteRange(int index);
    // Swaps the selected range with its neighbour; the selection follows.
    // False (nothing changes) at the ends or without a selection.
    bool MoveRange(bool up);
    // Every range from the second on starts at its predecessor's maximum.
    void JoinRanges();

    std::vector<ColorRange> ranges;
    int selected = -1;
};

// The text of a list entry: "%g....%g" of the limits.
QString RangeEntryText(const ColorRange& range);
// The swatch of a list entry: the plain colour, and for a blinking range
// its right half in the blink shade.
QImage RangeSwatch(const PaletteRef& palette, uint16_t colourWord, QSize size = QSize(28, 14));

class CSetRangeState {
public:
    QString MinimumText() const;
    QString MaximumText() const;
    // Reads the typed limits; false (the dialog stays open) when the
    // minimum lies above the maximum.
    bool Accept(const QString& minimum, const QString& maximum, uint16_t colour, bool blink);
    uint16_t Colour() const { return range.color & ~ColorRange::kBlinks; }
    bool Blinks() const { return range.color & ColorRange::kBlinks; }

    ColorRange range;
};

// The modal "Set Range" dialog.
class CSetRangeDlg : public IModalDialog {
public:
    CSetRangeDlg(PaletteRef palette, IPrompts& prompts)
        : m_palette(std::move(palette)), m_prompts(prompts) {}
    QString DialogName() const override { return QStringLiteral("CSetRangeDlg"); }
    bool ExecWidget(QWidget* parent) override;
    CSetRangeState& State() { return m_state; }

private:
    PaletteRef m_palette;
    IPrompts& m_prompts;
    CSetRangeState m_state;
};

class CMultiAlarmBlock : public CStyleBlock {
    Q_OBJECT
public:
    static constexpr uint16_t kTemplate = 3008;
    static constexpr int kList = 2090;
    static constexpr int kAdd = 1037;
    static constexpr int kEdit = 1038;
    static constexpr int kDelete = 1039;
    static constexpr int kUp = 2319;
    static constexpr int kDown = 2320;
    static constexpr int kJoin = 2091;
    static constexpr int kDefaultOutline = 2094;
    static constexpr int kDefaultFilling = 2093;
    static constexpr int kOutline = 2128;
    static constexpr int kFilling = 2129;

    explicit CMultiAlarmBlock(CToolStyleBar* bar);

    CColorRangeListState& List() { return m_list; }
    uint8_t Options() const { return m_options; }
    uint16_t DefaultOutline() const { return m_defaultOutline; }
    uint16_t DefaultFilling() const { return m_defaultFilling; }

    void LoadFromItem(const CMultiAlarmCtl& form);
    void ApplyToItem(CMultiAlarmCtl& form) const;

    // The commands of the buttons; each marks the block modified when it
    // changed the list.
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnMove(bool up);
    void OnJoin();

    void RefreshControls() override;
    void ResetContents() override;
    bool OnColorChanged(uint16_t controlId, uint16_t colour) override;

protected:
    bool BuildControls(uint16_t templateId) override;

private:
    IPrompts* Prompts() const;
    void FillList();

    CColorRangeListState m_list;
    uint16_t m_defaultFilling = 2;
    uint16_t m_defaultOutline = 1;
    uint8_t m_options = CMultiAlarmCtl::kColorOutline;
    QPointer<QListWidget> m_view;
};
