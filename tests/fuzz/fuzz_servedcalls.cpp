// Calls of other programs on the served classes, as their bus objects take
// them: the bytes are a sequence of operations with their arguments (names,
// counts, channel numbers, value records), over a library Object whose
// arguments the input builds. Every answer keeps to the record limits.

#include <QByteArray>
#include <memory>

#include "items/objectctl.h"
#include "project/screen.h"
#include "shell/dbusadaptors.h"
#include "shell/servedclasses.h"
#include "tests/fuzz/fuzzcommon.h"

namespace {

class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool AtEnd() const { return m_at >= m_size; }
    uint8_t U8() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint16_t U16() { return uint16_t(U8() | (U8() << 8)); }
    uint32_t U32() { return uint32_t(U16()) | (uint32_t(U16()) << 16); }
    // A length byte, then that many UTF-16 code units (any, unpaired
    // surrogates included).
    QString Text() {
        const int n = U8() % 48;
        QString text;
        for (int i = 0; i < n; ++i) text.append(QChar(U16()));
        return text;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

void Check(const QList<BusChannel>& channels) {
    if (channels.size() > servedbus::kMaxRecords) __builtin_trap();
    for (const BusChannel& c : channels)
        if (c.name.size() > 13) __builtin_trap();
}
void Check(const QList<BusAttribute>& attributes) {
    if (attributes.size() > servedbus::kMaxRecords) __builtin_trap();
    for (const BusAttribute& a : attributes)
        if (a.name.size() > 19) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::Init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes in(data, size);
    CScreen object;
    object.SetKind(CScreen::kKindObject);
    CScreen block;
    block.SetKind(CScreen::kKindBlock);
    const CScreen* selected = nullptr;
    int kind = 0;
    bool emulating = false;
    std::vector<ObjChannelRec> arguments;

    auto host = std::make_shared<CServedHostFunctions>();
    host->selectedScreenKind = [&] { return kind; };
    host->selectedLibraryScreen = [&] { return selected; };
    host->emulating = [&] { return emulating; };
    host->hasServer = [] { return true; };
    host->writeChannelValue = [](uint16_t channel, uint8_t, uint32_t) {
        return channel % 7 == 0 ? E_FAIL : S_OK;
    };
    ClassRegistry registry;
    RegisterServedClasses(registry, host);
    ComPtr<IChannelBase> base;
    ComPtr<IGrChBrowser> browser;
    ComPtr<IDataLink> link;
    registry.CreateInstance(BaseSkvClsid(), &base);
    registry.CreateInstance(GrChBrowserClsid(), &browser);
    registry.CreateInstance(DataLinkClsid(), &link);
    CChannelBrowserSlot::Set(browser);
    CBaseSkvBusObject baseBus(base);
    CGrChBrowserBusObject browserBus(browser);
    CDataLinkBusObject linkBus(link);

    for (int step = 0; step < 64 && !in.AtEnd(); ++step) {
        QList<BusChannel> channels;
        QList<BusAttribute> attributes;
        switch (in.U8() % 11) {
            case 0:
                kind = in.U8() % 4;
                break;
            case 1: {
                const int which = in.U8() % 3;
                selected = which == 0 ? nullptr : which == 1 ? &object : &block;
                block.Root().SetDiscrete(in.U8() & 1);
                break;
            }
            case 2: {
                ObjChannelRec rec = FromBus(BusChannel{in.Text(), in.U16(), in.U8(), 0.0, 0.0});
                arguments.push_back(rec);
                object.Root().SetArguments(arguments);
                break;
            }
            case 3:
                baseBus.GetChannelRecords(int8_t(in.U8()), int32_t(in.U32()), channels);
                break;
            case 4:
                baseBus.FindChannels(in.Text(), int8_t(in.U8()), channels);
                break;
            case 5:
                browserBus.GetChannelRecords(0, int32_t(in.U32()), channels);
                break;
            case 6: {
                BusChannel found;
                browserBus.GetChannelById(BusChannel{in.Text(), in.U16(), in.U8(), 0.0, 0.0},
                                          found);
                channels.push_back(found);
                break;
            }
            case 7:
                browserBus.GetAttributes(0, BusChannel{QString(), 0, in.U8(), 0.0, 0.0},
                                         attributes);
                break;
            case 8: {
                BusAttribute named;
                baseBus.GetAttributeName(BusAttribute{in.Text(), in.U32()}, named);
                attributes.push_back(named);
                break;
            }
            case 9: {
                emulating = in.U8() & 1;
                QList<BusValue> values;
                const int n = in.U8() % 16;
                for (int i = 0; i < n; ++i) values.push_back({in.U32(), in.U16(), in.U8()});
                linkBus.ForwardChannelValues(values);
                break;
            }
            case 10:
                baseBus.GetObjectChannels(BusObject{in.Text(), in.U16()}, channels);
                break;
        }
        Check(channels);
        Check(attributes);
    }
    CChannelBrowserSlot::Set(nullptr);
    UnregisterServedClasses(registry);
    return 0;
}
