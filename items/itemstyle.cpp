/*
 * Applies a property changed in the style bar to a form and answers which property numbers the
 * form takes. SetProperty fetches the item from its source and hands it to ApplyProperty, where
 * CCtl deals with channel and attribute and passes the rest on to CSkvItem. The base finds out
 * what a form has through its accessors: a null font, justification or style byte pointer means
 * the form has none. From ApplyProperty, S_FALSE says the property was not taken and E_INVALIDARG
 * that a colour was refused.
 */
#include "items/itemstyle.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "items/ctl.h"
#include "items/itemcommands.h"
#include "items/skvitem.h"

namespace {

constexpr ItemKind kKindFrames = 133;
// Frames draw their border with the line width; every other form stops here.
constexpr uint8_t kMaxLineWidth = 12;

// An OLE colour as the property list sends it: an RGB (high byte 0, or 2 for
// an RGB a palette may map) or a palette index (high byte 1). System colours
// (high byte 0x80) have no meaning without a palette and are refused.
struct TranslatedColor {
    // Tells which of the two fields below counts; the other one stays 0.
    bool isIndex = false;
    COLORREF rgb = 0;
    uint16_t index = 0;
};

// The high byte picks the case: 0x02112233 gives the RGB 0x112233, 0x01000005 gives palette index
// 5, and 0x80000005 gives nullopt.
std::optional<TranslatedColor> TranslateOleColor(uint32_t ole) {
    switch (ole >> 24) {
        case 0x00:
        case 0x02:
            return TranslatedColor{false, ole & 0x00FFFFFFu, 0};
        case 0x01:
            return TranslatedColor{true, 0, uint16_t(ole & 0xFFFFu)};
        default:
            return std::nullopt;
    }
}

uint8_t LowByte(uint32_t value) {
    return uint8_t(value & 0xFFu);
}

}  // namespace

const IID& IItemStyle::Iid() {
    static const IID iid = MakeGuid("{50395717-9B44-484A-97D7-575261E224C7}");
    return iid;
}

// ----- CSkvItem -----

HRESULT CSkvItem::QueryInterface(const IID& iid, void** out) {
    if (!out) return E_POINTER;
    // The cast picks the IItemStyle part of the object, because a void pointer can't be adjusted
    // later. No reference is counted, so the pointer is good only as long as the form's owner
    // keeps the form.
    if (iid == IItemStyle::Iid()) {
        *out = static_cast<IItemStyle*>(this);
        return S_OK;
    }
    if (iid == IItemCommands::Iid()) {
        *out = &ActionFace();
        return S_OK;
    }
    // S_FALSE passes a SUCCEEDED test, so callers must compare with S_OK before they use out.
    return S_FALSE;
}

HRESULT CSkvItem::SetProperty(IPropertySource* source) {
    // The property list records the undo step before its first change and
    // marks the node modified after each one it delivers.
    if (!source) return S_OK;
    PropertyItem item;
    if (FAILED(source->GetData(item))) return S_OK;
    return ApplyProperty(item);
}

