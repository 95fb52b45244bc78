/*
 * Owns the hosted control of one form and stands between the two: it makes the control, keeps its
 * state as a compound file inside a frame, links it to bindings, events and the server, and shows
 * it in a window. CreateNew and LoadFrom close the previous control and set this item as the site
 * of the new one before its state is started or read. ConnectExtension then chooses the binding,
 * or the dispatch driver when there is none, and Close takes all the links down again. As the
 * site, the item answers the control's questions and writes what is changed through it into the
 * owner's options, binding and arrays.
 */
#include "forms/hosted/cntritem.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include "forms/hosted/activexctl.h"
#include "forms/hosted/bindingadapter.h"
#include "forms/hosted/hostedenvironment.h"
#include "items/loadnotes.h"
#include "platform/ui/stringtable.h"

namespace {

QRect ToQRect(const CRect& r) {
    // QRect is built from a size, so edges 10 and 50 give a width of 40. Normalizing first handles
    // a rectangle drawn from right to left or from the bottom up.
    const CRect n = r.Normalized();
    return QRect(n.left, n.top, std::max(0, n.right - n.left), std::max(0, n.bottom - n.top));
}

}  // namespace

namespace {

// The Windows locale id of the editor's language, which the controls take
// as the ambient locale for their own texts.
uint32_t UiLocaleId() {
    const QString language = CStringTable::Current().Language();
    if (language == QLatin1String("ru")) return 0x0419;
    if (language == QLatin1String("it")) return 0x0410;
    if (language == QLatin1String("zh")) return 0x0804;
    // A language not tested above gets the locale of US English.
    return 0x0409;
}

}  // namespace

CSkenvarCntrItem::CSkenvarCntrItem(CActiveXCtl& owner) : m_owner(owner), m_localeId(UiLocaleId()) {}

CSkenvarCntrItem::~CSkenvarCntrItem() {
    Close();
}

IHostedEnvironment* CSkenvarCntrItem::Env() const {
    return m_owner.Env();
}

IUnknown* CSkenvarCntrItem::ControlUnknown() const {
    return m_control.Get();
}

// ----- the control -----

ComPtr<IHostedControl> CSkenvarCntrItem::MakeControl(QString* error) {
    IHostedEnvironment* env = Env();
    if (!env) {
        if (error) *error = QStringLiteral("no components can be made here");
        return nullptr;
    }
    const std::optional<ComponentClassInfo> info = env->ComponentClass(m_owner.ClassId());
    if (!info) {
        if (error)
            *error = QStringLiteral("%1 is not a registered component")
                         .arg(m_owner.ClassId().ToString());
        return nullptr;
    }
    ComPtr<IUnknown> made;
    const HRESULT hr = env->CreateComponent(m_owner.ClassId(), &made, error);
    // A success code without an object counts as a failure too; error then holds only what
    // CreateComponent put there.
    if (FAILED(hr) || !made) return nullptr;
    ComPtr<IHostedControl> control = made.As<IHostedControl>();
    if (!control && error)
        *error = QStringLiteral("%1 is not a control").arg(m_owner.ClassId().ToString());
    // The class info is stored only once the object proves to be a control. The adapter, the
    // dispatch driver and ConnectEvents all depend on it.
    if (control) m_info = info;
    return control;
}

void CSkenvarCntrItem::Adopt(ComPtr<IHostedControl> control) {
    m_control = std::move(control);
    // m_persist may be null for a control that keeps no state; the users of m_persist test for
    // that.
    m_persist = m_control ? m_control.As<IPersistComponent>() : ComPtr<IPersistComponent>();
    // The site is set before InitNew or Load runs, so the control can already ask for ambient
    // properties there.
    if (m_control) m_control->SetSite(this);
}

