/*
 * Translates between the command ids of the style cells and the small codes that forms store, and
 * records the choices made. Choices are kept as raw ids: OnStyleCommand stores the command it is
 * given without a range check, so the converting getters do the checking and answer 0 for an id
 * they don't know. The setters ignore codes outside their range and keep the former choice. Font,
 * justification and colours live in the DrawAttributes behind m_attr, the other choices in the
 * object itself.
 */
#include "blocks/stylechoices.h"

#include "shell/svframe.h"

// The row counts divide the cell counts evenly: 12 cells in 3 rows make 4 to a row, 9 cells in 3
// rows make 3.
std::optional<StylePopupCells> PopupCellsOf(uint16_t buttonId) {
    switch (buttonId) {
        case stylebtn::kPenStyle:
            return StylePopupCells{{501, 502, 503, 504}, 2};
        case stylebtn::kLineWidth:
            return StylePopupCells{
                {505, 506, 507, 3042, 3043, 3044, 3045, 3046, 3047, 3048, 3049, 3050}, 3};
        case stylebtn::kFontOrMarker:
            return StylePopupCells{{2059, 2060, 2061, 2062, 2063}, 1};
        case stylebtn::kJustify:
            return StylePopupCells{{520, 521, 522}, 1};
        case stylebtn::kFillStyle:
            return StylePopupCells{{510, 511, 512, 513, 514, 515, 516, 517, 1036}, 3};
        case stylebtn::kLineEnds:
            return StylePopupCells{{3131, 3132, 3133}, 1};
        default:
            return std::nullopt;
    }
}

// m_own must stay declared before m_attr: members are initialised in that order, and m_attr reads
// m_own.get() when no store was passed.
CStyleChoices::CStyleChoices(DrawAttributes* attributes)
    : m_own(attributes ? nullptr : std::make_unique<DrawAttributes>()),
      m_attr(attributes ? attributes : m_own.get()) {}

// Defined here because the header only forward-declares DrawAttributes, and unique_ptr needs the
// complete type to delete it.
CStyleChoices::~CStyleChoices() = default;

uint16_t CStyleChoices::GetPenColor() const {
    return m_attr->foreground;
}
uint16_t CStyleChoices::GetFillColor() const {
    return m_attr->fill;
}
void CStyleChoices::SetPenColor(uint16_t colour) {
    m_attr->foreground = colour;
}
void CStyleChoices::SetFillColor(uint16_t colour) {
    m_attr->fill = colour;
}
LOGFONT& CStyleChoices::GetFontRecord() {
    return m_attr->font;
}
const LOGFONT& CStyleChoices::GetFontRecord() const {
    return m_attr->font;
}
uint16_t CStyleChoices::JustifyCommand() const {
    return m_attr->textJustification;
}

// The ids 521 and 522 run against the order of the codes, so this mapping and the one in
// SetTextJustify must change together.
uint16_t CStyleChoices::GetTextJustify() const {
    switch (m_attr->textJustification) {
        case 521:
            return 2;
        case 522:
            return 1;
        default:
            return 0;
    }
}

void CStyleChoices::SetTextJustify(int code) {
    switch (code) {
        case 0:
            m_attr->textJustification = 520;
            break;
        case 1:
            m_attr->textJustification = 522;
            break;
        case 2:
            m_attr->textJustification = 521;
            break;
        default:
            break;
    }
}

uint8_t CStyleChoices::GetPenStyle(uint16_t command) const {
    // The nested call converts the stored command alone, and the line ends are added as bits:
    // penStyle 503 with lineEnds 3133 gives 1 | 0x20 = 0x21.
    if (command == kAny) {
        uint8_t style = GetPenStyle(penStyle);
        if (lineEnds == 3132) style |= 0x10;
        if (lineEnds == 3133) style |= 0x20;
        return style;
    }
    switch (command) {
        case 502:
            return 2;
        case 503:
            return 1;
        case 504:
            return 3;
        default:
            return 0;
    }
}

void CStyleChoices::SetPenStyle(int code, uint16_t* target) {
    // Indexed by pen code, hence 503 before 502: the inverse of the switch in GetPenStyle.
    static constexpr uint16_t kCommands[4] = {501, 503, 502, 504};
    // Only the two line-end bits are masked off, so another high bit fails the range check: 0x21
    // leaves 1, while 0x41 leaves 65 and is refused.
    const int pen = code & ~0x30;
    if (pen < 0 || pen > 3) return;
    if (target) {
        *target = kCommands[pen];
        return;
    }
    penStyle = kCommands[pen];
    // 0x10 wins when both bits are set; with neither, the line ends go back to 3131.
    lineEnds = (code & 0x10) ? 3132 : (code & 0x20) ? 3133 : 3131;
}

uint8_t CStyleChoices::GetLineWidth(uint16_t command) const {
    if (command == kAny) {
        if (lineWidth == 0) return wideLineWidth;
        command = lineWidth;
    }
    if (command >= 505 && command <= 507) return uint8_t(command - 504);
    if (command >= 3042 && command <= 3050) return uint8_t(command - 3038);
    return 0;
}

