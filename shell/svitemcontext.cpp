/*
 * Answers what the editor's forms and hosted components ask of the application around them, by
 * passing each question to the application state, the channel access, the emulation channel table,
 * the views or a callback. A window id is looked up among the screen views first and then, where
 * local windows count too, among those of the local window host. Little is stored here: emulation,
 * rights and operator are read from the shared state at the moment of the call, so answers follow
 * it as it changes. Callbacks, channels, media and the table are set after construction, and until
 * then the questions that need them get a null, false, zero or error answer. Components reach
 * channels and user messages through one session object, which calls back into the context and is
 * cut off when the context is destroyed.
 */
#include "shell/svitemcontext.h"

#include <QApplication>
#include <QDebug>
#include <QPointer>
#include <QScrollBar>

#include "forms/hosted/bindingadapter.h"
#include "items/loadnotes.h"
#include "items/objectctl.h"
#include "project/channeltable.h"
#include "project/node.h"
#include "project/projectmedia.h"
#include "project/screen.h"
#include "shell/appstate.h"
#include "shell/attributenames.h"
#include "shell/childwnd.h"
#include "shell/objwnd.h"
#include "shell/svview.h"

// The state is kept by reference and must outlive the context. Both window hosts get a lambda that
// calls Find anew for each id, so they can be built before SetViewLookup has run; until it has, no
// view is found.
CSvItemContext::CSvItemContext(const CSvAppState& state)
    : m_state(state),
      m_localWindows(
          std::make_unique<CObjWndHost>(m_painter, [this](WindowId id) { return Find(id); })) {
    m_painter.Init();
    // Made in the body because it needs the finished local window host, whose plain pointer it is
    // given.
    m_childWindows = std::make_unique<CChildWndHost>([this](WindowId id) { return Find(id); },
                                                     m_localWindows.get());
}

// The channel values and user messages as the components reach them: the
// editor's own channel access, written in its operator's session. It lets
// the context go when the context goes first.
class CComponentSession final : public ComObject<IComponentSession> {
public:
    explicit CComponentSession(CSvItemContext& ctx) : m_ctx(&ctx) {}
    // From here on the calls that were let through before fail with E_UNEXPECTED, or
    // E_ACCESSDENIED for WriteValue, instead of touching a destroyed context.
    void Detach() { m_ctx = nullptr; }

    HRESULT GetOperatorName(QString* out) override {
        if (!out) return E_POINTER;
        if (!m_ctx) return E_UNEXPECTED;
        *out = m_ctx->OperatorName();
        return S_OK;
    }
    HRESULT ReadValue(uint16_t channel, uint8_t attribute, uint32_t* raw) override {
        if (!raw) return E_POINTER;
        IChannelAccess* channels = m_ctx ? m_ctx->Channels() : nullptr;
        return channels ? channels->ReadValue(channel, attribute, *raw) : E_UNEXPECTED;
    }
    HRESULT WriteValue(uint16_t channel, uint8_t attribute, uint32_t raw) override {
        IChannelAccess* channels = m_ctx ? m_ctx->Channels() : nullptr;
        // Only while the screens run: a component never writes in design.
        if (!channels || !m_ctx->IsEmulating()) return E_ACCESSDENIED;
        // The write carries the login session number from OperatorId, -1 when nobody is logged in.
        return channels->WriteValue(channel, attribute, raw, m_ctx->OperatorId());
    }
    HRESULT GetChannel(ObjChannelRec* channel) override {
        if (!channel) return E_POINTER;
        IChannelAccess* channels = m_ctx ? m_ctx->Channels() : nullptr;
        if (!channels) return E_UNEXPECTED;
        // The query fills a copy, so a failed call leaves the caller's record as it was.
        ObjChannelRec record = *channel;
        const HRESULT hr = channels->GetChannelInfo(channel->channel, record);
        if (SUCCEEDED(hr)) *channel = record;
        return hr;
    }
    HRESULT GetUserMessages(std::vector<UserMessageRec>* out) override {
        if (!out) return E_POINTER;
        return m_ctx ? m_ctx->ReadUserMessages(out) : E_UNEXPECTED;
    }
    HRESULT AcknowledgeUserMessage(int32_t number) override {
        return m_ctx ? m_ctx->AcknowledgeUserMessage(number) : E_UNEXPECTED;
    }

private:
    CSvItemContext* m_ctx;
};

// Components may still hold references to the session, so releasing the context's own reference
// need not end it; its pointer back has to be cleared first.
CSvItemContext::~CSvItemContext() {
    if (m_session) m_session->Detach();
}

// ----- hosted components -----

std::optional<ComponentClassInfo> CSvItemContext::ComponentClass(const CLSID& clsid) const {
    return CComponentRegistry::Process().Find(clsid);
}

