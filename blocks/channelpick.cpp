/*
 * Fills three dependent lists from a channel base (objects, then the channels of one object, then
 * the attributes of one channel) and keeps an index into each. Control runs downward: loading ends
 * by picking an object, and that ends by picking a channel, so a change at one level refills only
 * the levels below it. The lower lists are emptied and their indexes set to -1 before each read,
 * so a failed read leaves nothing stale there.
 */
#include "blocks/channelpick.h"

#include "suite/channelserver.h"

bool CChannelPick::LoadPick(IChannelBase* base, uint16_t source, uint16_t channelNumber,
                            uint32_t attributeCode) {
    m_base = base;
    objects.clear();
    channels.clear();
    attributes.clear();
    object = channel = attribute = -1;
    if (!base) return false;
    std::vector<ObjectRec> read;
    if (!SUCCEEDED(base->GetObjects(&read)) || read.empty()) return false;
    objects = std::move(read);
    int chosen = 0;
    for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i].number == source) {
            chosen = int(i);
            break;
        }
    PickObject(chosen, channelNumber, attributeCode);
    // True says only that objects were read; the channel or attribute list may still be empty.
    return true;
}

void CChannelPick::PickObject(int index, uint16_t channelNumber, uint32_t attributeCode) {
    if (index < 0) index = 0;
    channels.clear();
    attributes.clear();
    channel = attribute = -1;
    if (index >= int(objects.size())) return;
    object = index;
    std::vector<ObjChannelRec> read;
    if (!m_base || !SUCCEEDED(m_base->GetObjectChannels(objects[size_t(index)], &read))) return;
    channels = std::move(read);
    int chosen = 0;
    for (size_t i = 0; i < channels.size(); ++i)
        if (channels[i].channel == channelNumber) {
            chosen = int(i);
            break;
        }
    PickChannel(chosen, attributeCode);
}

void CChannelPick::PickChannel(int index, uint32_t attributeCode) {
    if (index < 0) index = 0;
    attributes.clear();
    attribute = -1;
    if (index >= int(channels.size())) return;
    channel = index;
    std::vector<AttributeRec> read;
    if (!m_base || !SUCCEEDED(m_base->GetAttributes(0, channels[size_t(index)], &read))) return;
    attributes = std::move(read);
    // The first entry stands unless the code is found: with codes 2, 5, 7, a wanted 5 gives index
    // 1 and a wanted 9 gives 0.
    attribute = attributes.empty() ? -1 : 0;
    for (size_t i = 0; i < attributes.size(); ++i)
        if (attributes[i].code == attributeCode) {
            attribute = int(i);
            break;
        }
}

// The pointer goes into the vector, so it must not be kept across another load or pick.
const ObjectRec* CChannelPick::ChosenObject() const {
    return object >= 0 && object < int(objects.size()) ? &objects[size_t(object)] : nullptr;
}

const ObjChannelRec* CChannelPick::ChosenChannel() const {
    return channel >= 0 && channel < int(channels.size()) ? &channels[size_t(channel)] : nullptr;
}

const AttributeRec* CChannelPick::ChosenAttribute() const {
    return attribute >= 0 && attribute < int(attributes.size()) ? &attributes[size_t(attribute)]
                                                                : nullptr;
}