HRESULT CSkvItem::ApplyProperty(const PropertyItem& item) {
    const uint32_t value = item.value;
    // The ids are signed in the item but unsigned in the enum; a negative id turns into a large
    // number and ends in the default case.
    switch (uint32_t(item.propertyId)) {
        case kPropForeground:
        case kPropBackground: {
            const bool foreground = item.propertyId == kPropForeground;
            const std::optional<TranslatedColor> color = TranslateOleColor(value);
            // Refused before either setter runs, so the form keeps its old colour.
            if (!color) return E_INVALIDARG;
            if (color->isIndex)
                SetColorIndex(foreground, color->index, true);
            else
                SetColorRgb(foreground, color->rgb, true);
            return S_OK;
        }
        case kPropFontFace:
        case kPropFontSize:
        case kPropFontWeight:
        case kPropItalic:
        case kPropUnderline:
        case kPropStrikeOut: {
            // A form without a font still repaints and counts as changed.
            if (LOGFONT* font = GetFontRecord()) {
                // The outer case lets in six ids only, so the default here is kPropStrikeOut.
                switch (uint32_t(item.propertyId)) {
                    case kPropFontFace:
                        font->SetFaceName(item.text);
                        break;
                    // Stored negative whatever the sign sent, which Windows fonts read as
                    // character height rather than cell height: 12 and -12 both give -12.
                    case kPropFontSize:
                        // In 64 bits: the absolute value of INT32_MIN.
                        font->lfHeight = int32_t(-std::llabs(int64_t(int32_t(value))));
                        break;
                    case kPropFontWeight:
                        font->lfWeight = int32_t(value);
                        break;
                    case kPropItalic:
                        font->lfItalic = LowByte(value);
                        break;
                    case kPropUnderline:
                        font->lfUnderline = LowByte(value);
                        break;
                    default:
                        font->lfStrikeOut = LowByte(value);
                        break;
                }
            }
            InvalidateRect(nullptr);
            return S_OK;
        }
        case kPropJustification: {
            uint16_t* justification = GetJustification();
            if (!justification) return S_FALSE;
            *justification = uint16_t(value);
            InvalidateRect(nullptr);
            return S_OK;
        }
        case kPropLineStyle:
            SetLineStyle(LowByte(value));
            InvalidateRect(nullptr);
            return S_OK;
        // The value is cut to a byte first and capped afterwards: 20 becomes 12, but stays 20 for
        // kind 133.
        case kPropLineWidth: {
            uint8_t width = LowByte(value);
            if (GetKind() != kKindFrames) width = std::min(width, kMaxLineWidth);
            SetLineWidth(width);
            InvalidateRect(nullptr);
            return S_OK;
        }
        case kPropFillStyle: {
            uint8_t* style = GetStyleByte();
            if (!style) return S_FALSE;
            *style = LowByte(value);
            InvalidateRect(nullptr);
            return S_OK;
        }
        default:
            return S_FALSE;
    }
}

HRESULT CSkvItem::UpdateDependentProperties(IPropertySource*, IPropertyList*) {
    return S_FALSE;
}

HRESULT CSkvItem::SupportsProperty(uint32_t kind, bool* supported) {
    if (!supported) return E_POINTER;
    *supported = TakesProperty(kind);
    return S_OK;
}

// Tells what the form offers, which is narrower than what ApplyProperty handles: font and
// justification numbers answer false here, so a class that offers them must add them itself, as
// CCtl does with kPropTag.
bool CSkvItem::TakesProperty(uint32_t kind) {
    switch (kind) {
        case kPropForeground:
        case kPropBackground:
        case kPropLine:
        case kPropLineStyle:
        case kPropLineWidth:
            return true;
        case kPropFillStyle:
            return GetStyleByte() != nullptr;
        default:
            return false;
    }
}

HRESULT CSkvItem::GetPropertyTable(std::vector<PropertyItem>* table) {
    // Emptied even though there is no table, so that the caller doesn't read entries left from
    // another form.
    if (table) table->clear();
    return S_FALSE;
}

// ----- CCtl -----

HRESULT CCtl::ApplyProperty(const PropertyItem& item) {
    switch (uint32_t(item.propertyId)) {
        case kPropChannel: {
            const uint16_t channel = uint16_t(item.channel);
            SetChannel(channel);
            // The value flags follow the new channel only when the server answers and the record
            // exists. Otherwise the form keeps its former flags, and the change of channel still
            // counts as done.
            if (IChannelAccess* channels = Context().Channels()) {
                ChannelRecordInfo record;
                const HRESULT hr = channels->GetChannelRecord(channel, record);
                if (ServerSucceeded(hr) && record.exists) SetValueFlags(record.valueFlags);
            }
            return S_OK;
        }
        case kPropAttribute:
            SetAttribute(uint8_t(item.attribute));
            return S_OK;
        default:
            return CSkvItem::ApplyProperty(item);
    }
}

bool CCtl::TakesProperty(uint32_t kind) {
    return kind == kPropTag || CSkvItem::TakesProperty(kind);
}
