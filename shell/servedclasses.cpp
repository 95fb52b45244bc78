/*
 * Answers questions about objects, channels and attribute names, and passes on channel values
 * written by clients. CBaseSkv holds no data: for each call it looks at the kind of the selected
 * record and hands the question to the server's channel base or to the browser object in
 * CChannelBrowserSlot. That object is put there by the first CChannelBrowserHold, so with an empty
 * slot library questions end in kServedNothing. CGrChBrowser builds its answers from the record
 * selected in the library tree at the time of the call. CDataLink skips the routing and writes
 * through the host. RegisterServedClasses has to run before the first hold, because the hold
 * creates its object through the registry.
 */
#include "shell/servedclasses.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "items/objectctl.h"
#include "project/screen.h"
#include "shell/attributenames.h"

namespace {

const QString kSomeObject = QStringLiteral("Some object");
const QString kSomeChannel = QStringLiteral("Some channel");
const QString kUnnamed = QStringLiteral("<..>");

ObjectRec SomeObject() {
    ObjectRec object;
    SetRecordText(object.name, kSomeObject);
    object.number = 0;
    return object;
}

// The null test comes first, so callers can pass the selection straight in; with nothing selected
// both this and IsLibraryBlock are false.
bool IsLibraryObject(const CScreen* s) {
    return s && s->Kind() == CScreen::kKindObject;
}
bool IsLibraryBlock(const CScreen* s) {
    return s && s->Kind() == CScreen::kKindBlock;
}

// Turns a table entry into the record handed to callers. The entry's name is a zero-terminated
// byte string, so it is decoded through the code page before it is stored as record text.
AttributeRec Attribute(const AttrNameEntry& entry) {
    AttributeRec rec;
    SetRecordText(rec.name, CodePage().Decode(
                                QByteArrayView(entry.name, qsizetype(std::strlen(entry.name)))));
    rec.code = entry.code;
    return rec;
}

void AppendTable(std::vector<AttributeRec>& out, const AttrNameTable& table) {
    // The loop ends at the smaller of count and the array size: a count of 10 over 8 entries
    // appends 8, and nothing is read past the array.
    for (uint32_t i = 0; i < table.count && i < uint32_t(table.entries.size()); ++i)
        out.push_back(Attribute(table.entries[i]));
}

}  // namespace

// ----- the channel browser slot -----

std::mutex CChannelBrowserSlot::s_mutex;
ComPtr<IGrChBrowser> CChannelBrowserSlot::s_browser;

void CChannelBrowserSlot::Set(ComPtr<IGrChBrowser> browser) {
    // Locals are destroyed in reverse order, so the lock declared after this pointer is given up
    // first. If this was the last reference, the browser's destructor then runs without the mutex
    // and may itself use the slot.
    ComPtr<IGrChBrowser> previous;  // released outside the lock
    std::lock_guard lock(s_mutex);
    previous = std::exchange(s_browser, std::move(browser));
}

// Returns a counted reference copied under the lock, so the caller's object stays alive even if
// the slot is emptied during its call.
ComPtr<IGrChBrowser> CChannelBrowserSlot::Get() {
    std::lock_guard lock(s_mutex);
    return s_browser;
}

// ----- the hold on the channel browser -----

std::mutex CChannelBrowserHold::s_mutex;
int CChannelBrowserHold::s_holds = 0;
// A reference separate from the slot's: if another owner replaces the slot's content, the holds
// still keep their object.
ComPtr<IGrChBrowser> CChannelBrowserHold::s_browser;

CChannelBrowserHold::CChannelBrowserHold(const ClassRegistry& registry) {
    ComPtr<IGrChBrowser> made;
    {
        // Creation happens under the lock, so two holds made at the same time cannot create two
        // objects. The mutex is not recursive, so the browser's factory must not make or drop a
        // hold.
        std::lock_guard lock(s_mutex);
        // Counted before the creation is tried, because the constructor returns normally on
        // failure too and the destructor will then take this count back.
        ++s_holds;
        if (s_browser) return;
        // On failure s_browser stays empty, which is what lets the next hold try again; this hold
        // still counts.
        if (FAILED(registry.CreateInstance(GrChBrowserClsid(), &made)) || !made) return;
        s_browser = made;
    }
    // Done after s_mutex is released, so the slot's mutex is never taken inside this one.
    CChannelBrowserSlot::Set(std::move(made));
}

