#pragma once
// What the value forms' tests share: a channel base that also answers the
// texts, records and object channel lists of channels, a context that
// names the channel table entry being delivered and keeps its own clock,
// and a recording DC mapped as a screen view maps (y up).

#include <bit>
#include <map>
#include <utility>
#include <vector>

#include "items/itempainter.h"
#include "platform/gdi/recordingdc.h"
#include "platform/io/binaryreader.h"
#include "platform/io/binarywriter.h"
#include "tests/items/fakeitemcontext.h"

class ValueChannels : public FakeChannels {
public:
    std::map<uint16_t, ObjChannelRec> records;
    std::map<uint16_t, QString> units;
    std::map<std::pair<uint16_t, uint8_t>, QString> codings;
    std::map<std::pair<uint16_t, uint8_t>, QString> texts;
    std::map<uint16_t, std::vector<ObjChannelRec>> objects;

    HRESULT GetChannelInfo(uint16_t channel, ObjChannelRec& out) override {
        const auto it = records.find(channel);
        if (it == records.end()) return kChannelNotFound;
        out = it->second;
        return S_OK;
    }
    HRESULT GetChannelUnits(uint16_t channel, QString& out) override {
        const auto it = units.find(channel);
        if (it == units.end()) return E_FAIL;
        out = it->second;
        return S_OK;
    }
    HRESULT GetAttributeCoding(uint16_t channel, uint8_t attribute, QString& out) override {
        const auto it = codings.find({channel, attribute});
        if (it == codings.end()) return E_FAIL;
        out = it->second;
        return S_OK;
    }
    HRESULT ReadValueText(uint16_t channel, uint8_t attribute, QString& out) override {
        const auto it = texts.find({channel, attribute});
        if (it == texts.end()) return E_FAIL;
        out = it->second;
        return S_OK;
    }
    HRESULT GetObjectChannels(uint16_t object, std::vector<ObjChannelRec>& out) override {
        const auto it = objects.find(object);
        if (it == objects.end()) return E_FAIL;
        out = it->second;
        return S_OK;
    }

    // A channel with a record (and a name) as well as values.
    void AddChannel(uint16_t channel, const QString& name, uint16_t flags = 0, float minimum = 0,
                    float maximum = 0) {
        ObjChannelRec record;
        SetRecordText(record.name, name);
        record.channel = channel;
        record.flags = flags;
        record.minimum = minimum;
        record.maximum = maximum;
        records[channel] = record;
        this->channels[channel].valueFlags = flags;
    }
};

class ValueContext : public FakeItemContext {
public:
    ValueChannels values;
    ChannelSlot slot;
    bool delivering = false;
    int64_t now = 1'000'000'000;

    IChannelAccess* Channels() override { return connected ? &values : nullptr; }
    const ChannelSlot* DeliveredSlot() const override { return delivering ? &slot : nullptr; }
    int64_t CurrentTime() const override { return now; }

    // Gives a form one value as the channel table gives it: the entry of
    // (channel, attribute) is the one being delivered.
    template <class Form>
    void Deliver(Form& form, uint16_t channel, uint8_t attribute, uint32_t raw,
                 uint16_t status = 0) {
        slot.channel = channel;
        slot.attribute = attribute;
        slot.value = raw;
        delivering = true;
        form.SetValue(raw, status);
        delivering = false;
    }
};

inline uint32_t FloatBits(float v) {
    return std::bit_cast<uint32_t>(v);
}

// A recording DC as a screen view maps it: y up, 1:1.
inline void MapYUp(CDC& dc, int height) {
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1, 1);
    dc.SetViewportOrg(0, height - 1);
    dc.SetViewportExt(1, -1);
}

inline RecordFormat FormatOf(FileEncoding encoding, uint16_t version = kCurrentFileVersion) {
    RecordFormat f;
    f.encoding = encoding;
    f.version = version;
    return f;
}

// A form's whole record, kind code first.
inline QByteArray RecordOf(const CSkvItem& form, const RecordFormat& format) {
    BinaryWriter w(format);
    form.Save(w, form.GetKind());
    return w.Data();
}

// Reads a record (kind code first) into a form of the given class.
template <class Form>
void ReadRecord(Form& form, const QByteArray& bytes, const RecordFormat& format) {
    BinaryReader r(bytes, QStringLiteral("test.dbg"), format);
    r.U16();
    form.Load(r);
}

// The calls of one operation.
inline std::vector<DrawCall> CallsOf(const RecordingDC& dc, const char* op) {
    std::vector<DrawCall> out;
    for (const DrawCall& c : dc.Calls())
        if (c.op == QLatin1String(op)) out.push_back(c);
    return out;
}
