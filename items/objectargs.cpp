// The arguments of an object: binding it to another source, re-mapping its
// children through its argument table, and rebuilding a placed object from
// its library pattern.

#include "items/objectargs.h"

#include <algorithm>

#include "items/itemcontext.h"
#include "items/localwindows.h"
#include "items/objectctl.h"
#include "platform/core/saturate.h"

std::optional<std::vector<ObjChannelRec>> ReadSourceChannels(IObjectChannels& channels,
                                                             uint16_t sourceId) {
    int32_t count = 0;
    const HRESULT counted = channels.GetChannelCount(sourceId, count);
    // A source the base does not hold (an Object not bound yet) has none.
    if (counted == CHANNELBASE_E_NOOBJECT) return std::vector<ObjChannelRec>{};
    if (!ServerSucceeded(counted) || count < 0) return std::nullopt;
    std::vector<ObjChannelRec> list(size_t(std::min(count, kMaxSourceChannels)));
    if (list.empty()) return list;
    const HRESULT hr = channels.GetChannelRecords(sourceId, list);
    if (!ServerSucceeded(hr) || hr < 0) return std::nullopt;
    return list;
}

std::optional<uint16_t> FindChannelPosition(std::span<const ObjChannelRec> list, uint16_t channel) {
    const size_t n = std::min(list.size(), size_t(kMaxSourceChannels));
    for (size_t i = 0; i < n; ++i)
        if (list[i].channel == channel) return uint16_t(i);
    return std::nullopt;
}

bool SameChannelName(const ObjChannelRec& a, const ObjChannelRec& b) {
    return RecordText(a.name) == RecordText(b.name);
}

// The style bar's Apply, which binds Objects through here, marks their node
// modified.
void CObjectCtl::SetBinding(const ChannelBinding& binding, bool) {
    if (m_objectKind == kBlock) CCtl::SetBinding(binding, true);
    if (m_objectKind != kObject) {
        const bool block = m_objectKind == kBlock;
        // The children keep their own attributes.
        for (const auto& child : m_dynamicChildren) child->SetBinding(binding, true);
        for (const auto& child : m_staticChildren) child->SetBinding(binding, block);
    }
    IObjectChannels* channels = Context().ObjectChannels();
    if (m_objectKind == kObject && SourceId() != binding.sourceId && channels &&
        !m_arguments.empty()) {
        // Each argument keeps its position in the source's channel list.
        std::vector<uint16_t> table(m_arguments.size(), 0);
        if (const auto old = ReadSourceChannels(*channels, SourceId())) {
            for (size_t i = 0; i < m_arguments.size(); ++i)
                table[i] = FindChannelPosition(*old, m_arguments[i].channel).value_or(0);
        }
        const auto next = ReadSourceChannels(*channels, binding.sourceId);
        if (next && !next->empty()) {
            SetSourceId(binding.sourceId);
            RemapArguments(binding.sourceId, table, *next);
        }
    }
}

void CObjectCtl::RemapArguments(uint16_t sourceId, std::span<const uint16_t> table,
                                std::span<const ObjChannelRec> list) {
    if (m_objectKind != kObject) return;
    if (SourceId() != kNoChannel) {
        for (const auto& child : m_dynamicChildren) child->MapChannelsToIndex(m_arguments);
        for (const auto& child : m_staticChildren) child->MapChannelsToIndex(m_arguments);
    }
    for (size_t i = 0; i < m_arguments.size() && i < table.size(); ++i) {
        if (table[i] >= list.size()) break;
        m_arguments[i].channel = list[table[i]].channel;
    }
    SetSourceId(sourceId);
    for (const auto& child : m_dynamicChildren)
        child->MapIndexToChannels(sourceId, m_arguments, list);
    for (const auto& child : m_staticChildren)
        child->MapIndexToChannels(sourceId, m_arguments, list);
    if (IsVisible() && HasWindow() && HasLiveWindow()) Context().InvalidateWindow(m_localWindow);
}