CChannelBrowserHold::~CChannelBrowserHold() {
    ComPtr<IGrChBrowser> last;  // let go outside the lock
    {
        std::lock_guard lock(s_mutex);
        // Of two holds, the first to go brings the count to 1 and returns here; the second brings
        // it to 0 and goes on to take the object out.
        if (--s_holds > 0) return;
        last = std::exchange(s_browser, nullptr);
    }
    // Only the object of the holds leaves the slot: one put there by
    // another owner stays.
    if (last && CChannelBrowserSlot::Get().Get() == last.Get()) CChannelBrowserSlot::Set(nullptr);
}

// Reads the shared pointer rather than a copy of its own, so a hold whose creation failed gives
// the object as soon as a later hold has made it.
ComPtr<IGrChBrowser> CChannelBrowserHold::Browser() const {
    std::lock_guard lock(s_mutex);
    return s_browser;
}

int CChannelBrowserHold::HoldCount() {
    std::lock_guard lock(s_mutex);
    return s_holds;
}

// ----- GrChBrowser -----

ObjChannelRec CGrChBrowser::BlockChannel(const CScreen& block) {
    // The record starts from its defaults and only one side is filled in: a discrete channel gets
    // the flag and keeps the default limits, an analog one gets limits and keeps the default
    // flags.
    ObjChannelRec rec;
    SetRecordText(rec.name, kSomeChannel);
    const CObjectCtl& root = block.Root();
    rec.channel = root.Channel();
    if (root.IsDiscrete()) {
        rec.flags = kChannelDiscrete;
    } else {
        rec.minimum = 0.0f;
        rec.maximum = 100.0f;
    }
    return rec;
}

HRESULT CGrChBrowser::GetState(int32_t* state) {
    if (!state) return E_POINTER;
    *state = 1;
    return S_OK;
}

HRESULT CGrChBrowser::GetObjects(std::vector<ObjectRec>* out) {
    if (!out) return E_POINTER;
    *out = {SomeObject()};
    return S_OK;
}

HRESULT CGrChBrowser::GetObjectChannels(const QString&, std::vector<ObjChannelRec>* out) {
    if (!out) return E_POINTER;
    out->clear();
    const CScreen* s = m_host.SelectedLibraryScreen();
    // An Object without arguments fails this test, is no block either, and so ends in
    // kServedNothing with an empty list.
    if (IsLibraryObject(s) && !s->Root().Arguments().empty()) {
        *out = s->Root().Arguments();
        return S_OK;
    }
    if (IsLibraryBlock(s)) {
        out->push_back(BlockChannel(*s));
        return S_OK;
    }
    return kServedNothing;
}

HRESULT CGrChBrowser::GetAttributes(int32_t, const ObjChannelRec& channel,
                                    std::vector<AttributeRec>* out) {
    if (!out) return E_POINTER;
    out->clear();
    const CAttrNames& names = AttrNames();
    // Growing the list may run out of memory after some entries were added. The catch empties it,
    // so the caller gets the full list or none, and no exception crosses the interface.
    try {
        AppendTable(*out, names.Table(AttrTable::Common));
        AppendTable(*out, names.Table((channel.flags & kChannelDiscrete) ? AttrTable::Discrete
                                                                         : AttrTable::Analog));
    } catch (const std::bad_alloc&) {
        out->clear();
        return kServedNothing;
    }
    return S_OK;
}

// For a block, the name, number and flags are overwritten whatever number was asked for. For an
// Object, the incoming number is looked up among the arguments and the first match replaces the
// whole record; without a match the record is left as it came.
HRESULT CGrChBrowser::GetChannelById(ObjChannelRec* channel) {
    if (!channel) return kServedNothing;
    const CScreen* s = m_host.SelectedLibraryScreen();
    if (IsLibraryBlock(s)) {
        SetRecordText(channel->name, kUnnamed);
        channel->channel = 0;
        channel->flags = s->Root().IsDiscrete() ? kChannelDiscrete : 0;
        return S_OK;
    }
    if (IsLibraryObject(s))
        for (const ObjChannelRec& arg : s->Root().Arguments())
            if (arg.channel == channel->channel) {
                *channel = arg;
                return S_OK;
            }
    return kServedNothing;
}

