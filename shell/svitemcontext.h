#pragma once
// The item context of the editor's forms: the application state, the
// drawing kit and the screen views, through small interfaces of the shell.

#include <functional>
#include <memory>

#include "forms/hosted/hostedenvironment.h"
#include "items/itemcontext.h"
#include "items/itempainter.h"

class CChannelTable;
class CChildWndHost;
class CObjWndHost;
class CProjectMedia;
class CSvAppState;
class CSvView;

class CComponentSession;

// What the hosted forms need of the application and the frame, set once
// they exist; an empty function does nothing (or answers none).
struct HostedServices {
    std::function<void()> setNodeModified;
    std::function<void(bool)> postBindingsChanged;
    std::function<void(CActiveXCtl&, WindowId)> showPropertyPages;
    std::function<void(const QString&)> reportError;
    std::function<ComPtr<IUnknown>()> dataLink;
    std::function<ComPtr<IUnknown>()> resultObject;
    std::function<ComPtr<IUnknown>()> channelBase;
    std::function<bool()> libraryLoading;
    std::function<bool()> transformDialogOpen;
    std::function<bool()> pickingItems;
    // The user messages of the loaded base, and their acknowledgement in the
    // editor's session.
    std::function<HRESULT(std::vector<UserMessageRec>*)> userMessages;
    std::function<HRESULT(int32_t)> acknowledgeMessage;
};

class CSvItemContext final : public IItemContext, public IHostedEnvironment {
public:
    explicit CSvItemContext(const CSvAppState& state);
    ~CSvItemContext() override;

    // The views by id and the active one; set by the frame.
    void SetViewLookup(std::function<CSvView*(WindowId)> find, std::function<WindowId()> active) {
        m_findView = std::move(find);
        m_activeView = std::move(active);
    }
    void SetChannels(IChannelAccess* channels) { m_channels = channels; }
    // What the forms' commands reach; null: commands that need it do nothing.
    void SetCommandHost(ICommandHost* host) { m_commandHost = host; }
    ICommandHost* CommandHost() override { return m_commandHost; }
    // The screens Screens Reference forms show (the frame's); null: none.
    void SetScreenReferences(IScreenReferences* refs) { m_screenRefs = refs; }
    IScreenReferences* ScreenReferences() override { return m_screenRefs; }
    // The open project's folder and ini folder, asked for when needed.
    void SetFolders(std::function<QString()> project, std::function<QString()> ini) {
        m_projectFolder = std::move(project);
        m_iniFolder = std::move(ini);
    }
    QString ProjectFolder() const override { return m_projectFolder ? m_projectFolder() : QString(); }
    QString IniFolder() const override { return m_iniFolder ? m_iniFolder() : QString(); }
    // The channel lists of the sources and the object libraries (observed;
    // either may be null).
    void SetObjectLinks(IObjectChannels* channels, IObjectLibrary* library) {
        m_objectChannels = channels;
        m_objectLibrary = library;
    }
    // The project's media sets, which outlive every form; null: none.
    void SetMedia(CProjectMedia* media) { m_media = media; }
    void SetClosing(bool on) { m_closing = on; }
    // The string table the forms' texts come from.
    void SetTextSource(std::function<QString(uint32_t)> text) { m_text = std::move(text); }
    // Who tells the warnings raised outside any load (none: the log).
    void SetWarningSink(std::function<void(const QString&)> sink) { m_warn = std::move(sink); }
    void SetHitTolerance(int pixels) { m_tolerance = pixels; }
    // The emulation channel table whose entry being delivered the forms ask
    // for; it outlives the context or is set back to null first.
    void SetChannelTable(const CChannelTable* table) { m_channelTable = table; }