int CObjectCtl::UpdateFromLibrary() {
    if (IsScreenRoot()) return kUpdateNotDone;
    const uint16_t state = State();
    const uint16_t editState = EditState();
    IObjectLibrary* library = Context().ObjectLibrary();
    const CObjectCtl* pattern = library ? library->FindLibraryObjectRoot(*this) : nullptr;
    if (!pattern || pattern == this) return kUpdateNoPattern;

    const uint16_t source = SourceId();
    IObjectChannels* channels = Context().ObjectChannels();
    if (!channels) return kUpdateNotDone;
    const auto list = ReadSourceChannels(*channels, source);
    if (!list) return kUpdateNotDone;
    const std::vector<ObjChannelRec> oldArguments = m_arguments;

    const int32_t margin = m_margin;
    const uint32_t windowStyle = m_windowStyle;
    const uint32_t windowExStyle = m_windowExStyle;
    const uint16_t windowOptions = m_windowOptions;
    const uint8_t useNodeBackground = m_useNodeBackground;
    const QString caption = Caption();
    const bool wasWindowed = windowOptions & kWindowShown;
    const CRect oldRect = ItemRect();
    CRect oldBounds;
    GetRect(oldBounds);
    CRect place;
    if (wasWindowed)
        place = oldRect.Normalized();
    else
        place = oldBounds;
    const uint8_t kind = m_objectKind;
    const ChannelBinding binding = Binding();

    std::vector<std::unique_ptr<CSkvItem>> dynamics;
    while (!Dynamics().empty()) dynamics.push_back(RemoveDynamic(Dynamics().front().get()));
    DeleteChildren();
    pattern->CopyChildrenTo(*this, true, true);
    CopyFrom(*pattern);

    DeleteDynamics();
    SetStyle(Style() & ~kStyleHasDynamics);
    for (auto& d : dynamics) AddDynamic(std::move(d));
    m_margin = margin;
    m_objectKind = kind;
    if (kind == kObject) {
        SetSourceId(source);
    } else if (kind == kBlock) {
        SetSourceId(binding.sourceId);
        SetChannel(binding.channel);
        SetAttribute(binding.attribute);
        SetValueFlags(binding.valueFlags);
    }
    SetState(state);
    SetEditStateSilently(editState);
    if (wasWindowed) {
        m_windowStyle = windowStyle;
        m_windowExStyle = windowExStyle;
        m_windowOptions = windowOptions;
        m_useNodeBackground = useNodeBackground;
        SetCaption(caption);
    }
    ResolveReferences(this);
    // The pattern's children came in local coordinates; they stay there only
    // when the Object now shows them in a local window.
    if (!HasWindow()) {
        for (const auto& child : m_staticChildren) child->Offset(place.left, place.top);
        for (const auto& child : m_dynamicChildren) child->Offset(place.left, place.top);
    }
    if (kind == kBlock) {
        LinkChildWindows();
        SetBinding(binding, true);
    }

    // Each new argument takes the channel of the old argument of its name,
    // else the channel at its own position in the source's list.
    const size_t newCount = m_arguments.size();
    std::vector<uint16_t> table(newCount, 0);
    for (size_t i = 0; i < newCount; ++i) {
        const auto same = std::find_if(
            oldArguments.begin(), oldArguments.end(),
            [&](const ObjChannelRec& old) { return SameChannelName(old, m_arguments[i]); });
        if (same != oldArguments.end()) {
            const size_t p = size_t(same - oldArguments.begin());
            table[i] = uint16_t(std::min(p, size_t(kNoPosition)));
            if (const auto at = FindChannelPosition(*list, same->channel)) table[i] = *at;
        } else if (i < list->size()) {
            table[i] = uint16_t(i);
        } else {
            table[i] = list->empty() ? kNoPosition : 0;
        }
    }
    RemapArguments(source, std::span(table).first(std::min(newCount, oldArguments.size())), *list);

    CRect bounds;
    GetRect(bounds);
    if (oldBounds.IsRectEmpty()) {
        SetItemRect(
            CRect(place.left, place.top, place.left + bounds.Width(), place.top + bounds.Height()));
    } else {
        // The rectangle keeps where it lay against its forms' bounds (the
        // bounds take in the pens' width): a pattern as it was leaves it
        // exactly, one that grew or shrank moves its sides with them.
        CRect r = oldRect.Normalized();
        const auto moved = [](int32_t edge, int32_t now, int32_t was) {
            return SatClamp(int64_t(edge) + (int64_t(now) - was));
        };
        r.left = moved(r.left, bounds.left, oldBounds.left);
        r.top = moved(r.top, bounds.top, oldBounds.top);
        r.right = moved(r.right, bounds.right, oldBounds.right);
        r.bottom = moved(r.bottom, bounds.bottom, oldBounds.bottom);
        if (oldRect.top > oldRect.bottom) std::swap(r.top, r.bottom);
        if (oldRect.left > oldRect.right) std::swap(r.left, r.right);
        SetItemRect(r);
    }
    if (HasWindow())
        RecreateWindow();
    else
        SetOwnerWnd(Context().ActiveViewId());
    library->OnObjectUpdated(*this);
    return kUpdateDone;
}