HRESULT CGrChBrowser::GetAttributeName(AttributeRec* attribute) {
    if (!attribute) return kServedNothing;
    const CAttrNames& names = AttrNames();
    // The caller gives a code without saying whether the channel is discrete or analog, so the
    // tables are searched in this order and the first entry with the code wins. A code present in
    // both the discrete and the analog table gets the discrete name.
    for (AttrTable t : {AttrTable::Common, AttrTable::Discrete, AttrTable::Analog}) {
        const AttrNameTable& table = names.Table(t);
        for (uint32_t i = 0; i < table.count && i < uint32_t(table.entries.size()); ++i)
            if (table.entries[i].code == attribute->code) {
                // Only the name is copied, over its full field. The temporary record lives until
                // the end of this statement, so its array is still valid during the copy.
                std::memcpy(attribute->name, Attribute(table.entries[i]).name,
                            sizeof attribute->name);
                return S_OK;
            }
    }
    return kServedNothing;
}

HRESULT CGrChBrowser::GetObjectName(ObjectRec* object) {
    if (!object) return E_POINTER;
    SetRecordText(object->name, kUnnamed);
    object->number = 0;
    return S_OK;
}

HRESULT CGrChBrowser::GetObjectRecord(int32_t objectNumber, ObjectRec* out) {
    if (!out) return E_POINTER;
    if (objectNumber == 0) return kServedNothing;
    *out = SomeObject();
    return S_OK;
}

// An Object without arguments stores 0 and gives kServedNothing, while a missing selection gives
// S_OK without writing. Callers through CBaseSkv read 0 in that last case, since it clears the
// count before asking.
HRESULT CGrChBrowser::GetChannelCount(int32_t, int32_t* count) {
    if (!count) return E_POINTER;
    const CScreen* s = m_host.SelectedLibraryScreen();
    if (IsLibraryObject(s)) {
        *count = int32_t(s->Root().Arguments().size());
        return *count == 0 ? kServedNothing : S_OK;
    }
    if (IsLibraryBlock(s)) {
        *count = 1;
        return S_OK;
    }
    return S_OK;  // nothing selected: the count stays as it was
}

HRESULT CGrChBrowser::GetChannelRecords(int32_t, std::span<ObjChannelRec> buffer) {
    const CScreen* s = m_host.SelectedLibraryScreen();
    if (IsLibraryObject(s)) {
        const std::vector<ObjChannelRec>& args = s->Root().Arguments();
        if (buffer.empty() || args.empty()) return kServedNothing;
        // Never more than the Object has: the rest of the buffer is zeroed.
        const size_t n = std::min(buffer.size(), args.size());
        std::copy_n(args.begin(), n, buffer.begin());
        // With a buffer of 5 and 3 arguments, n is 3: records 0 to 2 are copied and 3 and 4 are
        // reset, so no old content passes for a channel.
        std::fill(buffer.begin() + ptrdiff_t(n), buffer.end(), ObjChannelRec{});
        return S_OK;
    }
    if (IsLibraryBlock(s)) {
        if (buffer.empty()) return kServedNothing;
        // Only the first record is written; unlike the Object case, the rest of the buffer keeps
        // what it held.
        buffer[0] = BlockChannel(*s);
        return S_OK;
    }
    return kServedNothing;
}

HRESULT CGrChBrowser::FindChannels(const QString& text, int32_t, std::vector<ObjChannelRec>* out) {
    if (!out) return E_POINTER;
    std::vector<ObjChannelRec> all;
    const HRESULT hr = GetObjectChannels(QString(), &all);
    out->clear();
    // Compared with S_OK rather than tested for failure, because kServedNothing is S_FALSE, which
    // counts as a success code.
    if (hr != S_OK) return hr;
    if (text.isEmpty()) {
        *out = std::move(all);
        return S_OK;
    }
    // The match is on any part of the name and respects case. When no name matches, the result is
    // still S_OK, with an empty list.
    for (const ObjChannelRec& rec : all)
        if (RecordText(rec.name).contains(text, Qt::CaseSensitive)) out->push_back(rec);
    return S_OK;
}

// ----- BaseSkv -----