QByteArray CSkenvarCntrItem::SaveState(QString* error) {
    if (!m_persist) {
        if (error) *error = QStringLiteral("the control keeps no state");
        return {};
    }
    // The save works on a copy of the last tree, and m_tree is replaced only after the file image
    // has been written. A failed save therefore leaves the last good tree in place.
    CompoundStorage tree = m_tree;
    tree.clsid = m_owner.ClassId();
    ComPtr<CComponentStorage> storage = MakeCom<CComponentStorage>(tree);
    const HRESULT hr = m_persist->Save(storage.Get());
    if (FAILED(hr)) {
        if (error)
            *error =
                QStringLiteral("the control did not save its state (%1)").arg(DescribeHResult(hr));
        return {};
    }
    QByteArray bytes = compoundfile::Write(tree, error);
    if (!bytes.isEmpty()) m_tree = std::move(tree);
    return bytes;
}

bool CSkenvarCntrItem::CreateNew(QString* error) {
    // The new control must start, save its state, and have a second instance read that state back
    // before it is accepted. Close does not touch m_frame, and m_frame is set only after the
    // read-back, so a failure leaves the earlier frame as it was.
    Close();
    ComPtr<IHostedControl> control = MakeControl(error);
    if (!control) return false;
    Adopt(control);
    if (!m_persist || FAILED(m_persist->InitNew())) {
        if (error) *error = QStringLiteral("the control cannot start without a state");
        Close();
        return false;
    }
    // SaveState starts from m_tree, so without this the streams of an earlier control would enter
    // the new state.
    m_tree = CompoundStorage{};
    const QByteArray state = SaveState(error);
    // A control that cannot read back what it saved is not accepted.
    bool readBack = false;
    if (!state.isEmpty()) {
        if (std::optional<CompoundStorage> tree = compoundfile::Read(state, error)) {
            QString ignored;
            // The twin is never adopted: it gets no site and is released at the end of the block.
            // Its creation error goes to a throwaway string because the message below replaces it.
            ComPtr<IHostedControl> twin = MakeControl(&ignored);
            ComPtr<IPersistComponent> persist = twin ? twin.As<IPersistComponent>() : nullptr;
            if (persist) {
                ComPtr<CComponentStorage> storage = MakeCom<CComponentStorage>(*tree);
                readBack = SUCCEEDED(persist->Load(storage.Get()));
            }
            if (!readBack && error)
                *error = QStringLiteral("the control cannot read its own state");
        }
    }
    if (!readBack) {
        Close();
        return false;
    }
    m_frame = ControlStateFrame{};
    if (IHostedEnvironment* env = Env()) m_frame.itemNumber = env->NewItemNumber();
    m_frame.state = state;
    // The control is told the save is complete only after the frame holds the state.
    m_persist->SaveCompleted();
    return true;
}

bool CSkenvarCntrItem::LoadFrom(const ControlStateFrame& frame, QString* error) {
    Close();
    // The frame is kept before anything can fail. If the control cannot be made or cannot read its
    // state, FrameForSave still returns these stored bytes and the form can be written back.
    m_frame = frame;
    m_tree = CompoundStorage{};
    // The number is reported before the state is read, so it is also reported for a form that ends
    // up without a control.
    if (IHostedEnvironment* env = Env()) env->NoteItemNumber(frame.itemNumber);
    std::optional<CompoundStorage> tree = compoundfile::Read(frame.state, error);
    if (!tree) {
        if (error)
            *error = QStringLiteral("the stored state is not a compound file: %1").arg(*error);
        return false;
    }
    ComPtr<IHostedControl> control = MakeControl(error);
    if (!control) return false;
    Adopt(control);
    ComPtr<CComponentStorage> storage = MakeCom<CComponentStorage>(*tree);
    // A control without IPersistComponent takes the same failure path as one whose Load fails.
    const HRESULT hr = m_persist ? m_persist->Load(storage.Get()) : E_NOINTERFACE;
    if (FAILED(hr)) {
        if (error)
            *error =
                QStringLiteral("the control cannot read its state (%1)").arg(DescribeHResult(hr));
        Close();
        return false;
    }
    // After a failed load m_tree stays empty, while m_frame still has the stored bytes.
    m_tree = std::move(*tree);
    return true;
}

