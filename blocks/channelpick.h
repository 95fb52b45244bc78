#pragma once
// Choosing a channel attribute from the channel base, as the dialogs that
// bind a layer or a curve do: the base's objects, the channels of the
// chosen object and the attributes of the chosen channel, each list filled
// again when the one above it changes, the wanted entry chosen where the
// list has it (else the first).

#include <vector>

#include "suite/channelrecords.h"

class IChannelBase;

class CChannelPick {
public:
    // The objects of the base, the one numbered source chosen, and below it
    // the wanted channel and attribute; false without a base or objects.
    bool LoadPick(IChannelBase* base, uint16_t source, uint16_t channel, uint32_t attribute);
    // A negative index chooses the first entry.
    void PickObject(int index, uint16_t channel, uint32_t attribute);
    void PickChannel(int index, uint32_t attribute);

    std::vector<ObjectRec> objects;
    std::vector<ObjChannelRec> channels;
    std::vector<AttributeRec> attributes;
    int object = -1;
    int channel = -1;
    int attribute = -1;

    // The chosen entries; null for none.
    const ObjectRec* ChosenObject() const;
    const ObjChannelRec* ChosenChannel() const;
    const AttributeRec* ChosenAttribute() const;

protected:
    IChannelBase* Base() const { return m_base; }

private:
    IChannelBase* m_base = nullptr;
};