void CStyleChoices::LineWidthToCommand(int width, uint16_t* target) {
    uint16_t command;
    if (width >= 0 && width <= 3)
        command = uint16_t(width <= 1 ? 505 : 504 + width);
    else if (width >= 4 && width <= 12)
        command = uint16_t(3038 + width);
    else if (width > 12 && width <= 255 && !target)
        command = 0;
    else
        return;
    (target ? *target : lineWidth) = command;
    if (!target) wideLineWidth = command == 0 ? uint8_t(width) : 0;
}

uint8_t CStyleChoices::GetFillStyle() const {
    if (fillStyle >= 510 && fillStyle <= 517) return uint8_t(fillStyle - 510);
    return fillStyle == 1036 ? 8 : 0;
}

void CStyleChoices::SetFillStyle(int style) {
    if (style >= 0 && style <= 7)
        fillStyle = uint16_t(510 + style);
    else if (style == 8)
        fillStyle = 1036;
}

uint8_t CStyleChoices::GetArcKind() const {
    return arcKind == 530 ? 1 : arcKind == 531 ? 2 : 0;
}

uint8_t CStyleChoices::GetButtonKind() const {
    return buttonKind >= 533 && buttonKind <= 535 ? uint8_t(buttonKind - 532) : 0;
}

uint8_t CStyleChoices::GetTrendKind() const {
    // 541 gives 0 and 542 gives 2, so 1 is never an answer.
    return trendKind >= 542 && trendKind <= 544 ? uint8_t(trendKind - 540) : 0;
}

uint8_t CStyleChoices::GetColorAlarmKind() const {
    return colorAlarmKind >= 704 && colorAlarmKind <= 707 ? uint8_t(colorAlarmKind - 703) : 0;
}

uint16_t CStyleChoices::GetGraphicAlarmFlags() const {
    // 3011 and 3014 give 0 too, the same answer as an id outside the range.
    static constexpr uint16_t kFlags[8] = {0x8004, 0x8001, 0, 4, 1, 0, 0xC004, 0xC001};
    if (graphicAlarmKind < 3009 || graphicAlarmKind > 3016) return 0;
    return kFlags[graphicAlarmKind - 3009];
}

uint16_t CStyleChoices::GetLinkedFileType() const {
    static constexpr uint16_t kKinds[4] = {158, 159, 161, 162};
    if (linkedFileKind < 1087 || linkedFileKind > 1090) return 0;
    return kKinds[linkedFileKind - 1087];
}

uint8_t CStyleChoices::GetVolumeFigure() const {
    return volumeFigure >= 3028 && volumeFigure <= 3035 ? uint8_t(volumeFigure - 3028) : 0;
}

uint16_t CStyleChoices::GetFreeFormType() const {
    return freeFormKind >= 537 && freeFormKind <= 539 ? uint16_t(freeFormKind - 300) : 0;
}

uint8_t CStyleChoices::MarkCommandToIndex(uint16_t command) {
    return command >= 2060 && command <= 2063 ? uint8_t(command - 2059) : 0;
}

void CStyleChoices::MarkIndexToCommand(uint8_t index, uint16_t* target) {
    if (target && index <= 4) *target = uint16_t(2059 + index);
}

std::optional<uint16_t> CStyleChoices::OnStyleCommand(uint16_t id, uint16_t command) {
    switch (id) {
        case 133:
        case 157:
            frameKind = command;
            return id;
        case 142:
        case 169:
        case 170:
            polylineKind = command;
            // closedFigure is shared with case 143, so the latest of these choices decides it.
            closedFigure = command == 524;
            return id;
        case 143:
            closedFigure = command == 528;
            return id;
        case 144:
            arcKind = command;
            return std::nullopt;
        case 160:
            volumeFigure = command;
            return id;
        case 163:
            linkedFileKind = command;
            return id;
        case 201:
            barKind = command;
            // Choice 703 answers with form type 241, so the blocks shown again are not those of
            // the id passed in.
            return uint16_t(command == 703 ? 241 : 201);
        case 202:
            trendKind = command;
            return id;
        case 203:
            buttonKind = command;
            return id;
        case 206:
        case 207:
            colorAlarmKind = command;
            return id;
        case 208:
        case 209:
            graphicAlarmKind = command;
            return id;
        case 237:
        case 238:
        case 239:
        case 243:
            freeFormKind = command;
            return uint16_t(command == 540 ? 243 : id);
        case 242:
            deviceKind = command;
            return id;
        case stylebtn::kPenStyle:
            penStyle = command;
            return std::nullopt;
        case stylebtn::kLineWidth:
            // wideLineWidth may keep an old value here; GetLineWidth reads it only while lineWidth
            // is 0.
            lineWidth = command;
            return std::nullopt;
        case stylebtn::kJustify:
            m_attr->textJustification = command;
            return std::nullopt;
        case stylebtn::kFillStyle:
            fillStyle = command;
            return std::nullopt;
        case stylebtn::kLineEnds:
            lineEnds = command;
            return std::nullopt;
        default:
            return std::nullopt;
    }
}