bool CSkenvarCntrItem::CloneFrom(const CSkenvarCntrItem& other, QString* error) {
    // Cloning from itself would close the control that is being copied.
    if (&other == this) return HasControl();
    // This saves the source's control if it has changed, so the copy includes edits not yet in its
    // frame. That updates the source's frame, hence the const_cast, and it can throw when the save
    // fails.
    ControlStateFrame frame = const_cast<CSkenvarCntrItem&>(other).FrameForSave();
    // An item of the document that takes another's state (a change undone)
    // stays the item it was; a new one gets a number of its own.
    if (m_frame.itemNumber)
        frame.itemNumber = m_frame.itemNumber;
    else if (IHostedEnvironment* env = Env())
        frame.itemNumber = env->NewItemNumber();
    // A source without a control still passes on its frame and tree. The false result reports the
    // missing control, not a lost state.
    if (!other.HasControl()) {
        Close();
        m_frame = frame;
        m_tree = other.m_tree;
        if (error) *error = QStringLiteral("the copied form has no control");
        return false;
    }
    return LoadFrom(frame, error);
}

void CSkenvarCntrItem::Disconnect() {
    // Events go first, so that nothing the control fires while its links are cleared reaches the
    // form through the relay.
    DisconnectEvents();
    if (m_binding) {
        // The links are cleared explicitly because dropping m_binding need not end the binding
        // object: the control itself may be that object, and it lives on here.
        m_binding->SetDataLink(nullptr);
        m_binding->SetResultObject(nullptr);
        m_binding->SetChannelBase(nullptr);
    }
    m_binding.Reset();
    m_adapter.Reset();
    m_adapterAttached = false;
    m_dispatch.Release();
    if (m_control)
        if (ComPtr<IServerConnection> server = m_control.As<IServerConnection>())
            server->SetChannelValues(nullptr);
}

void CSkenvarCntrItem::Close() {
    // Without a control there is nothing to disconnect, so a repeated Close only resets the
    // leftovers. m_frame and m_tree are kept in both cases, as the form may still have to be
    // saved.
    if (!m_control) {
        m_persist.Reset();
        m_info.reset();
        return;
    }
    Disconnect();
    Deactivate();
    // The control holds this item as its site, so the site is cleared before the last references
    // here are dropped.
    m_control->SetSite(nullptr);
    m_persist.Reset();
    m_control.Reset();
    m_info.reset();
}

const ControlStateFrame& CSkenvarCntrItem::FrameForSave() {
    // Only S_OK means changed. With S_FALSE, an error code or no persistence interface, the frame
    // already held is returned.
    if (!m_persist || m_persist->IsDirty() != S_OK) return m_frame;
    QString error;
    const QByteArray state = SaveState(&error);
    // A failed save throws instead of returning the older frame, so that a caller does not write
    // out a stale state unnoticed.
    if (state.isEmpty()) throw std::runtime_error(error.toStdString());
    m_frame.state = state;
    m_persist->SaveCompleted();
    return m_frame;
}

QByteArray CSkenvarCntrItem::StreamForDevices() const {
    QByteArray bytes;
    // A stream that failed partway is discarded, so the caller gets either the whole stream or an
    // empty array.
    if (m_persist && FAILED(m_persist->SaveStream(&bytes))) bytes.clear();
    return bytes;
}

// ----- the suite's interfaces -----