HRESULT CSvItemContext::CreateComponent(const CLSID& clsid, ComPtr<IUnknown>* out, QString* error) {
    return CComponentRegistry::Process().CreateInstance(clsid, out, error);
}

ComPtr<IUnknown> CSvItemContext::CreateBindingAdapter() {
    ComPtr<CBindingAdapter> adapter = MakeCom<CBindingAdapter>();
    return adapter.As<IUnknown>();
}

// A view's children go into its viewport, the part that scrolls, while a local window is the
// parent itself. An unknown id gives null.
QWidget* CSvItemContext::HostWidget(WindowId owner) {
    if (CSvView* view = Find(owner)) return view->viewport();
    return m_localWindows->Find(owner);
}

// Only views scroll, so an owner that is a local window needs no connection and is passed over.
void CSvItemContext::FollowScrolling(WindowId owner, QWidget* window, std::function<void()> place) {
    CSvView* view = Find(owner);
    if (!view || !window) return;
    const QPointer<QWidget> guarded(window);
    const auto follow = [guarded, place] {
        if (guarded && place) place();
    };
    // The window is the connection's context object, so Qt drops the connection when the window is
    // destroyed. Each call adds a further pair of connections; a second call for the same window
    // makes place run twice per scroll.
    QObject::connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, window, follow);
    QObject::connect(view->verticalScrollBar(), &QScrollBar::valueChanged, window, follow);
}

// Finds a palette index and the node whose palette it belongs to, then looks the colour up. A view
// takes the node's background index if its root says so and a node is there, otherwise the root's
// own; a local window takes its Object's. With no node, no palette or an index past its end the
// colour stays black.
uint32_t CSvItemContext::OwnerBackground(WindowId owner) const {
    uint16_t index = 0;
    const CNode* node = nullptr;
    if (const CSvView* view = Find(owner)) {
        node = view->Node();
        const CScreen* screen = view->Screen();
        if (screen && screen->Root().UsesNodeBackground() && node)
            index = node->BackgroundColorIndex();
        else if (screen)
            index = screen->Root().GetColorIndex(false);
    } else if (const CObjWnd* local = m_localWindows->Find(owner)) {
        index = local->Object().GetColorIndex(false);
        node = local->View() ? local->View()->Node() : nullptr;
    }
    COLORREF c = 0;
    if (node && node->Palette() && index < node->Palette()->colors.size())
        c = node->Palette()->colors[index];
    // The palette entry's own high byte is replaced by 2: an entry of 0x00C0C0C0 is returned as
    // 0x02C0C0C0, and the black fallback as 0x02000000.
    return 0x02000000u | (c & 0x00FFFFFF);
}

// Uses the palette of the active view's node, not that of any owner. The result has a zero high
// byte, unlike OwnerBackground's, and 0 for a missing palette or index can't be told from a black
// entry.
uint32_t CSvItemContext::PaletteColor(uint16_t index) const {
    const CSvView* view = Find(ActiveViewId());
    const CNode* node = view ? view->Node() : nullptr;
    if (!node || !node->Palette() || index >= node->Palette()->colors.size()) return 0;
    return node->Palette()->colors[index] & 0x00FFFFFF;
}

bool CSvItemContext::IsPickingItems() const {
    return m_hosted.pickingItems && m_hosted.pickingItems();
}

bool CSvItemContext::IsTransformDialogOpen() const {
    return m_hosted.transformDialogOpen && m_hosted.transformDialogOpen();
}

// The session is made at the first request that finds channels set and is then shared by later
// callers. The context keeps its own reference, so the plain pointer is valid as long as the
// context lives; a component that keeps it longer must hold a reference.
IComponentSession* CSvItemContext::Session() {
    if (!m_channels) return nullptr;
    if (!m_session) m_session = MakeCom<CComponentSession>(*this);
    return m_session.Get();
}

QString CSvItemContext::OperatorName() const {
    return m_state.operatorName;
}

uint8_t CSvItemContext::ScreenRights() const {
    return m_state.screenRights;
}

uint8_t CSvItemContext::CommandRights() const {
    return m_state.commandRights;
}

ComPtr<IUnknown> CSvItemContext::DataLink() {
    return m_hosted.dataLink ? m_hosted.dataLink() : nullptr;
}

ComPtr<IUnknown> CSvItemContext::ResultObject() {
    return m_hosted.resultObject ? m_hosted.resultObject() : nullptr;
}

ComPtr<IUnknown> CSvItemContext::ChannelBase() {
    return m_hosted.channelBase ? m_hosted.channelBase() : nullptr;
}

// With a table its time is taken as it is, even when it is still zero; EmulationSeconds falls back
// to the clock in that case.
ComponentValueTime CSvItemContext::EmulationTime() const {
    if (!m_channelTable) return {CurrentTime(), 0};
    return {m_channelTable->TimeSeconds(), uint16_t(m_channelTable->TimeMilliseconds())};
}

