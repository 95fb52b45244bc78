// An object's arguments against channel lists that come from the channel
// base: binding the object to another source, re-mapping it through any
// position table, and rebuilding it from a library pattern. The counts and
// records the server answers with are taken from the input, as a server on
// another host could send them.
//
// Input: u8 kind, u16 old source, u16 new source, i32 forced count (0: the
// real list length), then four lists (instance arguments, old source's
// channels, new source's channels, pattern arguments), each a u8 length
// followed by that many 44-byte records; the rest is a position table of u16.

#include <algorithm>
#include <cstring>
#include <map>

#include "items/objectargs.h"
#include "items/objectctl.h"
#include "tests/fuzz/fuzzcommon.h"
#include "tests/items/fakeitemcontext.h"

namespace {

class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    template <typename T>
    T Take() {
        T v{};
        if (m_pos + sizeof(T) <= m_size) std::memcpy(&v, m_data + m_pos, sizeof(T));
        m_pos = std::min(m_size, m_pos + sizeof(T));
        return v;
    }
    std::vector<ObjChannelRec> Records() {
        std::vector<ObjChannelRec> out(Take<uint8_t>());
        for (ObjChannelRec& r : out) r = Take<ObjChannelRec>();
        return out;
    }
    std::vector<uint16_t> Rest() {
        std::vector<uint16_t> out;
        while (m_pos < m_size) out.push_back(Take<uint16_t>());
        return out;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

class SourceChannels : public IObjectChannels {
public:
    std::map<uint16_t, std::vector<ObjChannelRec>> sources;
    int32_t forcedCount = 0;
    HRESULT GetChannelCount(uint16_t source, int32_t& count) override {
        count = forcedCount ? forcedCount : int32_t(sources[source].size());
        return S_OK;
    }
    HRESULT GetChannelRecords(uint16_t source, std::span<ObjChannelRec> buffer) override {
        const auto& list = sources[source];
        for (size_t i = 0; i < buffer.size(); ++i)
            buffer[i] = i < list.size() ? list[i] : ObjChannelRec{};
        return S_OK;
    }
};

class Library : public IObjectLibrary {
public:
    CObjectCtl* pattern = nullptr;
    CObjectCtl* FindLibraryObjectRoot(const CObjectCtl&) override { return pattern; }
    void OnObjectUpdated(CObjectCtl&) override {}
};

class Context : public FakeItemContext {
public:
    SourceChannels objectChannels;
    Library library;
    IObjectChannels* ObjectChannels() override { return &objectChannels; }
    IObjectLibrary* ObjectLibrary() override { return &library; }
};

// One channel-bound child per argument, bound to its channel.
void AddForms(CObjectCtl& object, uint16_t source) {
    int x = 0;
    for (const ObjChannelRec& a : object.Arguments()) {
        auto form = std::make_unique<CCtl>(&object.Context());
        form->SetBinding({source, a.channel, 1, 0}, false);
        form->SetItemRect(CRect(x, 0, x + 10, 10));
        x += 10;
        object.AddChild(std::move(form), false);
    }
}

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::Init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    Context ctx;
    const uint8_t kind = in.Take<uint8_t>() % 3;
    const uint16_t oldSource = in.Take<uint16_t>();
    const uint16_t newSource = in.Take<uint16_t>();
    // Large counts stay within what one run can allocate.
    ctx.objectChannels.forcedCount = in.Take<int32_t>() % 100000;
    std::vector<ObjChannelRec> arguments = in.Records();
    ctx.objectChannels.sources[oldSource] = in.Records();
    ctx.objectChannels.sources[newSource] = in.Records();
    std::vector<ObjChannelRec> patternArguments = in.Records();
    const std::vector<uint16_t> table = in.Rest();

    CObjectCtl object(&ctx);
    object.SetObjectKind(kind);
    object.SetSourceId(oldSource);
    object.SetArguments(arguments);
    AddForms(object, oldSource);
    const size_t count = object.Arguments().size();

    object.SetBinding({newSource, 0, 0, 0}, false);
    Check(object.Arguments().size() == count);
    object.RemapArguments(newSource, table, ctx.objectChannels.sources[newSource]);
    Check(object.Arguments().size() == count);

    CObjectCtl pattern(&ctx);
    pattern.SetObjectKind(CObjectCtl::kScreenRoot);
    pattern.SetArguments(patternArguments);
    AddForms(pattern, 0);
    ctx.library.pattern = &pattern;
    const int answer = object.UpdateFromLibrary();
    if (answer == CObjectCtl::kUpdateDone) {
        Check(object.Arguments().size() == patternArguments.size());
        Check(object.DynamicChildren().size() == pattern.DynamicChildren().size());
    }
    return 0;
}
