#pragma once
// The base of every channel-bound form: the binding to one attribute of one
// channel, the value the form shows with its range and bit mask, the
// screen-unique identifier and the commands a click runs in emulation.

#include <QString>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_set>
#include <vector>

#include "items/channelbinding.h"
#include "items/icommandlist.h"
#include "items/skvitem.h"

class CAviCache;

// The value cell of an Object that its "Use Buffer" children show.
class IValueBuffer {
public:
    virtual ~IValueBuffer() = default;
    virtual uint32_t BufferValue() const = 0;
};

// (value shifted left by shift) AND mask, and (value AND mask) shifted right
// by shift. A mask of 0xFFFF is no mask: the whole 32-bit value.
uint32_t ShiftIntoMask(uint32_t value, uint16_t mask, uint8_t shift);
uint32_t ExtractBits(uint32_t value, uint16_t mask, uint8_t shift);

class CCtl : public CSkvItem {
public:
    static constexpr uint16_t kValueInteger = 0x0001;
    static constexpr uint16_t kNoChannel = 0xFFFF;
    static constexpr uint16_t kNoMask = 0xFFFF;
    static constexpr int kMaxTextLength = 27;
    // Attributes that carry a channel's value range.
    static constexpr uint8_t kAttrRangeMin = 26;
    static constexpr uint8_t kAttrRangeMax = 27;

    explicit CCtl(IItemContext* ctx = nullptr);
    ~CCtl() override;

    // ----- CSkvItem operations -----
    const char* GetRuntimeClass() const override { return "CCtl"; }
    void SetBinding(const ChannelBinding& binding, bool keepAttribute) override;
    void MapChannelsToIndex(std::span<const ObjChannelRec> table) override;
    void MapIndexToChannels(uint16_t sourceId, std::span<const ObjChannelRec> objectTable,
                            std::span<const ObjChannelRec> channelTable) override;
    bool CollectBindings(std::vector<ItemBindingRec>& out) override;
    void CollectBindingGroups(std::vector<BindingGroup>& groups, int& count, bool ordinaryPass,
                              std::vector<CCtl*>* textForms) override;
    void SetValue(uint32_t raw, uint16_t flags) override;
    void CountBindings(int& count, int& apartCount) override;
    bool OnLButtonDown(WindowId window, int x, int y, const CCtlGeometry* transform,
                       uint32_t flags) override;
    bool OnLButtonUp(WindowId window, int x, int y, const CCtlGeometry* transform,
                     uint32_t flags) override;
    // Always visible outside emulation.
    bool IsVisible() const override;
    void ResolveReferences(CSkvItem* root) override;
    void Load(BinaryReader& r) override;
    void SetEmulation(bool on, WindowId view, bool recalculate) override;
    CSkvItem* HitTest(int x, int y, bool precise, const CCtlGeometry* transform) override;
    bool IsStatic() const override { return false; }
    void Save(BinaryWriter& w, ItemKind kind) const override;
    void CopyFrom(const CSkvItem& source) override;
    std::unique_ptr<CSkvItem> Clone() const override;
    // The identifier from the screen the form goes into; its view shows it.
    void AssignNewId(IItemScreen& screen) override;
    // The common attributes, then "SV" (only when not shown at start), "CH",
    // "ATTR", "ID" and "MASK" (hexadecimal, only with a mask).
    void WriteXml(XmlOut& out, int pageHeight, bool normalise) const override;
    // With commands: "ACCS" and "ACTA" in the start tag, the dynamics, then
    // one element per command. Without: the dynamics alone.
    bool WriteXmlChildren(XmlOut& out, int pageHeight) const override;
    // The binding properties and the command face (itemstyle.cpp, itemcommands.cpp).
    HRESULT ApplyProperty(const PropertyItem& item) override;
    bool TakesProperty(uint32_t kind) override;
    bool AllowsAction(uint32_t actionNameId) const override;
    HRESULT GetActionRecords(std::vector<ActionRecord>* records) override;
    HRESULT SetActionRecords(const ActionRecord* records, uint32_t count) override;
    HRESULT SetActionOptions(uint8_t accessMask, uint16_t flags) override;
    HRESULT GetActionOptions(uint8_t* accessMask, uint32_t* flags) override;