CBaseSkv::Target CBaseSkv::Route(bool serverOnly) const {
    // Read afresh on each call, so a change of selection takes effect with the next question. With
    // serverOnly, kinds 1 and 2 give None instead of Browser, which leaves node screens (kind 0)
    // as the only ones accepted.
    switch (m_host.SelectedScreenKind()) {
        case 0:
            return Target::Server;
        case 1:
        case 2:
            return serverOnly ? Target::None : Target::Browser;
        default:
            return Target::None;
    }
}

namespace {

// Runs call on the target interface; a missing one gives 1 and leaves
// what zero says in the out-value.
template <class I, class Call>
HRESULT OnTarget(const ComPtr<I>& target, Call&& call) {
    // Callers pass the pointer as a temporary that lives until the call returns, so the target
    // cannot go away while it is working.
    if (!target) return kServedNothing;
    return call(*target);
}

}  // namespace

HRESULT CBaseSkv::GetState(int32_t* state) {
    if (state) *state = 0;
    switch (Route()) {
        case Target::Server:
            return OnTarget(m_host.ServerChannels(),
                            [&](IChannelBase& b) { return b.GetState(state); });
        case Target::Browser:
            return OnTarget(CChannelBrowserSlot::Get(),
                            [&](IGrChBrowser& b) { return b.GetState(state); });
        case Target::None:
            break;
    }
    return kServedNothing;
}

// The record is not cleared beforehand, so when there is no target it keeps the caller's content;
// the return code has to be checked before it is read. GetChannelRecords, GetObjectName,
// GetChannelById and GetAttributeName behave the same way.
HRESULT CBaseSkv::GetObjectRecord(int32_t objectNumber, ObjectRec* out) {
    switch (Route()) {
        case Target::Server:
            return OnTarget(m_host.ServerChannels(),
                            [&](IChannelBase& b) { return b.GetObjectRecord(objectNumber, out); });
        case Target::Browser:
            return OnTarget(CChannelBrowserSlot::Get(),
                            [&](IGrChBrowser& b) { return b.GetObjectRecord(objectNumber, out); });
        case Target::None:
            break;
    }
    return kServedNothing;
}

HRESULT CBaseSkv::GetChannelCount(int32_t objectNumber, int32_t* count) {
    // Cleared before routing, so a caller that ignores the return code reads 0 when no target
    // answers.
    if (count) *count = 0;
    switch (Route()) {
        case Target::Server:
            return OnTarget(m_host.ServerChannels(), [&](IChannelBase& b) {
                return b.GetChannelCount(objectNumber, count);
            });
        case Target::Browser:
            return OnTarget(CChannelBrowserSlot::Get(), [&](IGrChBrowser& b) {
                return b.GetChannelCount(objectNumber, count);
            });
        case Target::None:
            break;
    }
    return kServedNothing;
}

HRESULT CBaseSkv::GetChannelRecords(int32_t objectNumber, std::span<ObjChannelRec> buffer) {
    switch (Route()) {
        case Target::Server:
            return OnTarget(m_host.ServerChannels(), [&](IChannelBase& b) {
                return b.GetChannelRecords(objectNumber, buffer);
            });
        case Target::Browser:
            return OnTarget(CChannelBrowserSlot::Get(), [&](IGrChBrowser& b) {
                return b.GetChannelRecords(objectNumber, buffer);
            });
        case Target::None:
            break;
    }
    return kServedNothing;
}

HRESULT CBaseSkv::GetObjects(std::vector<ObjectRec>* out) {
    if (out) out->clear();
    switch (Route()) {
        case Target::Server:
            return OnTarget(m_host.ServerChannels(),
                            [&](IChannelBase& b) { return b.GetObjects(out); });
        case Target::Browser:
            return OnTarget(CChannelBrowserSlot::Get(),
                            [&](IGrChBrowser& b) { return b.GetObjects(out); });
        case Target::None:
            break;
    }
    return kServedNothing;
}

