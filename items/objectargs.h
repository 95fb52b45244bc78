#pragma once
// What an object's arguments need of the rest of the editor: the channel
// lists of the channel base's sources, and the library patterns that placed
// objects are rebuilt from. The operations themselves are members of the
// Object form (SetBinding, RemapArguments, UpdateFromLibrary in
// objectargs.cpp).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/core/hresult.h"
#include "suite/channelrecords.h"

class CObjectCtl;

// The object-channel side of the channel base: how many channel records a
// source has, and the records themselves.
class IObjectChannels {
public:
    virtual ~IObjectChannels() = default;
    virtual HRESULT GetChannelCount(uint16_t sourceId, int32_t& count) = 0;
    // Fills the first buffer.size() records of the source.
    virtual HRESULT GetChannelRecords(uint16_t sourceId, std::span<ObjChannelRec> buffer) = 0;
};

// The object libraries of the project.
class IObjectLibrary {
public:
    virtual ~IObjectLibrary() = default;
    // The root Object of the library object whose library file name and
    // object name are those of form; null when there is none.
    virtual CObjectCtl* FindLibraryObjectRoot(const CObjectCtl& form) = 0;
    // An object was rebuilt from its pattern: the current view shows its
    // selection again.
    virtual void OnObjectUpdated(CObjectCtl& object) = 0;
};

// Positions in a channel list are 16-bit, and 0xFFFF is no position: a list
// taken from the server is never longer than this.
constexpr int32_t kMaxSourceChannels = 0xFFFF;
constexpr uint16_t kNoPosition = 0xFFFF;

// The channel list of a source: count, then fill. A count of 0, or a source
// the base does not hold, gives an empty list; a failed call, a negative
// count or a fill whose result is negative gives nullopt. A count beyond
// kMaxSourceChannels is cut to it.
std::optional<std::vector<ObjChannelRec>> ReadSourceChannels(IObjectChannels& channels,
                                                             uint16_t sourceId);

// The position of the first record with the channel number, or nullopt.
std::optional<uint16_t> FindChannelPosition(std::span<const ObjChannelRec> list, uint16_t channel);

// True when the two records carry the same name (up to the first NUL).
bool SameChannelName(const ObjChannelRec& a, const ObjChannelRec& b);
