#include "shell/svcommandhost.h"

#include <ctime>

#include "items/ctl.h"
#include "items/objectctl.h"
#include "platform/ui/stringtable.h"
#include "project/screen.h"
#include "project/svdoc.h"
#include "shell/applink.h"
#include "shell/serverchannelaccess.h"
#include "shell/svframe.h"
#include "suite/channelrecords.h"

namespace {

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
    return uint32_t(std::time(nullptr));
}

std::optional<uint8_t> CSvCommandHost::ScreenAccess(int32_t number) {
    if (!m_s.doc) return std::nullopt;
    for (const CScreen* screen : m_s.doc->NodeScreens())
        if (int64_t(screen->Number()) == number) return screen->Access();
    return std::nullopt;
}

bool CSvCommandHost::HasScreenRight(uint8_t access) {
    return !m_s.link || m_s.link->Link().HasScreenRight(access);
}

void CSvCommandHost::OpenScreen(int32_t number) {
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
    if (!ServerSucceeded(base->GetChannelById(&rec))) return {};
    return RecordText(rec.name);
}

HRESULT CSvCommandHost::WriteChannelComment(int32_t, uint32_t, const QString&) {
    return E_NOINTERFACE;
}

HRESULT CSvCommandHost::AcknowledgeUserMessage(int32_t, uint32_t, int32_t) {
    return E_NOINTERFACE;
}

HRESULT CSvCommandHost::GetAttributeText(uint16_t channel, uint8_t attribute, QString& text) {
    CServerChannelAccess* access = m_s.link ? m_s.link->Link().Access() : nullptr;
    return access ? access->ReadValueText(channel, attribute, text) : E_NOINTERFACE;
}

void CSvCommandHost::RequestChannelTableRefresh() {
    if (m_s.link) m_s.link->Emulation().Table().RequestRebuild();
}

IObjectBuffer* CSvCommandHost::ObjectBuffer(CCtl&) {
    return nullptr;
}

CCtl* CSvCommandHost::FindForm(const CSkvItem& within, int32_t id) {
    if (!m_s.doc) return nullptr;
    for (const CScreen* screen : m_s.doc->NodeScreens())
        if (Contains(screen->Root(), within)) return FindById(screen->Root(), id);
    return nullptr;
}

std::vector<CCtl*> CSvCommandHost::DynamicChildren(const CSkvItem& object) {
    std::vector<CCtl*> out;
    if (const auto* o = dynamic_cast<const CObjectCtl*>(&object))
        for (const auto& child : o->DynamicChildren())
            if (auto* ctl = dynamic_cast<CCtl*>(child.get())) out.push_back(ctl);
    return out;
}
