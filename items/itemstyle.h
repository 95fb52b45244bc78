#pragma once
// The style face of every form: the property list of the style bar sets
// colours, font, justification, line and binding properties of a form by
// property number and asks which numbers the form takes, knowing nothing of
// the form classes. COM calling convention, but not reference counted: the
// form's owner (its Object or screen) keeps it alive.

#include <QString>
#include <cstdint>
#include <vector>

#include "platform/core/guid.h"
#include "platform/core/hresult.h"

class IPropertyList;  // the property list control's interface

// Property kinds; a kind is also the property id of a selection's item.
enum PropertyKind : uint32_t {
    kPropForeground = 1,
    kPropBackground = 2,
    kPropFont = 3,
    kPropFontFace = 4,
    kPropFontSize = 5,
    kPropFontWeight = 6,
    kPropItalic = 7,
    kPropUnderline = 8,
    kPropStrikeOut = 10,
    kPropJustification = 11,
    kPropTag = 12,
    kPropNode = 13,
    kPropObject = 14,
    kPropChannel = 15,
    kPropAttribute = 16,
    kPropLine = 17,
    kPropLineStyle = 18,
    kPropLineWidth = 19,
    kPropFillStyle = 20,
};

// The record by which a property passes between the property list and a
// form, in both directions. Fields an item does not use are 0.
struct PropertyItem {
    int32_t editor = 0;  // 5 colour, 6 text, 7 check, 12 pen style, ...
    int32_t flags = 0;
    // A colour (OLE colour: 0x02000000 marks an RGB that a palette may map,
    // 0x01000000 a palette index), an integer, or a byte in the low 8 bits.
    uint32_t value = 0;
    QString text;  // the value of a text item
    int32_t object = 0;
    int32_t channel = 0;  // the channel of a channel item in the low 16 bits
    int32_t attribute = 0;
    int32_t propertyId = 0;
    int32_t parentId = 0;
    int32_t listCode = 0;
    int32_t valueCode = 0;
    QString caption;

    friend bool operator==(const PropertyItem&, const PropertyItem&) = default;
};

// What the property list hands a form: the changed item.
class IPropertySource {
public:
    // Fills item with the changed property; a failure means nothing changed.
    virtual HRESULT GetData(PropertyItem& item) = 0;

protected:
    ~IPropertySource() = default;
};

class IItemStyle {
public:
    // {50395717-9B44-484A-97D7-575261E224C7}
    static const IID& Iid();

    // The style face for its own identifier, the command face for the
    // command identifier: S_OK. Any other identifier answers S_FALSE and
    // leaves out as it was.
    virtual HRESULT QueryInterface(const IID& iid, void** out) = 0;
    // The form's owner controls its lifetime: both answer 0.
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

    virtual HRESULT SetProperty(IPropertySource* source) = 0;
    // Lets a form enable or disable items that depend on a changed one.
    virtual HRESULT UpdateDependentProperties(IPropertySource* source, IPropertyList* list) = 0;
    // E_POINTER for a null out; else S_OK with the form's answer.
    virtual HRESULT SupportsProperty(uint32_t kind, bool* supported) = 0;
    // A form's own property table; S_FALSE for forms without one.
    virtual HRESULT GetPropertyTable(std::vector<PropertyItem>* table) = 0;

protected:
    ~IItemStyle() = default;
};