void CSkenvarCntrItem::ConnectExtension() {
    // The binding is chosen in a fixed order: the editor's adapter if the control asks for one,
    // then the control's own IChannelBinding, and last the dispatch driver on its plain
    // properties. The earlier choice is dropped first, so the method can be run again on the same
    // control.
    if (!m_control) return;
    IHostedEnvironment* env = Env();
    m_binding.Reset();
    m_adapter.Reset();
    m_adapterAttached = false;
    m_dispatch.Release();
    if (m_control.As<INeedsBindingAdapter>() && env) {
        m_adapter = env->CreateBindingAdapter();
        if (ComPtr<IChannelBinding> adapter =
                m_adapter ? m_adapter.As<IChannelBinding>() : ComPtr<IChannelBinding>()) {
            // The adapter gets its channel base before it is attached, which is why the later
            // SetChannelBase call leaves it out.
            adapter->SetChannelBase(env->ChannelBase().Get());
            if (ComPtr<IBindingAdapterAttach> attach = m_adapter.As<IBindingAdapterAttach>())
                if (SUCCEEDED(attach->Attach(m_control.Get(), m_info ? &*m_info : nullptr))) {
                    m_binding = adapter;
                    m_adapterAttached = true;
                }
        }
        // An adapter that could not attach is dropped, and the control's own binding, if it has
        // one, is used instead.
        if (!m_adapterAttached) m_adapter.Reset();
    }
    if (!m_binding) m_binding = m_control.As<IChannelBinding>();
    // A library's forms are patterns that never run: their controls are not
    // connected to the server.
    if (LoadNotes::LibraryLoading() || (env && env->IsLibraryLoading())) env = nullptr;
    if (m_binding) {
        bool show = true;
        // The value is set again because a failing call may have written to it; a control that
        // cannot answer counts as shown. This is done for library forms as well, since it needs no
        // environment.
        if (FAILED(m_binding->GetStateFlag(&show))) show = true;
        m_owner.SetState(show ? m_owner.State() | CSkvItem::kStateShow
                              : m_owner.State() & ~CSkvItem::kStateShow);
        if (env) {
            m_binding->SetDataLink(env->DataLink().Get());
            // The option follows the answer on each connection. The editor's own adapter returns
            // E_NOTIMPL here, so the option is cleared for a control bound through it.
            const bool taken = SUCCEEDED(m_binding->SetResultObject(env->ResultObject().Get()));
            m_owner.SetOptions(taken ? m_owner.Options() | CActiveXCtl::kOptResultTaken
                                     : m_owner.Options() & ~CActiveXCtl::kOptResultTaken);
            if (!m_adapterAttached) m_binding->SetChannelBase(env->ChannelBase().Get());
        }
    } else if (m_info) {
        m_dispatch.Attach(m_control->Object(), *m_info);
    }
    if (ComPtr<IServerConnection> server = m_control.As<IServerConnection>(); server && env) {
        server->SetChannelValues(env->Session());
        server->SetLogin(env->OperatorName(), env->ScreenRights(), env->CommandRights());
    }
}

// ----- in place -----

bool CSkenvarCntrItem::Activate(WindowId owner, const CRect& rect, QString* error) {
    if (!m_control) return false;
    IHostedEnvironment* env = Env();
    QWidget* parent = env ? env->HostWidget(owner) : nullptr;
    if (!parent) {
        if (error) *error = QStringLiteral("the window to show the control in is gone");
        return false;
    }
    const HRESULT hr = m_control->Activate(parent, ToQRect(rect));
    QWidget* window = m_control->Window();
    // Success without a window is treated as a failure, because IsActive and the calls below
    // depend on the window.
    if (FAILED(hr) || !window) {
        if (error)
            *error = QStringLiteral("the control cannot show itself (%1)").arg(DescribeHResult(hr));
        return false;
    }
    m_windowOwner = owner;
    // The mouse and focus rules are applied before the window is shown, so it does not appear with
    // those of the wrong mode.
    EnableWindow(m_userMode);
    window->show();
    // env cannot be null here, since parent came from it. The callback reads m_windowOwner when it
    // runs, not the owner passed in now.
    env->FollowScrolling(owner, window, [this] { m_owner.RedrawInView(m_windowOwner, false); });
    return true;
}

void CSkenvarCntrItem::Deactivate() {
    // The control leaves its UI-active state while it still has a window.
    if (m_uiActive) SetUIActive(false);
    if (m_control && m_control->Window()) m_control->Deactivate();
    m_windowOwner = 0;
}

bool CSkenvarCntrItem::IsActive() const {
    return m_control && m_control->Window();
}

QWidget* CSkenvarCntrItem::Window() const {
    return m_control ? m_control->Window() : nullptr;
}