bool CSvItemContext::IsLibraryLoading() const {
    return m_hosted.libraryLoading && m_hosted.libraryLoading();
}

void CSvItemContext::SetNodeModified() {
    if (m_hosted.setNodeModified) m_hosted.setNodeModified();
}

void CSvItemContext::PostBindingsChanged(bool changed) {
    if (m_hosted.postBindingsChanged) m_hosted.postBindingsChanged(changed);
}

void CSvItemContext::ShowPropertyPages(CActiveXCtl& form, WindowId view) {
    if (m_hosted.showPropertyPages) m_hosted.showPropertyPages(form, view);
}

// Without a handler the text goes the way of a warning, so during a load it may be gathered with
// the load's notes.
void CSvItemContext::ReportError(const QString& text) {
    if (m_hosted.reportError)
        m_hosted.reportError(text);
    else
        Warn(text);
}

HRESULT CSvItemContext::ReadUserMessages(std::vector<UserMessageRec>* out) {
    return m_hosted.userMessages ? m_hosted.userMessages(out) : E_NOTIMPL;
}

HRESULT CSvItemContext::AcknowledgeUserMessage(int32_t number) {
    // The same rule as for channel writes: nothing is acknowledged while designing.
    if (!IsEmulating()) return E_ACCESSDENIED;
    return m_hosted.acknowledgeMessage ? m_hosted.acknowledgeMessage(number) : E_NOTIMPL;
}

ILocalWindows* CSvItemContext::LocalWindows() {
    return m_localWindows.get();
}

IChildWindows* CSvItemContext::ChildWindows() {
    return m_childWindows.get();
}

bool CSvItemContext::IsEmulating() const {
    return m_state.emulation;
}

// In design everything is allowed. In emulation one shared bit is enough: rights 0x05 pass a mask
// of 0x06 through bit 0x04 but fail 0x02, and a mask of 0 is refused.
bool CSvItemContext::HasCommandRight(uint32_t accessMask) const {
    return !m_state.emulation || (uint32_t(m_state.commandRights) & accessMask) != 0;
}

// Compares squared distances in red, green and blue. For RGB(100, 0, 0), black at 10000 wins over
// RGB(255, 0, 0) at 24025. An empty palette gives 0, the same answer as no palette.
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
        // A negative distance means nothing has been compared yet. The strict comparison lets the
        // lowest index win among equal distances, so duplicate colours give the first one.
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return uint16_t(best);
}

void CSvItemContext::Warn(const QString& message) {
    // A load tells its forms' warnings in one message once it is over.
    if (LoadNotes::NoteWarning(message)) return;
    if (m_warn)
        m_warn(message);
    else
        qWarning().noquote() << message;
}

void CSvItemContext::MessageBeep() {
    QApplication::beep();
}

WindowKind CSvItemContext::WindowKindOf(WindowId id) const {
    if (Find(id)) return WindowKind::ScreenView;
    return m_localWindows->Find(id) ? WindowKind::LocalWindow : WindowKind::None;
}

// For a view this only marks the image stale and asks for a repaint, so many changed forms cost
// one drawing at the next paint.
void CSvItemContext::InvalidateScreenRect(WindowId view, const CRect& rect) {
    if (CSvView* v = Find(view))
        v->InvalidateScreenRect(rect);
    else if (CObjWnd* w = m_localWindows->Find(view))
        w->RedrawClient();  // a local window draws its small picture whole
}

// Unlike InvalidateScreenRect, a view normally redraws its whole image within this call, so it is
// the dearer choice for a single changed form.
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

// The span looks into the table's own entries and copies nothing, so it must not be kept beyond
// the table or a change to its entries.
std::span<const ChannelSlot> CSvItemContext::ChannelTableEntries() const {
    if (!m_channelTable) return {};
    return m_channelTable->Entries();
}

int32_t CSvItemContext::OperatorId() const {
    return m_state.loginSession;
}

int64_t CSvItemContext::CurrentTime() const {
    return m_state.WallSeconds();
}

int64_t CSvItemContext::EmulationSeconds() const {
    // The time the server gave with the values; the clock before any.
    if (m_channelTable && m_channelTable->TimeSeconds() > 0) return m_channelTable->TimeSeconds();
    return CurrentTime();
}

QString CSvItemContext::AttributeName(uint8_t code) const {
    return AttrNames().GetAttrNameText(code);
}

// Without a delivered slot the answer is -1, which lies outside the uint8_t codes AttributeName
// takes; test for it before passing the value on.
int CSvItemContext::DeliveredAttribute() const {
    const ChannelSlot* slot = DeliveredSlot();
    return slot ? slot->attribute : -1;
}
