#pragma once
// What the main frame needs of the style bar when it writes the bar's
// choices into forms: the shown-block mask, the current pen, fill and text
// choices, the font record, the blocks' apply operations, the binding, and
// the bar's own state (modified flags, hidden, visible). The style bar
// implements IStyleSource; CMemoryStyleSource holds the same choices in
// memory and records which blocks were applied, for the frame until the
// bar exists and for tests.
//
// ApplyStyleToForm is the kind-by-kind application itself, with no widget:
// form operations of classes the shell does not know by type go through
// IFormStyleSteps, which their classes provide.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/core/logfont.h"
#include "platform/core/rect.h"

class CSkvItem;
class CSvView;

// The style values of the bar's popup choices.
// Pen styles 501..504 give 0, 2, 1, 3; line ends 3132 and 3133 add 0x10 and
// 0x20; anything else gives 0.
uint8_t PenStyleOfChoice(uint16_t penChoice, uint16_t lineEndChoice);
// Widths 505..507 give 1..3, 3042..3050 give 4..12; anything else 0.
uint8_t LineWidthOfChoice(uint16_t choice);
// Fill styles 510..517 give 0..7, 1036 gives 8; anything else 0.
uint8_t FillStyleOfChoice(uint16_t choice);
// Justifications 520 left (0), 522 right (1), 521 centre (2).
uint16_t TextJustifyOfChoice(uint16_t choice);

// The property blocks whose apply operation the frame calls.
enum class StyleBlock : uint8_t {
    Orientation,
    Bevel,
    BlinkColor,  // takes its controls' values and copies them into a Dynamic Text
    Actions,     // writes its commands into the form's (emptied) command list
    BarFill,     // argument 0 for a bar, 1 for a free-shaped bar
    ScaleRange,
    MultiBar,
    Condition,
    ConditionEx,
    MultiAlarm,
    RunningLine,
    Video,
    ScreenRef,
    Threshold,
    Ranges,
    Trend,
    TrendCurves,  // argument 1: the curve list applies to the trend
    ObjectSelection,
    Volume,
    Dynamics,
    Mask,  // stores its bit mask into a channel-bound form
};
const char* StyleBlockName(StyleBlock block);

// The three media sets of the file-picker blocks.
enum class MediaKind : uint8_t { Text, Bitmap, Metafile };

// An entry chosen in a file-picker block: its source (a file, or a
// resource library with an id other than 0).
struct MediaChoice {
    QString name;
    uint32_t resourceId = 0;
};

class IStyleSource {
public:
    // Bits of the shown-block mask.
    static constexpr uint32_t kLineBlock = 0x1;
    static constexpr uint32_t kFillBlock = 0x2;
    static constexpr uint32_t kTextFileBlock = 0x40;

    virtual ~IStyleSource() = default;

    virtual uint32_t ShownBlocks() const = 0;
    // The current pen choice with its line ends, width, fill style.
    virtual uint8_t GetPenStyle() const = 0;
    virtual uint8_t GetLineWidth() const = 0;
    virtual uint8_t GetFillStyle() const = 0;
    virtual uint16_t GetPenColor() const = 0;
    virtual uint16_t GetFillColor() const = 0;
    virtual uint16_t GetTextJustify() const = 0;
    virtual const LOGFONT& GetFontRecord() const = 0;
    // The text block's text.
    virtual QString BlockText() const = 0;
    // The pen block's text colour (text buttons), and the bar's own
    // foreground index, which a text button sets.
    virtual uint16_t TextColor() const = 0;
    virtual void SetPenColor(uint16_t index) = 0;
    // The colour-and-blinking block's background colour.
    virtual uint16_t BlinkBackground() const = 0;
    // The tooltip block's text; nullopt while that block has no window.
    virtual std::optional<QString> TooltipText() const = 0;
    virtual bool HasBlock(StyleBlock block) const = 0;
    // The entry chosen in a file-picker block; nullopt when none is.
    virtual std::optional<MediaChoice> CurrentMedia(MediaKind kind) const = 0;
    // The metafile block's "Align to screen size".
    virtual bool MetafileToScreenSize() const = 0;
    // The shown blocks check their values (the bar says what is wrong);
    // false when one refuses them.
    virtual bool ValidateBlocks() { return true; }
    // The size a shown block proposes for the form about to be placed;
    // nullopt when none does.
    virtual std::optional<CSize> NewFormSize() { return std::nullopt; }
    // Whether the trend curves page holds a curve: a trend placed with the
    // Trends tool needs one.
    virtual bool HasTrendCurves() const { return true; }
    // The form the shown property grid edits for new Devices forms; null
    // when it shows none.
    virtual const CSkvItem* DevicePrototype() const { return nullptr; }

    // A block writes its values into the form.
    virtual void ApplyToItem(StyleBlock block, CSkvItem& form, int argument = 0) = 0;
    // The binding shown in the bar goes into a channel-bound form.
    virtual void ApplyBinding(CSkvItem& form) = 0;
    // Every block forgets its modifications.
    virtual void ClearModified() = 0;
    // Offers pending changes, hides the bar and clears the shown-block mask.
    virtual void HideStyleBar() = 0;
    virtual bool IsVisible() const = 0;

    // What the frame tells the bar; nothing by default.
    // A form tool was chosen: the blocks of a new form of it.
    virtual void ShowBlocksForTool(int tool) { (void)tool; }
    // The view's selection changed: the blocks of the selected forms.
    virtual void SelectionChanged(CSvView* view) { (void)view; }
    // Before the tool or the selection changes: changed blocks are offered
    // for applying (or, with clearOnly, forget their changes).
    virtual void ApplyOrAskChanges(bool clearOnly) { (void)clearOnly; }
    // A variant was chosen for a tool.
    virtual void OnStyleCommand(uint16_t id, uint16_t command) {
        (void)id;
        (void)command;
    }
};