void CSkenvarCntrItem::SetItemRects(const CRect& rect) {
    if (!IsActive()) return;
    const QRect r = ToQRect(rect);
    m_control->SetObjectRects(r, r);
}

void CSkenvarCntrItem::EnableWindow(bool on) {
    QWidget* window = Window();
    if (!window) return;
    // Outside emulation the view has the mouse: it selects and moves the
    // form under the window. The window keeps its look.
    window->setAttribute(Qt::WA_TransparentForMouseEvents, !on);
    // Without this, a click or the Tab key could move the keyboard focus from the view into the
    // control while the form is being edited.
    window->setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
}

void CSkenvarCntrItem::SetUIActive(bool on) {
    if (!m_control) return;
    // The flag follows only a call that succeeded, so a control that refuses to leave the
    // UI-active state is still recorded as active.
    if (SUCCEEDED(m_control->UIActivate(on))) m_uiActive = on;
}

QImage CSkenvarCntrItem::Picture(QSize size) const {
    if (!m_control || size.width() <= 0 || size.height() <= 0) return {};
    // Bounded: a picture is never larger than a large screen.
    size = size.boundedTo(QSize(8192, 8192));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    if (FAILED(m_control->Draw(&p, QRect(QPoint(0, 0), size)))) return {};
    return image;
}

void CSkenvarCntrItem::FreezeEvents(bool freeze) {
    m_frozen = freeze;
    if (m_control) m_control->FreezeEvents(freeze);
}

void CSkenvarCntrItem::ConnectEvents() {
    if (!m_control || !m_info) return;
    // The relay is made once and kept by DisconnectEvents, so later connections reuse it. Events
    // go on to the form, while property changes go to OnChanged.
    if (!m_events) m_events = std::make_unique<CEventRelay>();
    m_events->Connect(
        m_control->Object(), *m_info, [this](int32_t id) { OnEvent(id); },
        [this](int32_t id) { OnChanged(id); });
}

void CSkenvarCntrItem::DisconnectEvents() {
    if (m_events) m_events->Disconnect();
}

bool CSkenvarCntrItem::EventsConnected() const {
    return m_events && m_events->IsConnected();
}

void CSkenvarCntrItem::SetUserMode(bool on) {
    // The mode is stored before the control is told, because the control may answer the notice by
    // asking GetAmbient for the new value. The window's mouse handling is not changed here; that
    // is up to EnableWindow.
    m_userMode = on;
    if (m_control) m_control->OnAmbientPropertyChange(DISPID_AMBIENT_USERMODE);
}

// ----- IUnknown -----

HRESULT CSkenvarCntrItem::QueryInterface(const IID& iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Both ids give the same pointer, because COM compares IUnknown pointers to tell whether two
    // interfaces belong to one object.
    if (iid == IUnknown::Iid() || iid == IComponentSite::Iid())
        *out = static_cast<IComponentSite*>(this);
    else if (iid == IChannelBindingSite::Iid() || iid == IChannelBinding::Iid())
        *out = static_cast<IChannelBindingSite*>(this);
    else if (iid == IBindingArraySite::Iid())
        *out = static_cast<IBindingArraySite*>(this);
    return *out ? S_OK : E_NOINTERFACE;
}

// ----- IComponentSite -----

HRESULT CSkenvarCntrItem::GetAmbient(int32_t dispid, QVariant* out) {
    if (!out) return E_POINTER;
    switch (dispid) {
        case DISPID_AMBIENT_USERMODE:
            *out = m_userMode;
            return S_OK;
        case DISPID_AMBIENT_BACKCOLOR:
            *out = m_backColor;
            return S_OK;
        case DISPID_AMBIENT_FORECOLOR:
            *out = m_foreColor;
            return S_OK;
        case DISPID_AMBIENT_LOCALEID:
            *out = m_localeId;
            return S_OK;
        case DISPID_AMBIENT_PALETTE:
            *out = 0u;
            return S_OK;
        // These ambients share one fixed answer, so the control is told that each of them is off.
        case DISPID_AMBIENT_SHOWHATCHING:
        case DISPID_AMBIENT_SHOWGRABHANDLES:
        case DISPID_AMBIENT_DISPLAYASDEFAULT:
        case DISPID_AMBIENT_AUTOCLIP:
        case DISPID_AMBIENT_UIDEAD:
        case DISPID_AMBIENT_MESSAGEREFLECT:
            *out = false;
            return S_OK;
        // An unknown id also empties the result, so the caller does not read an old value as an
        // answer.
        default:
            *out = QVariant();
            return DISP_E_MEMBERNOTFOUND;
    }
}