HRESULT CBaseSkv::GetObjectChannels(const ObjectRec& object, std::vector<ObjChannelRec>* out) {
    if (out) out->clear();
    switch (Route()) {
        case Target::Server:
            return OnTarget(m_host.ServerChannels(),
                            [&](IChannelBase& b) { return b.GetObjectChannels(object, out); });
        case Target::Browser:
            return OnTarget(CChannelBrowserSlot::Get(), [&](IGrChBrowser& b) {
                // The two targets take different arguments: the server gets the whole record, the
                // browser only its name as text.
                return b.GetObjectChannels(RecordText(object.name), out);
            });
        case Target::None:
            break;
    }
    return kServedNothing;
}

HRESULT CBaseSkv::GetAttributes(int32_t reserved, const ObjChannelRec& channel,
                                std::vector<AttributeRec>* out) {
    if (out) out->clear();
    switch (Route()) {
        case Target::Server:
            return OnTarget(m_host.ServerChannels(), [&](IChannelBase& b) {
                return b.GetAttributes(reserved, channel, out);
            });
        case Target::Browser:
            return OnTarget(CChannelBrowserSlot::Get(), [&](IGrChBrowser& b) {
                return b.GetAttributes(reserved, channel, out);
            });
        case Target::None:
            break;
    }
    return kServedNothing;
}

HRESULT CBaseSkv::GetObjectName(ObjectRec* object) {
    switch (Route()) {
        case Target::Server:
            return OnTarget(m_host.ServerChannels(),
                            [&](IChannelBase& b) { return b.GetObjectName(object); });
        case Target::Browser:
            return OnTarget(CChannelBrowserSlot::Get(),
                            [&](IGrChBrowser& b) { return b.GetObjectName(object); });
        case Target::None:
            break;
    }
    return kServedNothing;
}

HRESULT CBaseSkv::GetChannelById(ObjChannelRec* channel) {
    // The node's XML export names the server's channels whatever is selected.
    const Target target = m_host.IsWritingNodeXml() ? Target::Server : Route();
    switch (target) {
        case Target::Server:
            return OnTarget(m_host.ServerChannels(),
                            [&](IChannelBase& b) { return b.GetChannelById(channel); });
        case Target::Browser:
            return OnTarget(CChannelBrowserSlot::Get(),
                            [&](IGrChBrowser& b) { return b.GetChannelById(channel); });
        case Target::None:
            break;
    }
    return kServedNothing;
}

HRESULT CBaseSkv::GetAttributeName(AttributeRec* attribute) {
    switch (Route()) {
        case Target::Server:
            return OnTarget(m_host.ServerChannels(),
                            [&](IChannelBase& b) { return b.GetAttributeName(attribute); });
        case Target::Browser:
            return OnTarget(CChannelBrowserSlot::Get(),
                            [&](IGrChBrowser& b) { return b.GetAttributeName(attribute); });
        case Target::None:
            break;
    }
    return kServedNothing;
}

// Operation 8 goes to the server whatever is selected; 12 and 13 only for a
// node screen.
HRESULT CBaseSkv::Operation8(int32_t a, uint16_t b, int32_t c, int32_t d) {
    // Used only to refuse a kind outside 0 to 2. For kinds 1 and 2 Route names the browser, yet
    // the call below still goes to the server.
    if (Route() == Target::None) return kServedNothing;
    return OnTarget(m_host.ServerChannels(),
                    [&](IChannelBase& base) { return base.Operation8(a, b, c, d); });
}

HRESULT CBaseSkv::Operation12(uint16_t a, int32_t b, int32_t* out) {
    if (out) *out = 0;
    if (Route(true) != Target::Server) return kServedNothing;
    return OnTarget(m_host.ServerChannels(),
                    [&](IChannelBase& base) { return base.Operation12(a, b, out); });
}

HRESULT CBaseSkv::Operation13(uint16_t a, int32_t* out) {
    if (out) *out = 0;
    if (Route(true) != Target::Server) return kServedNothing;
    return OnTarget(m_host.ServerChannels(),
                    [&](IChannelBase& base) { return base.Operation13(a, out); });
}

