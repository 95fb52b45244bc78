#pragma once
// The property list of the style bar: a tree of named properties with an
// editor per kind (palette colour, text, check, integer, float, face name,
// font size, justification, pen and fill style, and the object, channel and
// attribute lists of the channel base). CPropertyListState holds the items,
// the forms they belong to (the targets) and the pending changes, without
// widgets; CPropertyGrid shows it as a tree view with editors.
//
// A changed item reaches every target through its style face
// (IItemStyle::SetProperty), followed by UpdateDependentProperties with the
// list itself, so that a form can enable or disable the items that depend
// on the changed one. In immediate mode every change is delivered at once;
// otherwise the changes wait for Apply.

#include <QTreeWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "items/itemstyle.h"
#include "items/propertylist.h"

class IChannelBase;
class IPrompts;
struct CPalette;

// The editors an item's editor word names.
enum PropertyEditor : int32_t {
    kEditorGroup = 0,
    kEditorInteger = 1,
    kEditorSize = 2,
    kEditorFontNumber = 3,
    kEditorFloat = 4,
    kEditorColour = 5,
    kEditorText = 6,
    kEditorCheck = 7,
    kEditorObjectList = 9,
    kEditorChannelList = 10,
    kEditorAttributeList = 11,
    kEditorPenStyle = 12,
    kEditorFillStyle = 13,
};

class CPropertyListState : public IPropertyList {
public:
    struct Entry {
        PropertyItem item;
        bool enabled = true;
        bool pending = false;
        // The choice list set after the item was added (SetListKind); 0 none.
        int32_t listKind = 0;
        // The item's object, channel and attribute lists come from the
        // channel base of the selection's tag group.
        bool fromListSource = false;
    };

    CPropertyListState() = default;
    virtual ~CPropertyListState() = default;

    // ----- what the block calls -----
    void AddItems(bool fromListSource, const std::vector<PropertyItem>& items);
    void AddTargets(const std::vector<IItemStyle*>& targets);
    void Clear();
    // Delivers the pending changes to the targets, in item order.
    void Apply();
    void SetChannelBase(IChannelBase* base) { m_base = base; }
    IChannelBase* ChannelBase() const { return m_base; }
    // The choice list of an item (-4 pen styles, -5 fill styles); false when
    // there is no item of that id.
    bool SetListKind(int32_t propertyId, int32_t code);
    void Refresh();
    bool IsModified() const { return m_modified; }
    void ClearModified() { m_modified = false; }
    void SetModified() { m_modified = true; }

    // ----- IPropertyList -----
    HRESULT EnableItem(int32_t propertyId, bool enable) override;

    // ----- editing -----
    // Every change is delivered at once (no Apply button).
    void SetImmediate(bool on) { m_immediate = on; }
    bool Immediate() const { return m_immediate; }
    // The user changed an item: its value, text or list fields are taken
    // from changed (the ids stay). False for an unknown, disabled or group
    // item.
    bool Edit(int32_t propertyId, const PropertyItem& changed);

    const std::vector<Entry>& Entries() const { return m_entries; }
    const Entry* Find(int32_t propertyId) const;
    const std::vector<IItemStyle*>& Targets() const { return m_targets; }
    // The children of a parent id, in order.
    std::vector<const Entry*> Children(int32_t parentId) const;

    // Called once before the changes of one delivery reach the targets (the
    // undo step), and after them (the node is modified, views repaint).
    std::function<void()> beforeDelivery;
    std::function<void()> afterDelivery;
    // The items changed (values, enabled states, the whole list).
    std::function<void()> changed;

private:
    Entry* FindEntry(int32_t propertyId);
    void Deliver(const std::vector<int32_t>& ids);
    void Changed() {
        if (changed) changed();
    }

    std::vector<Entry> m_entries;
    std::vector<IItemStyle*> m_targets;
    IChannelBase* m_base = nullptr;
    bool m_modified = false;
    bool m_immediate = true;
    bool m_delivering = false;
};

// The choice lists of the editors.
struct PropertyChoice {
    int32_t value;
    QString text;
};
// Font sizes in pixels of character height.
std::vector<PropertyChoice> FontSizeChoices();
// Justifications: 0 left, 1 right, 2 centre.
std::vector<PropertyChoice> JustificationChoices();
// The four pen styles and the nine fill styles, by their style values.
std::vector<PropertyChoice> PenStyleChoices();
std::vector<PropertyChoice> FillStyleChoices();
// Objects, channels of an object and attributes of a channel of a channel
// base; empty without one or when it cannot answer. Channel values are
// channel numbers, attribute values attribute codes.
std::vector<PropertyChoice> ObjectChoices(IChannelBase* base);
std::vector<PropertyChoice> ChannelChoices(IChannelBase* base, int32_t object);
std::vector<PropertyChoice> AttributeChoices(IChannelBase* base, int32_t object, int32_t channel);
// The text an item's value shows.
QString PropertyValueText(const CPropertyListState::Entry& entry, IChannelBase* base);

// A palette index as the OLE colour the grid hands back; the palette index
// that a colour value names (an exact palette match for an RGB, else 0).
uint32_t OleColourOfIndex(uint16_t index);
uint16_t IndexOfOleColour(const std::shared_ptr<const CPalette>& palette, uint32_t value);

// The tree view over a state. Column 0 holds the captions, column 1 the
// value with a persistent editor for every item that is not a group.
class CPropertyGrid : public QTreeWidget {
    Q_OBJECT
public:
    explicit CPropertyGrid(QWidget* parent = nullptr);
    ~CPropertyGrid() override;

    CPropertyListState& State() { return *m_state; }
    void SetPalette(std::shared_ptr<const CPalette> palette) { m_palette = std::move(palette); }
    void SetPrompts(IPrompts* prompts) { m_prompts = prompts; }
    // Builds the rows again from the state.
    void Rebuild();
    // The editor widget of an item; null for groups and unknown ids.
    QWidget* Editor(int32_t propertyId) const;
    QTreeWidgetItem* Row(int32_t propertyId) const;

private:
    QWidget* MakeEditor(const CPropertyListState::Entry& entry);
    void UpdateEnabled();
    void ChooseColour(int32_t propertyId);

    std::unique_ptr<CPropertyListState> m_state;
    std::shared_ptr<const CPalette> m_palette;
    IPrompts* m_prompts = nullptr;
    bool m_rebuilding = false;
    bool m_rebuildQueued = false;
};
