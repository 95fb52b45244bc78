/*
 * Answers the block's queries out of a vector filled by AddObject, so a test decides exactly which
 * objects and channels exist. GetObjects hands out the stored records, and GetObjectChannels
 * passes the number of such a record to FindChannels, so listing and searching share one filter
 * and one failure switch. Calls with nothing behind them return E_NOTIMPL. The switches and the
 * call counter are public, for a test to set or read between calls.
 */
#pragma once
// A channel base in memory for the binding block: objects with their
// channels, the attributes 0 and 3 for every channel, the search face on
// request, and switches that make the list calls fail.

#include <QString>
#include <vector>

#include "suite/channelserver.h"

class FakeChannelBase : public IChannelBase, public IChannelLookup {
public:
    struct Channel {
        uint16_t number;
        const char* name;
        uint16_t flags;
    };
    // Whether the base answers the search face.
    bool lookup = true;
    bool failObjects = false;
    bool failChannels = false;
    int objectCalls = 0;

    // The limits are derived from the channel number, so records can be told apart by them:
    // channel 20 gets -20 to 200. Object numbers are not checked for duplicates, and FindChannels
    // stops at the first match, so channels of a second object with the same number would not be
    // found.
    void AddObject(uint16_t number, const char* name, std::vector<Channel> channels) {
        Object o;
        SetRecordText(o.rec.name, QString::fromLatin1(name));
        o.rec.number = number;
        for (const Channel& c : channels) {
            ObjChannelRec rec;
            SetRecordText(rec.name, QString::fromLatin1(c.name));
            rec.channel = c.number;
            rec.flags = c.flags;
            rec.minimum = -float(c.number);
            rec.maximum = float(c.number) * 10;
            o.channels.push_back(rec);
        }
        m_objects.push_back(o);
    }

    // The casts choose the right base part of the object, since with two bases their addresses can
    // differ. No reference is counted here.
    HRESULT QueryInterface(const IID& iid, void** out) override {
        *out = nullptr;
        if (iid == IChannelBase::Iid()) *out = static_cast<IChannelBase*>(this);
        if (iid == IChannelLookup::Iid() && lookup) *out = static_cast<IChannelLookup*>(this);
        return *out ? S_OK : E_NOINTERFACE;
    }
    // The count is fixed and Release deletes nothing: the object lives as long as its creator
    // keeps it.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }

    HRESULT GetState(int32_t* state) override {
        *state = 1;
        return S_OK;
    }
    HRESULT GetObjectRecord(int32_t, ObjectRec*) override { return E_NOTIMPL; }
    HRESULT GetChannelCount(int32_t, int32_t*) override { return E_NOTIMPL; }
    HRESULT GetChannelRecords(int32_t, std::span<ObjChannelRec>) override { return E_NOTIMPL; }
    HRESULT GetObjects(std::vector<ObjectRec>* out) override {
        ++objectCalls;
        out->clear();
        if (failObjects) return CHANNELBASE_E_NOTLOADED;
        for (const Object& o : m_objects) out->push_back(o.rec);
        return S_OK;
    }
    // Every name contains the empty text, so this lists all channels of the object. It works with
    // lookup switched off too, because it does not go through QueryInterface.
    HRESULT GetObjectChannels(const ObjectRec& object, std::vector<ObjChannelRec>* out) override {
        return FindChannels(QString(), object.number, out);
    }
    HRESULT GetAttributes(int32_t, const ObjChannelRec&, std::vector<AttributeRec>* out) override {
        out->clear();
        for (uint32_t code : {0u, 3u}) {
            AttributeRec rec;
            SetRecordText(rec.name, code == 0 ? QStringLiteral("Real") : QStringLiteral("State"));
            rec.code = code;
            out->push_back(rec);
        }
        return S_OK;
    }
    HRESULT GetObjectName(ObjectRec*) override { return E_NOTIMPL; }
    HRESULT GetChannelById(ObjChannelRec*) override { return E_NOTIMPL; }
    HRESULT GetAttributeName(AttributeRec*) override { return E_NOTIMPL; }
    HRESULT Operation8(int32_t, uint16_t, int32_t, int32_t) override { return E_NOTIMPL; }
    HRESULT Operation12(uint16_t, int32_t, int32_t*) override { return E_NOTIMPL; }
    HRESULT Operation13(uint16_t, int32_t*) override { return E_NOTIMPL; }

    // The match is case-sensitive. An object without a matching channel gives S_OK and an empty
    // list, while an unknown number gives CHANNELBASE_E_NOOBJECT. The list is emptied before any
    // failure, so old results do not survive one.
    HRESULT FindChannels(const QString& text, int32_t objectNumber,
                         std::vector<ObjChannelRec>* out) override {
        out->clear();
        if (failChannels) return CHANNELBASE_E_NOTLOADED;
        for (const Object& o : m_objects) {
            if (o.rec.number != objectNumber) continue;
            for (const ObjChannelRec& c : o.channels)
                if (RecordText(c.name).contains(text)) out->push_back(c);
            return S_OK;
        }
        return CHANNELBASE_E_NOOBJECT;
    }

private:
    struct Object {
        ObjectRec rec;
        std::vector<ObjChannelRec> channels;
    };
    std::vector<Object> m_objects;
};