HRESULT CBaseSkv::FindChannels(const QString& text, int32_t objectNumber,
                               std::vector<ObjChannelRec>* out) {
    if (out) out->clear();
    // Searching belongs to a separate interface, so the target is first asked for it. The pointer
    // stays empty when there is no target or the interface was not obtained, and OnTarget turns
    // that into kServedNothing.
    ComPtr<IChannelLookup> lookup;
    switch (Route()) {
        case Target::Server:
            if (ComPtr<IChannelBase> base = m_host.ServerChannels())
                lookup = base.As<IChannelLookup>();
            break;
        case Target::Browser:
            // Asked for each call and let go after it.
            if (ComPtr<IGrChBrowser> browser = CChannelBrowserSlot::Get())
                lookup = browser.As<IChannelLookup>();
            break;
        case Target::None:
            break;
    }
    return OnTarget(lookup,
                    [&](IChannelLookup& l) { return l.FindChannels(text, objectNumber, out); });
}

// ----- DataLink -----

HRESULT CDataLink::ForwardChannelValues(uint32_t count, const DataLinkValueRec* records) {
    // Tested before the pointer and the limit: a count of 0 or a call outside emulation gives
    // kServedNothing even with null records.
    if (count == 0 || !m_host.HasServer() || !m_host.IsEmulating()) return kServedNothing;
    if (!records) return E_POINTER;
    // Refused as a whole before anything is written: 4096 records pass, 4097 give E_INVALIDARG.
    if (count > kMaxValues) return E_INVALIDARG;
    for (uint32_t i = 0; i < count; ++i) {
        const DataLinkValueRec& r = records[i];
        const HRESULT hr = m_host.WriteChannelValue(r.channel, r.attribute, r.value);
        // Stops at the first write that fails and returns its code. Earlier writes stay: if the
        // third of five fails, the first two have been made and the last two are not tried.
        if (!ServerSucceeded(hr)) return hr;
    }
    return S_OK;
}

HRESULT CDataLink::FindConnectionPoint(const IID&, IConnectionPoint** out) {
    // The out-pointer is cleared even though the call fails, so a caller never releases a stale
    // pointer.
    if (out) *out = nullptr;
    return CONNECT_E_NOCONNECTION;
}

// ----- registration -----

namespace {

std::mutex g_singletonMutex;
// The shared BaseSkv, guarded by the mutex above. It is made at the first request, not at
// registration, and keeps the host it was made with until UnregisterServedClasses lets it go.
ComPtr<CBaseSkv> g_baseSkv;

}  // namespace

bool RegisterServedClasses(ClassRegistry& registry, std::shared_ptr<IServedHost> host) {
    const std::shared_ptr<IServedHost> h = std::move(host);
    // Each request makes a new object. QueryInterface takes the caller's reference, and the
    // temporary one goes at the end of the statement, so an object asked for an interface it lacks
    // is destroyed at once.
    bool ok = registry.Register(DataLinkClsid(), [h](const IID& iid, void** out) {
        return MakeCom<CDataLink>(h)->QueryInterface(iid, out);
    });
    // The earlier result stands to the right of the && here and below, so every class is
    // registered even after one has failed; ok is true only if all four succeeded.
    ok = registry.Register(GrChBrowserClsid(), [h](const IID& iid, void** out) {
        return MakeCom<CGrChBrowser>(h)->QueryInterface(iid, out);
    }) && ok;
    ok = registry.Register(BaseSkvClsid(), [h](const IID& iid, void** out) {
        ComPtr<CBaseSkv> object;
        {
            std::lock_guard lock(g_singletonMutex);
            if (!g_baseSkv) g_baseSkv = MakeCom<CBaseSkv>(h);
            // A reference of its own, so that QueryInterface can run outside the lock and the
            // object survives if the shared one is let go meanwhile.
            object = g_baseSkv;
        }
        return object->QueryInterface(iid, out);
    }) && ok;
    ok = registry.Register(OcxBindsClsid(), ClassRegistry::FactoryOf<COcxBinds>()) && ok;
    return ok;
}

void UnregisterServedClasses(ClassRegistry& registry) {
    // The factories go first: a request through the registry after the shared object was dropped
    // would otherwise make it again.
    for (const CLSID* id :
         {&DataLinkClsid(), &GrChBrowserClsid(), &BaseSkvClsid(), &OcxBindsClsid()})
        registry.Unregister(*id);
    // Declared before the lock so that it is destroyed after the unlock, and the object's
    // destructor does not run under the mutex. Clients that still hold BaseSkv keep it alive
    // through their own references.
    ComPtr<CBaseSkv> released;
    std::lock_guard lock(g_singletonMutex);
    released = std::exchange(g_baseSkv, nullptr);
}
