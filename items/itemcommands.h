#pragma once
// The command face of every form: the action editors of the style bar read
// and replace a form's command list as action records, set and read the
// list's options, and ask which actions the form takes. Reached through
// IItemStyle::QueryInterface; not reference counted either.

#include <cstdint>
#include <vector>

#include "platform/core/guid.h"
#include "platform/core/hresult.h"

struct ActionRecord;  // items/actionrecord.h

class IItemCommands {
public:
    // {114852D6-B757-4648-8BA8-D152029A2404}
    static const IID& Iid();

    virtual HRESULT QueryInterface(const IID& iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

    // One record per command in list order; none for a missing or empty
    // list. The caller owns the records.
    virtual HRESULT GetActionRecords(std::vector<ActionRecord>* records) = 0;
    // Replaces the commands by one per record of a known type, keeping the
    // list's flags and access mask; count 0 deletes the commands, a null
    // array with a count changes nothing (S_FALSE).
    virtual HRESULT SetActionRecords(const ActionRecord* records, uint32_t count) = 0;
    // S_FALSE when the form has no command list.
    virtual HRESULT SetActionOptions(uint8_t accessMask, uint16_t flags) = 0;
    // Flags 0 and access mask 255 without a list; S_FALSE for a null out.
    virtual HRESULT GetActionOptions(uint8_t* accessMask, uint32_t* flags) = 0;
    // Whether the action whose name has that string id may be given to the
    // form.
    virtual HRESULT IsActionAllowed(uint32_t actionNameId, bool* allowed) = 0;

protected:
    ~IItemCommands() = default;
};
