#pragma once
// The command list that a channel-bound form runs when it is clicked in
// emulation. The commands themselves belong to the forms layer, which
// implements this interface and installs its factory; the item model only
// stores, copies and forwards to it.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "items/channelbinding.h"
#include "platform/io/binaryreader.h"
#include "platform/io/binarywriter.h"

class CCtl;
class CSkvItem;
class XmlOut;
struct ActionRecord;  // items/actionrecord.h

// One entry of a screen renumbering: commands that name the old number name
// the new one afterwards.
struct ScreenRenumber {
    uint32_t oldNumber = 0;
    uint32_t newNumber = 0;
};

class ICommandList {
public:
    static constexpr uint16_t kBeepAfter = 0x1;
    static constexpr uint16_t kConfirm = 0x2;
    static constexpr uint16_t kRunOnPress = 0x4;

    using Factory = std::unique_ptr<ICommandList> (*)();

    virtual ~ICommandList() = default;

    // The factory through which forms make new lists (on load); without one
    // no list can be made.
    static void SetFactory(Factory factory);
    static std::unique_ptr<ICommandList> Create();

    // The list record that follows a form's command count; count has been
    // checked against the bytes left. The form gives the binding that value
    // commands of older files take.
    virtual void Read(BinaryReader& r, CCtl& form, uint32_t count) = 0;
    virtual void Write(BinaryWriter& w) const = 0;
    virtual uint32_t Count() const = 0;
    // Same flags and access mask, a clone of each command in order.
    virtual std::unique_ptr<ICommandList> Clone() const = 0;
    virtual uint16_t Flags() const = 0;
    virtual uint8_t AccessMask() const = 0;

    // Running.
    virtual bool Execute(CCtl& form) = 0;
    virtual void ApplyToItem(CCtl& form) = 0;

    // Bindings of the commands.
    virtual void SetBinding(CCtl& form, const ChannelBinding& binding, bool keepAttribute) = 0;
    virtual void MapChannelsToIndex(std::span<const ObjChannelRec> table) = 0;
    virtual void MapIndexToChannels(uint16_t sourceId, std::span<const ObjChannelRec> objectTable,
                                    std::span<const ObjChannelRec> channelTable) = 0;
    virtual void RemapToTable(std::span<const ObjChannelRec> table) = 0;
    virtual void RemapBetweenObjects(const CSkvItem* from, const CSkvItem* to) = 0;
    virtual void RemapScreens(std::span<const ScreenRenumber> table) = 0;
    virtual void RefreshBinding(CCtl& form) = 0;
    // True when every command either has no binding of its own or names
    // exactly this source, channel and attribute.
    virtual bool CommandsMatchBinding(uint16_t sourceId, uint16_t channel,
                                      uint8_t attribute) const = 0;

    // Forms the commands name.
    virtual void ResolveReferences(CSkvItem* root) = 0;
    virtual void OnItemRemoved(CSkvItem& form, bool keepForUndo) = 0;
    virtual void OnItemRestored(CSkvItem& form) = 0;

    // The action records of the style bar's editors; a list that cannot
    // convert answers false and changes nothing. ToActionRecords gives one
    // record per command in list order.
    virtual bool ToActionRecords(std::vector<ActionRecord>& out) const {
        (void)out;
        return false;
    }
    // Replaces the commands by one per record of a known type (others are
    // skipped); flags and access mask stay. Count 0 empties the list.
    virtual bool FromActionRecords(const ActionRecord* records, size_t count) {
        (void)records;
        (void)count;
        return false;
    }
    // The "Sound", "Confirm" and "On press" flags and the access mask.
    virtual bool SetOptions(uint16_t flags, uint8_t accessMask) {
        (void)flags;
        (void)accessMask;
        return false;
    }

    // XML inside the form's element: the "ACCS" and "ACTA" attributes of its
    // start tag, then one element per command. Both write nothing for a list
    // without commands.
    virtual void WriteXmlAccess(XmlOut& out) const { (void)out; }
    virtual void WriteXml(XmlOut& out, const CCtl& form) const {
        (void)out;
        (void)form;
    }
};