namespace {

struct OptionProperty {
    const char* name;
    uint32_t option;   // read and set or cleared
    uint32_t alsoSet;  // set by every write
};
// Reading and writing both look names up in this table, so a new option property needs only a row
// here. "Refresh" is an action without an option bit and is handled before the lookup.
constexpr OptionProperty kOptionProperties[] = {
    {"SendToVal", CActiveXCtl::kOptSend, CActiveXCtl::kOptValueBinding},
    {"RecFromVal", CActiveXCtl::kOptReceive, CActiveXCtl::kOptValueBinding},
    {"UseMinMax", CActiveXCtl::kOptMinMax, CActiveXCtl::kOptValueBinding},
    {"AlarmToText", CActiveXCtl::kOptTexts, CActiveXCtl::kOptHasText},
};

const OptionProperty* FindOption(const QString& name) {
    for (const OptionProperty& p : kOptionProperties)
        if (name.compare(QLatin1String(p.name), Qt::CaseInsensitive) == 0) return &p;
    return nullptr;
}

}  // namespace

HRESULT CSkenvarCntrItem::GetContainerProperty(const QString& name, QVariant* out) {
    if (!out) return E_POINTER;
    // "Refresh" has no stored value, so it reads as false.
    if (name.compare(QLatin1String("Refresh"), Qt::CaseInsensitive) == 0) {
        *out = false;
        return S_OK;
    }
    const OptionProperty* p = FindOption(name);
    if (!p) return GetAmbient(0x7FFFFFFF, out);  // not found
    *out = (m_owner.Options() & p->option) != 0;
    return S_OK;
}

HRESULT CSkenvarCntrItem::PutContainerProperty(const QString& name, const QVariant& value) {
    // Any write triggers the refresh, even false, as the value is not looked at.
    if (name.compare(QLatin1String("Refresh"), Qt::CaseInsensitive) == 0)
        return OnChanged(DISPID_REFRESH);
    const OptionProperty* p = FindOption(name);
    if (!p) return DISP_E_MEMBERNOTFOUND;
    // alsoSet stays on when the option is turned off. From options 0x100, "SendToVal" true gives
    // 0x100 | 0x4 | 0x2 = 0x106, and writing false afterwards gives 0x104.
    uint32_t options = m_owner.Options() | p->alsoSet;
    options = value.toBool() ? options | p->option : options & ~p->option;
    m_owner.SetOptions(options);
    if (IHostedEnvironment* env = Env()) env->SetNodeModified();
    return S_OK;
}

HRESULT CSkenvarCntrItem::OnChanged(int32_t dispid) {
    // This is read before OnBindingsChanged, which restarts emulation and could otherwise affect
    // the answer. A change made while emulating does not mark the node as modified.
    const bool emulating = m_owner.Context().IsEmulating();
    if (dispid == DISPID_REFRESH) m_owner.OnBindingsChanged();
    if (!emulating)
        if (IHostedEnvironment* env = Env()) env->SetNodeModified();
    return S_OK;
}

// ----- IChannelBindingSite -----

HRESULT CSkenvarCntrItem::GetBinding(ItemBindingRec* out) {
    if (!out) return S_OK;
    out->sourceId = m_owner.SourceId();
    out->channel = m_owner.Channel();
    out->attribute = m_owner.Attribute();
    out->reserved = 0;
    return S_OK;
}