    // ----- operations of channel-bound forms -----
    virtual bool IsShown() const { return IsVisible(); }
    // Runs the commands when the operator may; beeps when not.
    virtual bool RunCommands();
    virtual void ApplyCommands();
    virtual uint32_t ObjectChildQuery(uint32_t argument);
    virtual void SetChanged() { SetState(State() | kStateChanged); }
    virtual void ClearChanged() { SetState(State() & ~kStateChanged); }
    virtual uint32_t ExtractMaskedValue(uint32_t value) const;
    virtual uint32_t InsertMaskedValue(uint32_t value) const;
    virtual void AnimateTick(CDC* dc, WindowId window);
    virtual bool UsesBuffer() const { return Style() & kStyleUseBuffer; }
    virtual void SetUsesBuffer(bool on);
    // Adds the form to the animated forms when it animates.
    virtual void RegisterAnimation(std::vector<ItemValueRef>& animated, uint32_t value);
    // Whether the form animates now (blinking and the like); the running line
    // always does.
    virtual bool Animates() const { return false; }
    virtual void OnTimeChange() {}
    virtual void OnLogin(uint32_t rights, const QString& operatorName);
    virtual void Acknowledge(bool flag);
    virtual void ResetDynamicState() {}
    // Checks the binding against the channel base after it has been loaded.
    virtual void RefreshBinding();
    virtual bool HasId(int32_t id) const { return id == m_itemId; }
    // Adds every identifier HasId answers true for.
    virtual void AddIdsTo(std::unordered_set<int32_t>& ids) const { ids.insert(m_itemId); }
    virtual void WriteCeData(BinaryWriter& w, CAviCache* clips);
    virtual WindowId GetChildHwnd() const { return 0; }
    // Whether a window of the form's own lies over its rectangle, so that
    // outside emulation the clicks there are the view's.
    virtual bool ShowsChildWindow() const { return GetChildHwnd() != 0; }
    // The argument table of an Object form; empty for other forms.
    virtual std::span<const ObjChannelRec> ArgumentTable() const { return {}; }
    virtual void RebindToObject(const CCtl& object);
    virtual void RedrawInView(WindowId view, bool flag);
    virtual void RemapBetweenObjects(const CSkvItem* from, const CSkvItem* to);
    // Binds to the entry of the table with the form's channel, or to the
    // first entry; an empty table changes nothing.
    virtual void RemapToTable(std::span<const ObjChannelRec> table);
    virtual void RemapScreens(std::span<const ScreenRenumber> table);
    virtual void OnItemRemoved(CSkvItem& form, bool keepForUndo);
    virtual void OnItemRestored(CSkvItem& form);

    // ----- non-virtual helpers -----
    bool IsIntValue() const { return m_valueFlags & kValueInteger; }
    bool CommandsRunOnPress() const;
    bool CommandsRunOnRelease() const;
    bool CommandsMatchBinding() const;
    // Writes a value into a channel attribute; with a mask only the mask's
    // bits change, taken from the value as placed by the caller
    // (ShiftIntoMask). typeKnown: the form's value
    // flags tell integer or float, else the channel's record does.
    bool EmulateWrite(uint32_t value, uint16_t channel, uint8_t attribute, bool typeKnown,
                      uint16_t mask);
    // True when the channel base has the channel and its value flags are set.
    bool QueryChannelFlag(uint16_t channel) const;
    void UpdateMaskShift();

    // ----- fields -----
    uint16_t SourceId() const { return m_sourceId; }
    void SetSourceId(uint16_t id) { m_sourceId = id; }
    uint16_t Channel() const { return m_channel; }
    void SetChannel(uint16_t channel) { m_channel = channel; }
    uint8_t Attribute() const { return m_attribute; }
    void SetAttribute(uint8_t attribute) { m_attribute = attribute; }
    uint16_t ValueFlags() const { return m_valueFlags; }
    void SetValueFlags(uint16_t flags) { m_valueFlags = flags; }
    ChannelBinding Binding() const { return {m_sourceId, m_channel, m_attribute, m_valueFlags}; }

    const QString& Text() const { return m_text; }
    void SetText(const QString& text) { m_text = text.left(kMaxTextLength); }
    float Minimum() const { return m_minimum; }
    float Maximum() const { return m_maximum; }
    void SetRange(float minimum, float maximum) { m_minimum = minimum, m_maximum = maximum; }
    uint16_t Mask() const { return m_mask; }
    // Sets the mask and its shift.
    void SetMask(uint16_t mask);
    uint8_t Shift() const { return m_shift; }
    uint32_t ShownValue() const { return m_shownValue; }
    int32_t ItemId() const { return m_itemId; }
    void SetItemId(int32_t id) { m_itemId = id; }

    ICommandList* Commands() const { return m_commands.get(); }
    void SetCommands(std::unique_ptr<ICommandList> commands) { m_commands = std::move(commands); }
    std::unique_ptr<ICommandList> TakeCommands() { return std::move(m_commands); }
    bool HasCommands() const { return m_commands && m_commands->Count() > 0; }

    // The Object whose value cell the form shows while "Use Buffer" is set.
    IValueBuffer* BufferOwner() const { return m_bufferOwner; }
    void SetBufferOwner(IValueBuffer* owner) { m_bufferOwner = owner; }

protected:
    // Adds this form to the group of a channel attribute among the first
    // count groups, or opens a new group at count.
    void JoinGroupOf(std::vector<BindingGroup>& groups, int& count, uint16_t channel,
                     uint8_t attribute);

private:
    // The mouse tests of emulation: commands allowed, present, hit, visible
    // and within the operator's rights.
    bool ClickReachesCommands(int x, int y, const CCtlGeometry* transform);
    void JoinGroup(std::vector<BindingGroup>& groups, int& count, uint8_t attribute) {
        JoinGroupOf(groups, count, m_channel, attribute);
    }

    uint16_t m_sourceId = 0;
    uint16_t m_channel = 0;
    uint8_t m_attribute = 0;
    uint16_t m_valueFlags = 0;
    QString m_text;
    std::unique_ptr<ICommandList> m_commands;
    IValueBuffer* m_bufferOwner = nullptr;  // observed; the parent Object
    uint32_t m_shownValue = 0;
    float m_minimum = 0.0f;
    float m_maximum = 100.0f;
    uint16_t m_mask = kNoMask;
    uint8_t m_shift = 0;
    int32_t m_itemId = 0;
};
