/*
 * Test doubles that plug into the item registry and the command-list factory, so code that builds
 * items by kind or makes command lists gets these classes. The two registration structs hook in on
 * construction and unhook on destruction, so each must stay alive while a test loads such records.
 * The doubles keep their state in public fields, which a test sets beforehand or inspects
 * afterwards.
 */
#pragma once
// Stand-ins for what the forms layer builds on the item base: a dynamic
// with a small record of its own and a command list whose record is flags,
// access mask and one u32 per command.

#include <memory>
#include <vector>

#include "items/ctl.h"
#include "items/icommandlist.h"
#include "items/itemregistry.h"

// A dynamic (kind 1134): the common part, then a u32 tag.
class FakeDynamic : public CSkvItem {
public:
    using CSkvItem::CSkvItem;

    ItemKind GetKind() const override { return kKindMoving; }
    void SetDynamicTarget(CSkvItem* t) override { target = t; }
    void Load(BinaryReader& r) override {
        // Taken before anything is read, so a test can tell whether the target was set ahead of
        // the load; target itself may still change later.
        targetAtLoad = target;
        CSkvItem::Load(r);
        tag = r.U32();
    }
    void Save(BinaryWriter& w, ItemKind kind) const override {
        CSkvItem::Save(w, kind);
        w.U32(tag);
    }
    // CopyFrom takes the common part and the tag is copied by hand. The two target pointers and
    // the extent are not carried over here.
    std::unique_ptr<CSkvItem> Clone() const override {
        auto copy = std::make_unique<FakeDynamic>(&Context());
        copy->CopyFrom(*this);
        copy->tag = tag;
        return copy;
    }
    CPoint GetExtent() const override { return extent; }

    CSkvItem* target = nullptr;
    CSkvItem* targetAtLoad = nullptr;
    uint32_t tag = 0;
    CPoint extent;
};

// Registers FakeDynamic under 1134 for the lifetime of the object.
struct FakeDynamicRegistration {
    FakeDynamicRegistration() {
        ItemRegistry::Register(
            kKindMoving, [](IItemContext* ctx) { return std::make_unique<FakeDynamic>(ctx); });
    }
    ~FakeDynamicRegistration() { ItemRegistry::Unregister(kKindMoving); }
};

class FakeCommandList : public ICommandList {
public:
    uint16_t flags = 0;
    uint8_t accessMask = 255;
    std::vector<uint32_t> commands;

    // What the form asked of the list.
    int executed = 0;
    int applied = 0;
    int refreshed = 0;
    int remapped = 0;
    bool executeResult = true;
    std::vector<ChannelBinding> bindings;

    // The count comes from the caller, since the record does not hold it: with count 2 this
    // consumes 2 + 1 + 8 = 11 bytes. Whoever calls Write must therefore store Count() itself.
    // Clearing first makes a second read replace the commands.
    void Read(BinaryReader& r, CCtl&, uint32_t count) override {
        flags = r.U16();
        accessMask = r.U8();
        commands.clear();
        for (uint32_t i = 0; i < count; ++i) commands.push_back(r.U32());
    }
    void Write(BinaryWriter& w) const override {
        w.U16(flags);
        w.U8(accessMask);
        for (uint32_t c : commands) w.U32(c);
    }
    uint32_t Count() const override { return uint32_t(commands.size()); }
    // Only the record is copied. The counters and bindings start empty and executeResult is true
    // again, even if the source was set to fail.
    std::unique_ptr<ICommandList> Clone() const override {
        auto copy = std::make_unique<FakeCommandList>();
        copy->flags = flags;
        copy->accessMask = accessMask;
        copy->commands = commands;
        return copy;
    }
    uint16_t Flags() const override { return flags; }
    uint8_t AccessMask() const override { return accessMask; }
    // Counted whether or not the forced result is a failure.
    bool Execute(CCtl&) override {
        ++executed;
        return executeResult;
    }
    void ApplyToItem(CCtl&) override { ++applied; }
    // Bindings are kept in call order; the bool is dropped.
    void SetBinding(CCtl&, const ChannelBinding& b, bool) override { bindings.push_back(b); }
    void MapChannelsToIndex(std::span<const ObjChannelRec>) override {}
    void MapIndexToChannels(uint16_t, std::span<const ObjChannelRec>,
                            std::span<const ObjChannelRec>) override {}
    void RemapToTable(std::span<const ObjChannelRec>) override { ++remapped; }
    void RemapBetweenObjects(const CSkvItem*, const CSkvItem*) override {}
    void RemapScreens(std::span<const ScreenRenumber>) override {}
    void RefreshBinding(CCtl&) override { ++refreshed; }
    bool CommandsMatchBinding(uint16_t, uint16_t, uint8_t) const override { return true; }
    void ResolveReferences(CSkvItem*) override {}
    void OnItemRemoved(CSkvItem&, bool) override {}
    void OnItemRestored(CSkvItem&) override {}
};

inline std::unique_ptr<ICommandList> MakeFakeCommandList() {
    return std::make_unique<FakeCommandList>();
}

// Installs the fake command-list factory for the lifetime of the object.
struct FakeCommandFactory {
    FakeCommandFactory() { ICommandList::SetFactory(&MakeFakeCommandList); }
    // Clears the factory instead of restoring an earlier one, so with two nested objects the inner
    // one's end also leaves the outer without its factory.
    ~FakeCommandFactory() { ICommandList::SetFactory(nullptr); }
};

inline std::unique_ptr<FakeCommandList> MakeCommands(uint16_t flags, uint8_t access,
                                                     std::vector<uint32_t> commands) {
    auto list = std::make_unique<FakeCommandList>();
    list->flags = flags;
    list->accessMask = access;
    list->commands = std::move(commands);
    return list;
}