    bool IsEmulating() const override;
    bool HasCommandRight(uint32_t accessMask) const override;
    // The logged-in operator's session, which the server knows the operator
    // by (-1: nobody is logged in).
    int32_t OperatorId() const override;
    bool IsFirstDistributionPass() const override { return m_firstPass && m_firstPass(); }
    // Whether the channel table's first distribution after a build runs.
    void SetFirstPassSource(std::function<bool()> source) { m_firstPass = std::move(source); }
    int HitTolerance() const override { return m_tolerance; }
    uint16_t NearestPaletteIndex(COLORREF c) const override;
    std::optional<LOGFONT> CurrentWindowFont() const override { return std::nullopt; }
    IChannelAccess* Channels() override { return m_channels; }
    CHoverForm* HoverRecord() override { return m_hover; }
    void SetHoverRecord(CHoverForm* record) override { m_hover = record; }
    void WarnMissingChannels() override {
        if (m_onMissingChannel) m_onMissingChannel();
    }
    void SetMissingChannelHandler(std::function<void()> handler) {
        m_onMissingChannel = std::move(handler);
    }
    void Warn(const QString& message) override;
    QString LoadString(uint32_t id) const override { return m_text ? m_text(id) : QString(); }
    void MessageBeep() override;
    WindowKind WindowKindOf(WindowId id) const override;
    void InvalidateScreenRect(WindowId view, const CRect& rect) override;
    void InvalidateWindow(WindowId id) override;
    WindowId ActiveViewId() const override { return m_activeView ? m_activeView() : 0; }
    bool IsFrameClosing() const override { return m_closing; }
    CItemPainter* Painter() override { return &m_painter; }
    ITextMediaSet* TextMedia() override;
    IBitmapMediaSet* BitmapMedia() override;
    IMetafileMediaSet* MetafileMedia() override;
    ILocalWindows* LocalWindows() override;
    IChildWindows* ChildWindows() override;
    int UndoDepth() const override;
    const ChannelSlot* DeliveredSlot() const override;
    std::span<const ChannelSlot> ChannelTableEntries() const override;
    int64_t EmulationSeconds() const override;
    int64_t CurrentTime() const override;
    QString AttributeName(uint8_t code) const override;
    int DeliveredAttribute() const override;
    IObjectChannels* ObjectChannels() override { return m_objectChannels; }
    IObjectLibrary* ObjectLibrary() override { return m_objectLibrary; }

    // ----- IHostedEnvironment -----
    void SetHostedServices(HostedServices services) { m_hosted = std::move(services); }
    std::optional<ComponentClassInfo> ComponentClass(const CLSID& clsid) const override;
    HRESULT CreateComponent(const CLSID& clsid, ComPtr<IUnknown>* out, QString* error) override;
    ComPtr<IUnknown> CreateBindingAdapter() override;
    QWidget* HostWidget(WindowId owner) override;
    void FollowScrolling(WindowId owner, QWidget* window, std::function<void()> place) override;
    uint32_t OwnerBackground(WindowId owner) const override;
    uint32_t PaletteColor(uint16_t index) const override;
    bool IsPickingItems() const override;
    bool IsTransformDialogOpen() const override;
    IComponentSession* Session() override;
    QString OperatorName() const override;
    uint8_t ScreenRights() const override;
    uint8_t CommandRights() const override;
    ComPtr<IUnknown> DataLink() override;
    ComPtr<IUnknown> ResultObject() override;
    ComPtr<IUnknown> ChannelBase() override;
    ComponentValueTime EmulationTime() const override;
    bool IsLibraryLoading() const override;
    void SetNodeModified() override;
    void PostBindingsChanged(bool changed) override;
    uint32_t NewItemNumber() override { return ++m_lastItemNumber; }
    void NoteItemNumber(uint32_t number) override {
        m_lastItemNumber = std::max(m_lastItemNumber, number);
    }
    void ShowPropertyPages(CActiveXCtl& form, WindowId view) override;
    void ReportError(const QString& text) override;
    // The session's side for the components.
    HRESULT ReadUserMessages(std::vector<UserMessageRec>* out);
    HRESULT AcknowledgeUserMessage(int32_t number);

    CItemPainter& DrawingKit() { return m_painter; }
    // The local windows of the windowed Objects in the views.
    CObjWndHost& LocalWindowHost() { return *m_localWindows; }

private:
    CSvView* Find(WindowId id) const { return m_findView ? m_findView(id) : nullptr; }

    const CSvAppState& m_state;
    CItemPainter m_painter{this};
    std::function<CSvView*(WindowId)> m_findView;
    std::function<WindowId()> m_activeView;
    IChannelAccess* m_channels = nullptr;
    ICommandHost* m_commandHost = nullptr;
    IScreenReferences* m_screenRefs = nullptr;
    std::function<QString()> m_projectFolder;
    std::function<QString()> m_iniFolder;
    IObjectChannels* m_objectChannels = nullptr;
    IObjectLibrary* m_objectLibrary = nullptr;
    std::function<bool()> m_firstPass;
    CHoverForm* m_hover = nullptr;  // while a view's press in emulation is handled
    CProjectMedia* m_media = nullptr;
    bool m_closing = false;
    std::function<QString(uint32_t)> m_text;
    std::function<void(const QString&)> m_warn;
    std::function<void()> m_onMissingChannel;
    int m_tolerance = 5;
    const CChannelTable* m_channelTable = nullptr;
    HostedServices m_hosted;
    ComPtr<CComponentSession> m_session;
    uint32_t m_lastItemNumber = 0;
    std::unique_ptr<CObjWndHost> m_localWindows;
    // After the local windows, which it places its windows in.
    std::unique_ptr<CChildWndHost> m_childWindows;
};
