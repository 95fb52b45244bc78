/*
 * Answers what the forms' commands ask of the running editor by passing each question to a service
 * handed in at construction. A service may be null, and its methods then give an empty text,
 * nullopt, null or an error code, except that screen rights are granted and the time comes from
 * the system clock. Writes to the server need both its interface and a logged-in session, checked
 * in that order. Forms are found by walking the object trees of the node's screens, and the value
 * buffer is one shared member aimed at an Object on request.
 */
#include "shell/svcommandhost.h"

#include <algorithm>
#include <ctime>

#include "items/ctl.h"
#include "items/objectctl.h"
#include "platform/com/comptr.h"
#include "platform/core/textcut.h"
#include "platform/ui/stringtable.h"
#include "project/screen.h"
#include "project/svdoc.h"
#include "shell/applink.h"
#include "shell/appstate.h"
#include "shell/serverchannelaccess.h"
#include "shell/svframe.h"
#include "suite/channelrecords.h"

namespace {

// Compares addresses depth first through both child lists. The object itself counts as contained,
// so a screen's root is found in its own screen.
bool Contains(const CObjectCtl& object, const CSkvItem& form) {
    if (&object == &form) return true;
    for (const auto* list : {&object.StaticChildren(), &object.DynamicChildren()})
        for (const auto& child : *list) {
            if (child.get() == &form) return true;
            if (const auto* inner = dynamic_cast<const CObjectCtl*>(child.get()))
                if (Contains(*inner, form)) return true;
        }
    return false;
}

// Searches in pre-order through the dynamic children alone, so of two forms with the same
// identifier the first one met wins. The starting object is not tested itself.
CCtl* FindById(const CObjectCtl& object, int32_t id) {
    for (const auto& child : object.DynamicChildren()) {
        auto* ctl = dynamic_cast<CCtl*>(child.get());
        if (!ctl) continue;
        if (ctl->ItemId() == id) return ctl;
        if (const auto* inner = dynamic_cast<const CObjectCtl*>(ctl))
            if (CCtl* found = FindById(*inner, id)) return found;
    }
    return nullptr;
}

}  // namespace

QString CSvCommandHost::LoadString(uint32_t id) {
    return m_s.strings ? m_s.strings->Text(id) : QString();
}

uint32_t CSvCommandHost::CurrentTime() {
    return uint32_t(m_s.state ? m_s.state->WallSeconds() : int64_t(std::time(nullptr)));
}

std::optional<uint8_t> CSvCommandHost::ScreenAccess(int32_t number) {
    if (!m_s.doc) return std::nullopt;
    // Both numbers are compared as 64-bit values, so a negative argument cannot wrap round into a
    // large screen number.
    for (const CScreen* screen : m_s.doc->NodeScreens())
        if (int64_t(screen->Number()) == number) return screen->Access();
    return std::nullopt;
}

bool CSvCommandHost::HasScreenRight(uint8_t access) {
    return !m_s.link || m_s.link->Link().HasScreenRight(access);
}

void CSvCommandHost::OpenScreen(int32_t number) {
    // Refused before the cast, which would turn -1 into 4294967295.
    if (number < 0) return;
    if (CSvFrame* frame = m_s.frame ? m_s.frame() : nullptr) frame->JumpToScreen(uint32_t(number));
}

std::optional<uint32_t> CSvCommandHost::AskValue(const QString& title, bool integerMode) {
    return m_s.askValue ? m_s.askValue(title, integerMode) : std::nullopt;
}

std::optional<QString> CSvCommandHost::AskComment(WindowId parent) {
    return m_s.askComment ? m_s.askComment(parent) : std::nullopt;
}

QString CSvCommandHost::ChannelName(uint16_t channel) {
    IChannelBase* base = m_s.link ? m_s.link->Link().Base() : nullptr;
    if (!base) return {};
    ObjChannelRec rec;
    rec.channel = channel;
    // A failed lookup gives the same empty name as having no server.
    if (!ServerSucceeded(base->GetChannelById(&rec))) return {};
    return RecordText(rec.name);
}

std::optional<int32_t> CSvCommandHost::Session() const {
    CServerChannelAccess* access = m_s.link ? m_s.link->Link().Access() : nullptr;
    if (!access) return std::nullopt;
    const int32_t session = access->Session();
    if (session == CServerChannelAccess::kNoSession) return std::nullopt;
    return session;
}