// Questions and operations on forms whose classes the shell reaches only
// by kind code; their classes answer them.
enum class FormQuery : uint8_t {
    ExtendedCondition,  // a Color Alarms form of alarm kind 3
    ThresholdMode,      // a Graphic Alarms form with bit 15 of its flag word
    TextMode,           // a Graphic Alarms form that shows texts
    HasOutline,         // an alarm form with an outline form
    TextButton,         // a Button form with a text
};
enum class FormStep : uint8_t {
    UpdateBarScale,        // a bar recomputes its scale
    UpdateFreeBarScale,    // with both factors 1.0
    AlarmColorsToOutline,  // its two alarm colours into the form and its outline
    CurrentColorsToOutline,
    UpdateShapeColors,
    FitToScreenSize,  // a Screens Reference fits the referenced screen
    FitToPictures,
    SetTextFromBlock,     // a text button takes the text block's text and renews its window
    SetPictureFromBlock,  // an image button takes the bitmap block's entry
    RefreshTrend,         // clears its samples, window style and font, repaints
};
const char* FormQueryName(FormQuery query);
const char* FormStepName(FormStep step);

class IFormStyleSteps {
public:
    virtual ~IFormStyleSteps() = default;
    virtual bool Ask(FormQuery query, const CSkvItem& form) = 0;
    virtual void Run(FormStep step, CSkvItem& form, IStyleSource& source) = 0;
};

// What applying needs of the frame; any part may be empty.
struct StyleApplyHost {
    // The active view recomputes its selection (bounds and tracker).
    std::function<void()> recomputeSelection;
    // The whole active view is drawn again.
    std::function<void()> invalidateView;
    // The size of the screen selected in the tree; nullopt without one.
    std::optional<CSize> selectedScreenSize;
    IFormStyleSteps* formSteps = nullptr;
};

// Whether applying gives a form of the kind the source's pen and fill
// colours as its foreground and background (the step most kinds share);
// the others keep theirs or take them from their own blocks.
bool TakesSourceColors(uint16_t kind);

// Writes the source's values into one form, by its kind, then the steps
// that every kind shares. Nothing for a null form.
void ApplyStyleToForm(IStyleSource& source, const StyleApplyHost& host, CSkvItem* form);

// The style choices in memory. Block applications are recorded by name;
// the orientation, 3-D frame and volume blocks also write their values.
class CMemoryStyleSource : public IStyleSource {
public:
    struct Bevel {
        bool convex = true;
        bool systemColors = false;
        bool filling = false;
        uint8_t width = 2;
        uint16_t fleck = 29;
        uint16_t filler = 24;
        uint16_t shadow = 137;
    };
    struct Volume {
        uint8_t figure = 0;
        uint8_t variant = 0;
        uint8_t vertical = 0;
        uint8_t shade = 0;
    };

    CMemoryStyleSource();

    // ----- the choices -----
    uint32_t shownBlocks = 0;
    uint16_t penChoice = 501;
    uint16_t lineEndChoice = 3131;
    uint16_t widthChoice = 505;
    uint16_t fillChoice = 510;
    uint16_t justifyChoice = 520;
    uint16_t penColor = 14;
    uint16_t fillColor = 1;
    uint16_t textColor = 0;
    uint16_t blinkBackground = 0;
    LOGFONT font;
    QString text;
    bool vertical = false;
    Bevel bevel;
    Volume volume;
    std::optional<QString> tooltip;
    bool dynamicsBlock = false;
    std::optional<MediaChoice> media[3];
    bool metafileToScreenSize = false;
    bool visible = false;
    bool modified = false;

    // What was applied, in order: block names, "Binding".
    const std::vector<QString>& Applied() const { return m_applied; }
    void ForgetApplied() { m_applied.clear(); }
    int HideCount() const { return m_hides; }

    uint32_t ShownBlocks() const override { return shownBlocks; }
    uint8_t GetPenStyle() const override { return PenStyleOfChoice(penChoice, lineEndChoice); }
    uint8_t GetLineWidth() const override { return LineWidthOfChoice(widthChoice); }
    uint8_t GetFillStyle() const override { return FillStyleOfChoice(fillChoice); }
    uint16_t GetPenColor() const override { return penColor; }
    uint16_t GetFillColor() const override { return fillColor; }
    uint16_t GetTextJustify() const override { return TextJustifyOfChoice(justifyChoice); }
    const LOGFONT& GetFontRecord() const override { return font; }
    QString BlockText() const override { return text; }
    uint16_t TextColor() const override { return textColor; }
    void SetPenColor(uint16_t index) override { penColor = index; }
    uint16_t BlinkBackground() const override { return blinkBackground; }
    std::optional<QString> TooltipText() const override { return tooltip; }
    bool HasBlock(StyleBlock block) const override;
    std::optional<MediaChoice> CurrentMedia(MediaKind kind) const override {
        return media[int(kind)];
    }
    bool MetafileToScreenSize() const override { return metafileToScreenSize; }
    void ApplyToItem(StyleBlock block, CSkvItem& form, int argument = 0) override;
    void ApplyBinding(CSkvItem& form) override;
    void ClearModified() override { modified = false; }
    void HideStyleBar() override;
    bool IsVisible() const override { return visible; }

private:
    std::vector<QString> m_applied;
    int m_hides = 0;
};
