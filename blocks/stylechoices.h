#pragma once
// The style bar's current drawing choices: pen style, line ends, width,
// fill style, the variant of each tool that has variants, and, kept in the
// frame's drawing attributes (the "DrawAttr" profile section), the font,
// the justification and the two colours. Every choice is the command id of
// the cell that chose it; the conversions give the values forms store.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/logfont.h"

struct DrawAttributes;

// Control ids of the style buttons of the blocks.
namespace stylebtn {
constexpr uint16_t kPenStyle = 402;
constexpr uint16_t kLineWidth = 403;
constexpr uint16_t kFontOrMarker = 404;
constexpr uint16_t kJustify = 405;
constexpr uint16_t kPenColor = 409;
constexpr uint16_t kFillColor = 1024;
constexpr uint16_t kFillStyle = 1034;
constexpr uint16_t kLineEnds = 2364;
}  // namespace stylebtn

// The cells of a style button's popup and its rows; nullopt for a button
// that has no popup.
struct StylePopupCells {
    std::vector<uint16_t> cells;
    int rows = 1;
};
std::optional<StylePopupCells> PopupCellsOf(uint16_t buttonId);

class CStyleChoices {
public:
    static constexpr uint16_t kAny = 0xFFFF;

    // attributes: the frame's store of font, justification and colours,
    // observed; null: the choices keep their own.
    explicit CStyleChoices(DrawAttributes* attributes = nullptr);
    ~CStyleChoices();
    CStyleChoices(const CStyleChoices&) = delete;
    CStyleChoices& operator=(const CStyleChoices&) = delete;

    DrawAttributes& Attributes() { return *m_attr; }
    const DrawAttributes& Attributes() const { return *m_attr; }

    // ----- colours, font, justification (the frame's store) -----
    uint16_t GetPenColor() const;
    uint16_t GetFillColor() const;
    void SetPenColor(uint16_t colour);
    void SetFillColor(uint16_t colour);
    LOGFONT& GetFontRecord();
    const LOGFONT& GetFontRecord() const;
    uint16_t JustifyCommand() const;
    // 2 for 521, 1 for 522, else 0.
    uint16_t GetTextJustify() const;
    // 0 gives 520, 1 gives 522, 2 gives 521; other codes change nothing.
    void SetTextJustify(int code);

    // ----- pen, width, fill -----
    // A command 501..504 gives its pen style, others 0; kAny: the current
    // pen style plus 0x10 or 0x20 for the line ends 3132, 3133.
    uint8_t GetPenStyle(uint16_t command = kAny) const;
    // The pen part 0..3 of code stored as a command into target, or into
    // the choice with its line ends when target is null; others unchanged.
    void SetPenStyle(int code, uint16_t* target = nullptr);
    // Width 1..12 of a width command, or of the choice with kAny; else 0.
    // A form's width beyond the cells, taken as the choice, is the choice's.
    uint8_t GetLineWidth(uint16_t command = kAny) const;
    // 0 and 1 give 505 ... 12 gives 3050. A wider width (up to 255) that
    // no cell shows becomes the choice as it is, with no cell chosen, so
    // that a form applied unchanged keeps it; other widths change nothing.
    void LineWidthToCommand(int width, uint16_t* target = nullptr);
    uint8_t GetFillStyle() const;
    void SetFillStyle(int style);

    // ----- variants -----
    uint8_t GetArcKind() const;
    uint8_t GetButtonKind() const;
    bool IsTextButton() const { return buttonKind == 532 || buttonKind == 533; }
    bool IsSoftButton() const { return buttonKind == 532 || buttonKind == 534; }
    uint8_t GetTrendKind() const;
    uint8_t GetColorAlarmKind() const;
    uint16_t GetGraphicAlarmFlags() const;
    uint8_t GetDeviceKind() const { return deviceKind == 139 ? 1 : 2; }
    uint16_t GetLinkedFileType() const;
    uint8_t GetVolumeFigure() const;
    uint16_t GetFreeFormType() const;
    static uint8_t MarkCommandToIndex(uint16_t command);
    static void MarkIndexToCommand(uint8_t index, uint16_t* target);

    // Records a choice made for a tool or with a block's style button.
    // The answer is the form type whose blocks are shown again, nullopt
    // when none are; an unknown id changes nothing.
    std::optional<uint16_t> OnStyleCommand(uint16_t id, uint16_t command);

    // The choices, as command ids (0: none chosen yet).
    uint16_t penStyle = 0;
    uint16_t lineEnds = 0;
    uint16_t lineWidth = 0;
    // The width taken from a form while lineWidth is 0 (no cell chosen).
    uint8_t wideLineWidth = 0;
    uint16_t arcKind = 0;
    uint16_t buttonKind = 532;
    uint16_t trendKind = 541;
    uint16_t barKind = 701;
    uint16_t colorAlarmKind = 704;
    uint16_t graphicAlarmKind = 3009;
    uint16_t deviceKind = 139;
    uint16_t fillStyle = 511;
    bool closedFigure = false;
    uint16_t linkedFileKind = 1087;
    uint16_t volumeFigure = 0;
    uint16_t polylineKind = 523;
    uint16_t frameKind = 3039;
    uint16_t screenRefKind = 3057;
    uint16_t freeFormKind = 537;

private:
    std::unique_ptr<DrawAttributes> m_own;
    DrawAttributes* m_attr;
};
