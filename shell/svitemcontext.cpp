#include "shell/svitemcontext.h"

#include <QApplication>
#include <QDebug>

#include "project/channeltable.h"
#include "project/node.h"
#include "project/projectmedia.h"
#include "shell/appstate.h"
#include "shell/attributenames.h"
#include "shell/childwnd.h"
#include "shell/objwnd.h"
#include "shell/svview.h"

CSvItemContext::CSvItemContext(const CSvAppState& state)
    : m_state(state),
      m_localWindows(
          std::make_unique<CObjWndHost>(m_painter, [this](WindowId id) { return Find(id); })) {
    m_painter.Init();
    m_childWindows = std::make_unique<CChildWndHost>([this](WindowId id) { return Find(id); },
                                                     m_localWindows.get());
}

CSvItemContext::~CSvItemContext() = default;

ILocalWindows* CSvItemContext::LocalWindows() {
    return m_localWindows.get();
}

IChildWindows* CSvItemContext::ChildWindows() {
    return m_childWindows.get();
}

bool CSvItemContext::IsEmulating() const {
    return m_state.emulation;
}

bool CSvItemContext::HasCommandRight(uint32_t accessMask) const {
    return !m_state.emulation || (uint32_t(m_state.commandRights) & accessMask) != 0;
}

uint16_t CSvItemContext::NearestPaletteIndex(COLORREF c) const {
    // The palette is the active view's node's.
    const CSvView* view = Find(ActiveViewId());
    const CNode* node = view ? view->Node() : nullptr;
    if (!node || !node->Palette()) return 0;
    const auto& colors = node->Palette()->colors;
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < int(colors.size()); ++i) {
        const long dr = long(GetRValue(colors[size_t(i)])) - GetRValue(c);
        const long dg = long(GetGValue(colors[size_t(i)])) - GetGValue(c);
        const long db = long(GetBValue(colors[size_t(i)])) - GetBValue(c);
        const long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return uint16_t(best);
}

void CSvItemContext::Warn(const QString& message) {
    qWarning().noquote() << message;
}

void CSvItemContext::MessageBeep() {
    QApplication::beep();
}

WindowKind CSvItemContext::WindowKindOf(WindowId id) const {
    if (Find(id)) return WindowKind::ScreenView;
    return m_localWindows->Find(id) ? WindowKind::LocalWindow : WindowKind::None;
}

void CSvItemContext::InvalidateScreenRect(WindowId view, const CRect& rect) {
    if (CSvView* v = Find(view))
        v->InvalidateScreenRect(rect);
    else if (CObjWnd* w = m_localWindows->Find(view))
        w->RedrawClient();  // a local window draws its small picture whole
}

void CSvItemContext::InvalidateWindow(WindowId id) {
    if (CSvView* v = Find(id))
        v->RedrawImage();
    else if (CObjWnd* w = m_localWindows->Find(id))
        w->RedrawClient();
}

ITextMediaSet* CSvItemContext::TextMedia() {
    return m_media ? &m_media->Texts() : nullptr;
}

IBitmapMediaSet* CSvItemContext::BitmapMedia() {
    return m_media ? &m_media->Bitmaps() : nullptr;
}

IMetafileMediaSet* CSvItemContext::MetafileMedia() {
    return m_media ? &m_media->Metafiles() : nullptr;
}

int CSvItemContext::UndoDepth() const {
    return m_state.undoDepth;
}

const ChannelSlot* CSvItemContext::DeliveredSlot() const {
    return m_channelTable ? m_channelTable->CurrentSlot() : nullptr;
}

std::span<const ChannelSlot> CSvItemContext::ChannelTableEntries() const {
    if (!m_channelTable) return {};
    return m_channelTable->Entries();
}

int64_t CSvItemContext::EmulationTime() const {
    // The time the server gave with the values; the clock before any.
    if (m_channelTable && m_channelTable->TimeSeconds() > 0) return m_channelTable->TimeSeconds();
    return CurrentTime();
}

QString CSvItemContext::AttributeName(uint8_t code) const {
    return AttrNames().GetAttrNameText(code);
}

int CSvItemContext::DeliveredAttribute() const {
    const ChannelSlot* slot = DeliveredSlot();
    return slot ? slot->attribute : -1;
}