HRESULT CSkenvarCntrItem::SetBinding(const ItemBindingRec* binding) {
    if (!binding) return S_OK;
    // The record's fields are wider than the form's: source and channel are cut to 16 bits and the
    // attribute to 8, so an attribute of 0x101 becomes 1.
    m_owner.SetSourceId(uint16_t(binding->sourceId));
    m_owner.SetChannel(uint16_t(binding->channel));
    m_owner.SetAttribute(uint8_t(binding->attribute));
    m_owner.SetOptions(m_owner.Options() | CActiveXCtl::kOptOwnBinding);
    // The lookup uses the channel just stored, so it has to follow SetChannel. If there is no
    // channel access or the record does not exist, the earlier value flags stay.
    if (IChannelAccess* channels = m_owner.Context().Channels()) {
        ChannelRecordInfo record;
        if (ServerSucceeded(channels->GetChannelRecord(m_owner.Channel(), record)) && record.exists)
            m_owner.SetValueFlags(record.valueFlags);
    }
    if (IHostedEnvironment* env = Env()) env->SetNodeModified();
    return S_OK;
}

// ----- IBindingArraySite -----

HRESULT CSkenvarCntrItem::GetArray1(std::vector<ControlBindingRec>* out) {
    // The caller gets a copy; its edits reach the form only through SetArray1.
    if (!out) return E_POINTER;
    *out = m_owner.Array1();
    return S_OK;
}

HRESULT CSkenvarCntrItem::GetArray2(std::vector<ControlBindingRec>* out) {
    if (!out) return E_POINTER;
    *out = m_owner.Array2();
    return S_OK;
}

HRESULT CSkenvarCntrItem::SetArray1(uint32_t count, const ControlBindingRec* records) {
    // An empty array is refused, so the records can be replaced this way but not removed.
    if (count == 0 || !records) return E_POINTER;
    // A copy first: the records may be the owner's own.
    std::vector<ControlBindingRec> copy(records, records + count);
    m_owner.SetArray1(std::move(copy));
    uint32_t options = m_owner.Options() | CActiveXCtl::kOptArray1;
    int32_t textProperty = 0;
    // The first record with the text flag names the text property: with properties 5, 7 and 9, of
    // which 7 and 9 are flagged, it becomes 7. With none flagged it becomes 0, and kOptHasText
    // keeps its earlier setting.
    for (const ControlBindingRec& r : m_owner.Array1())
        if (r.flags & ControlBindingRec::kText) {
            textProperty = r.property;
            options |= CActiveXCtl::kOptHasText;
            break;
        }
    m_owner.SetOptions(options);
    m_owner.SetTextProperty(textProperty);
    if (IHostedEnvironment* env = Env()) env->SetNodeModified();
    return S_OK;
}

HRESULT CSkenvarCntrItem::SetArray2(uint32_t count, const ControlBindingRec* records) {
    if (count == 0 || !records) return E_POINTER;
    std::vector<ControlBindingRec> copy(records, records + count);
    m_owner.SetArray2(std::move(copy));
    // The text property is chosen from the first array alone, so this setter leaves it as it is.
    m_owner.SetOptions(m_owner.Options() | CActiveXCtl::kOptArray2);
    if (IHostedEnvironment* env = Env()) env->SetNodeModified();
    return S_OK;
}

// ----- value transfers -----

void CSkenvarCntrItem::PutLimits(float minimum, float maximum) {
    for (const char* name : {"Min", "Max"}) {
        const std::optional<int32_t> id = m_dispatch.IdOfName(QLatin1String(name));
        if (!id) continue;
        // The second letter tells "Min" from "Max". A control with only one of the two properties
        // still gets that one.
        m_dispatch.PutProperty(*id, QVariant(name[1] == 'i' ? minimum : maximum));
    }
}

void CSkenvarCntrItem::PutText(const QString& text) {
    // This goes through the dispatch driver, which ConnectExtension attaches only for a control
    // without a binding.
    m_dispatch.PutProperty(m_owner.TextProperty(), QVariant(text));
}

void CSkenvarCntrItem::OnEvent(int32_t dispid) {
    m_owner.OnControlEvent(dispid);
}