// The client number the commands pass is not used: the server knows the
// operator by the session logged in, as with value writes.
HRESULT CSvCommandHost::WriteChannelComment(int32_t, uint32_t time, const QString& text) {
    IChannelValue* values = m_s.link ? m_s.link->Link().Values() : nullptr;
    if (!values) return E_NOINTERFACE;
    const std::optional<int32_t> session = Session();
    if (!session) return CHANNELBASE_E_NOSESSION;
    return values->WriteChannelComment(*session, int64_t(time), LeftWhole(text, kMaxCommentLength));
}

HRESULT CSvCommandHost::AcknowledgeUserMessage(int32_t, uint32_t time, int32_t number) {
    IChannelValue* values = m_s.link ? m_s.link->Link().Values() : nullptr;
    ComPtr<IUserMessages> messages =
        values ? ComPtr<IChannelValue>(values).As<IUserMessages>() : ComPtr<IUserMessages>();
    // The server's value object may lack the message interface; that is reported before the number
    // and the session are looked at.
    if (!messages) return E_NOINTERFACE;
    if (number < 0) return E_INVALIDARG;
    const std::optional<int32_t> session = Session();
    if (!session) return CHANNELBASE_E_NOSESSION;
    return messages->AcknowledgeUserMessage(*session, int64_t(time), number);
}

HRESULT CSvCommandHost::GetAttributeText(uint16_t channel, uint8_t attribute, QString& text) {
    CServerChannelAccess* access = m_s.link ? m_s.link->Link().Access() : nullptr;
    return access ? access->ReadValueText(channel, attribute, text) : E_NOINTERFACE;
}

void CSvCommandHost::RequestChannelTableRefresh() {
    if (m_s.link) m_s.link->Emulation().Table().RequestRebuild();
}

IObjectBuffer* CSvCommandHost::ObjectBuffer(CCtl& form) {
    // Only a "Use Buffer" form of the Object that linked it has a buffer.
    auto* object = dynamic_cast<CObjectCtl*>(form.BufferOwner());
    if (!object || !form.UsesBuffer() || object->ObjectKind() != CObjectCtl::kBlock) return nullptr;
    const auto& children = object->DynamicChildren();
    // The form must be a direct child of the Object; one nested deeper gets no buffer here.
    if (std::none_of(children.begin(), children.end(),
                     [&form](const auto& child) { return child.get() == &form; }))
        return nullptr;
    // The next successful call aims this same buffer at another Object, so a pointer obtained
    // earlier then reads and writes the new one.
    m_buffer.object = object;
    return &m_buffer;
}

uint32_t CSvCommandHost::Buffer::Value() const {
    return object->BlockValue();
}

void CSvCommandHost::Buffer::SetValue(uint32_t raw) {
    object->SetBlockValue(raw);
}

void CSvCommandHost::Buffer::SetChanged(bool changed) {
    object->SetValueChanged(changed);
}

void CSvCommandHost::Buffer::Deliver() {
    // Sends the buffered value through the Object's normal value path, with the flags it has now.
    object->SetValue(object->BlockValue(), object->ValueFlags());
}

void CSvCommandHost::Buffer::Reload() {
    // A failed read leaves 0, as does an Object without a bound child.
    object->SetBlockValue(0);
    object->ReadArgumentValue();
}

// The search starts at the root of the screen that holds the given form, not at the form, so
// siblings and parents are reachable while equal identifiers on other screens are not.
CCtl* CSvCommandHost::FindForm(const CSkvItem& within, int32_t id) {
    if (!m_s.doc) return nullptr;
    for (const CScreen* screen : m_s.doc->NodeScreens())
        if (Contains(screen->Root(), within)) return FindById(screen->Root(), id);
    return nullptr;
}

// One level only, in child order; an item that is no Object gives an empty list.
std::vector<CCtl*> CSvCommandHost::DynamicChildren(const CSkvItem& object) {
    std::vector<CCtl*> out;
    if (const auto* o = dynamic_cast<const CObjectCtl*>(&object))
        for (const auto& child : o->DynamicChildren())
            if (auto* ctl = dynamic_cast<CCtl*>(child.get())) out.push_back(ctl);
    return out;
}
