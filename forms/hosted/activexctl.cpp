#include "forms/hosted/activexctl.h"

#include <QWidget>

#include "forms/hosted/hostedenvironment.h"
#include "forms/hosted/trendbridge.h"
#include "forms/trends/trendctl.h"
#include "items/childwindows.h"
#include "items/itempainter.h"
#include "items/itemregistry.h"
#include "items/loadnotes.h"
#include "items/rawitem.h"
#include "platform/gdi/cdc.h"

void RegisterHostedForms() {
    ItemRegistry::Register(CActiveXCtl::kKind,
                           [](IItemContext* ctx) { return std::make_unique<CActiveXCtl>(ctx); });
    // The Trends form's "TRND" is the trend control's element, written from
    // the form itself.
    SetTrendXmlWriter(WriteTrendFormXml);
}

CActiveXCtl::CActiveXCtl(IItemContext* ctx)
    : CCtl(ctx), m_item(std::make_unique<CSkenvarCntrItem>(*this)) {}

CActiveXCtl::~CActiveXCtl() {
    // Events are disconnected and the control is deactivated while m_item still exists. Within a
    // destructor the call reaches this class's own DetachWnd.
    DetachWnd();
    // The control goes before the form it reports to.
    m_item.reset();
}

// Null when the context does not offer the hosted environment, so callers test the result.
IHostedEnvironment* CActiveXCtl::Env() const {
    return dynamic_cast<IHostedEnvironment*>(&Context());
}

// ----- the control -----

bool CActiveXCtl::CreateControl() {
    // On failure the reason stays in m_missing and the options are left as they were.
    QString error;
    if (!m_item->CreateNew(&error)) {
        m_missing = error;
        return false;
    }
    m_missing.clear();
    m_item->ConnectExtension();
    // A control without the suite's binding interface has its bindings kept
    // in the form.
    if (!m_item->Binding()) m_options |= kOptArray1;
    ChooseTextProperty();
    return true;
}

// The first text record wins over the standard text property. With neither of them m_textProperty
// keeps its former value.
void CActiveXCtl::ChooseTextProperty() {
    if (m_options & kOptHasText) m_textProperty = DISPID_TEXT;
    for (const ControlBindingRec& r : m_array1)
        if (r.flags & ControlBindingRec::kText) {
            m_textProperty = r.property;
            break;
        }
}

void CActiveXCtl::ShowPropertyPages(WindowId view) {
    if (IHostedEnvironment* env = Env()) env->ShowPropertyPages(*this, view);
}

void CActiveXCtl::ShowProperties(WindowId view) {
    ShowPropertyPages(view);
}

void CActiveXCtl::SetContainerOption(uint32_t option, bool on) {
    m_options = on ? m_options | option : m_options & ~option;
}

// ----- window -----

std::optional<CRect> CActiveXCtl::WindowRect() const {
    // There is no rectangle without child window support or an owner window, and the callers then
    // leave the window alone. A form with a geometry is measured after its transformation, so that
    // the window lies where the form is seen.
    IChildWindows* windows = Context().ChildWindows();
    if (!windows || !OwnerWnd()) return std::nullopt;
    CRect r = ItemRect();
    if (Geometry()) {
        RECT t = r;
        TransformRect(t, nullptr);
        r = CRect(t);
    }
    return windows->OwnerClientRect(OwnerWnd(), r);
}

void CActiveXCtl::PlaceWindow() {
    // Does nothing for an inactive control, so Offset and FitToRect may call it whether or not a
    // window exists.
    if (!m_item->IsActive()) return;
    if (const std::optional<CRect> r = WindowRect()) m_item->SetItemRects(*r);
}

// Returns 1 when the control's window was opened, 2 when there was nothing to open because it is
// already shown or the form is hidden in emulation, and 0 when it could not be opened or must
// wait. SetEndPoint relies on 0 meaning that there is no control window.
int CActiveXCtl::SetOwnerWnd(WindowId window) {
    CCtl::SetOwnerWnd(window);
    // A form being drawn out shows its control once it has its size.
    if (EditState() == kEditCreating) return 0;
    const bool emulating = Context().IsEmulating();
    if ((emulating && (State() & kStateHidden)) || (m_windowFlag & kWindowShown)) return 2;
    IHostedEnvironment* env = Env();
    if (!HasControl() || !env || !window) return 0;
    m_item->SetBackColor(env->OwnerBackground(window));
    const std::optional<CRect> rect = WindowRect();
    if (!rect) return 0;
    QString error;
    if (!m_item->Activate(window, *rect, &error)) {
        env->ReportError(error);
        return 0;
    }
    // Set only after a successful activation, so DetachWnd undoes just what was done. Events are
    // released and connected after that, once the control is active.
    m_windowFlag |= kWindowShown;
    m_item->FreezeEvents(false);
    m_item->ConnectEvents();
    m_item->SetUserMode(emulating);
    m_item->EnableWindow(emulating);
    return 1;
}

void CActiveXCtl::DetachWnd() {
    // Events go first, so that nothing the control raises while closing reaches the form. With the
    // flag cleared, a second call leaves the control alone and only runs the base part.
    if (m_windowFlag & kWindowShown) {
        m_item->DisconnectEvents();
        m_item->Deactivate();
        m_windowFlag &= ~kWindowShown;
    }
    CCtl::DetachWnd();
}

void CActiveXCtl::RedrawInView(WindowId view, bool hide) {
    const WindowKind kind = OwnerWnd() ? Context().WindowKindOf(OwnerWnd()) : WindowKind::None;
    // In a local window this call neither opens, moves nor closes the control.
    if (kind == WindowKind::LocalWindow) return;
    if (hide) {
        DetachWnd();
        return;
    }
    if (m_windowFlag & kWindowShown) {
        PlaceWindow();
        return;
    }
    // A form that has an owner stays with it; the view passed in serves only a form without one.
    SetOwnerWnd(OwnerWnd() ? OwnerWnd() : view);
}

WindowId CActiveXCtl::GetChildHwnd() const {
    // The control's window has no window name of the editor's own.
    return 0;
}

bool CActiveXCtl::ShowsChildWindow() const {
    // Unnamed all the same, the control's window covers the form.
    return HasControl() && Item().Window();
}

void CActiveXCtl::SetHidden(WindowId window, bool hide) {
    if (hide) {
        SetState(State() | kStateHidden);
        // The owner is read before DetachWnd and put back after it, because a hidden form still
        // needs one: CHideShowCommand passes over targets without an owner window and could not
        // show the form again.
        const WindowId owner = OwnerWnd();
        DetachWnd();
        SetOwner(owner);
        return;
    }
    SetState(State() & ~kStateHidden);
    if (window) SetOwnerWnd(window);
}

CSkvItem* CActiveXCtl::HitTest(int x, int y, bool precise, const CCtlGeometry* transform) {
    // During emulation a form with a control is not hit at all. While editing, a miss by the base
    // class is followed by a plain point test.
    if (Context().IsEmulating() && HasControl()) return nullptr;
    if (CSkvItem* hit = CCtl::HitTest(x, y, precise, transform)) return hit;
    return HitTestPoint(x, y, transform) ? this : nullptr;
}

bool CActiveXCtl::OnLButtonDown(WindowId, int x, int y, const CCtlGeometry* transform, uint32_t) {
    // The control answers its own clicks; the view only learns that the
    // form was pressed.
    return HitTestPoint(x, y, transform);
}

void CActiveXCtl::FitToRect(const CRect& parent) {
    // Taken before the base call changes the rectangle, since the ratio of old to new size scales
    // the control.
    const CRect before = ItemRect().Normalized();
    CCtl::FitToRect(parent);
    const CRect after = ItemRect().Normalized();
    if (IHostedControl* control = m_item->Control()) {
        QSize extent;
        // The sizes are divisors below, so they must be above zero. An extent of 4000 on a form
        // widened from 100 to 150 becomes 6000. The product is formed in 64 bits because, for
        // example, 40000 times 60000 does not fit in an int.
        if (SUCCEEDED(control->GetExtent(&extent)) && before.Width() > 0 && before.Height() > 0 &&
            (before.Width() != after.Width() || before.Height() != after.Height()))
            control->SetExtent(
                QSize(int(int64_t(extent.width()) * after.Width() / before.Width()),
                      int(int64_t(extent.height()) * after.Height() / before.Height())));
    }
    PlaceWindow();
    SetEditState(kEditSelected);
}

void CActiveXCtl::Offset(int dx, int dy) {
    CCtl::Offset(dx, dy);
    PlaceWindow();
}

int CActiveXCtl::SetEndPoint(int x, int y) {
    // Read before the base call, as the fallback for when no view is active.
    const WindowId view = OwnerWnd();
    CCtl::SetEndPoint(x, y);
    SetItemRect(ItemRect().Normalized());
    RecalcRects();
    const WindowId active = Context().ActiveViewId() ? Context().ActiveViewId() : view;
    // Without a control window the creation fails with -1 and no property pages appear; results 1
    // and 2 both go on.
    if (SetOwnerWnd(active) == 0) return -1;
    ShowPropertyPages(active);
    return 1;
}

void CActiveXCtl::AssignNewId(IItemScreen& screen) {
    CCtl::AssignNewId(screen);
    SetOwnerWnd(Context().ActiveViewId());
}

void CActiveXCtl::SetEditState(uint16_t state) {
    CCtl::SetEditState(state);
    if (!HasControl() || !m_item->IsActive()) return;
    IHostedEnvironment* env = Env();
    // While items are being picked the edit state still changes, but the control's own user
    // interface is not switched.
    if (env && env->IsPickingItems()) return;
    if (state != kEditIdle) {
        // Only a form in a screen view activates the control's interface, whereas a return to idle
        // ends it in whichever window it was active.
        if (Context().WindowKindOf(OwnerWnd()) == WindowKind::ScreenView) m_item->SetUIActive(true);
    } else if (m_item->IsUIActive()) {
        m_item->SetUIActive(false);
    }
}

// ----- drawing -----

void CActiveXCtl::DrawPlaceholder(CDC* dc, const CRect& r) const {
    // The former pen and brush, and below the text colour and background mode, are kept and put
    // back, so later drawing on the same context is not affected.
    const CPen pen = dc->SelectPen(CPen{PS_DOT, 1, RGB(128, 128, 128)});
    const CBrush brush = dc->SelectBrush(CBrush::Null());
    dc->Rectangle(r);
    dc->SelectPen(pen);
    dc->SelectBrush(brush);
    const COLORREF text = dc->SetTextColor(RGB(128, 128, 128));
    const int mode = dc->SetBkMode(TRANSPARENT);
    // Top edge first, as the rectangle is seen.
    const CRect seen(r.left + 2, r.bottom - 2, r.right - 2, r.top + 2);
    dc->DrawText(QStringLiteral("ActiveX\n%1").arg(m_clsid.ToString()), seen,
                 DT_CENTER | DT_NOPREFIX);
    dc->SetBkMode(mode);
    dc->SetTextColor(text);
}

void CActiveXCtl::Draw(CDC* dc, const CCtlGeometry* transform) {
    CItemPainter* painter = Context().Painter();
    // Without a context of its own the call draws on the painter's, and with neither it draws
    // nothing.
    if (!dc && painter) dc = painter->DC();
    if (!dc) return;
    // A hidden form is left out only in emulation; the editor still draws it.
    if ((State() & kStateHidden) && Context().IsEmulating()) return;
    RECT shown = ItemRect();
    TransformRect(shown, transform);
    const CRect r = CRect(shown).Normalized();
    IHostedEnvironment* env = Env();
    if (!HasControl()) {
        // A live window paints itself on screen. The picture is needed for printing, for an
        // inactive control and while the transform dialog is open.
        DrawPlaceholder(dc, r);
    } else if (dc->IsPrinting() || !m_item->IsActive() || (env && env->IsTransformDialogOpen())) {
        // The control's picture, upright, with its top at the larger y.
        const QImage picture = m_item->Picture(QSize(r.Width(), r.Height()));
        if (!picture.isNull()) dc->DrawImage(CRect(r.left, r.bottom, r.right, r.top), picture);
    } else {
        const bool fullRepaint = painter && painter->DrawingMode() == kDrawingModeFullRepaint;
        // Outside a full repaint, a form marked for repainting has its window moved into place.
        // The mark is cleared in both cases.
        if (!fullRepaint && (State() & kStateRepaint) && IsVisible()) PlaceWindow();
        SetState(State() & ~kStateRepaint);
    }
    if (EditState() == kEditSelected) DrawBoundsFrame(dc);
}

// ----- emulation -----

void CActiveXCtl::SetEmulation(bool on, WindowId view, bool recalculate) {
    // Without a view and without recalculation only the base class is switched, and the control
    // keeps its mode.
    if (!view && !recalculate) {
        CCtl::SetEmulation(on, view, recalculate);
        return;
    }
    if (HasControl()) {
        if (IChannelBinding* binding = m_item->Binding()) {
            if (on) {
                bool show = true;
                // A control that cannot tell whether it should be shown is shown.
                if (FAILED(binding->GetStateFlag(&show))) show = true;
                SetState(show ? State() | kStateShow : State() & ~kStateShow);
                std::vector<ItemBindingRec> list;
                IChannelAccess* channels = Context().Channels();
                IHostedEnvironment* env = Env();
                // The current channel values are handed over before SetRunMode, so the control
                // starts with them instead of waiting for the next change. A value that cannot be
                // read is left out.
                if (channels && env && SUCCEEDED(binding->GetBindings(&list)))
                    for (const ItemBindingRec& b : list) {
                        uint32_t raw = 0;
                        if (ServerSucceeded(channels->ReadValue(uint16_t(b.channel),
                                                                uint8_t(b.attribute), raw)))
                            binding->OnValue(b, env->EmulationTime(), 0, raw);
                    }
            }
            binding->SetRunMode(on);
        } else {
            SetState(State() | kStateShow);
            // Limits are passed only for non-integer values and only when the maximum lies above
            // the minimum: a record with 0 and 0 leaves the control's own limits.
            if (on && (m_options & kOptMinMax) && !IsIntValue())
                if (IChannelAccess* channels = Context().Channels()) {
                    ObjChannelRec record;
                    record.channel = Channel();
                    if (ServerSucceeded(channels->GetChannelInfo(Channel(), record)) &&
                        record.maximum > record.minimum)
                        m_item->PutLimits(record.minimum, record.maximum);
                }
            // SetValue and SendRecords choose between integer and float by this flag, so it is
            // taken from the channels anew at each switch.
            if (m_options & (kOptArray1 | kOptArray2))
                for (ControlBindingRec& r : m_array1) {
                    const bool integer = QueryChannelFlag(uint16_t(r.receiveChannel));
                    r.flags = integer ? r.flags | ControlBindingRec::kInteger
                                      : r.flags & ~ControlBindingRec::kInteger;
                }
        }
        m_item->SetUserMode(on);
        if (recalculate && !on && (m_windowFlag & kWindowShown)) PlaceWindow();
        m_item->EnableWindow(on);
    }
    // Outside the control's block, so a form whose control is missing changes its mode too.
    CCtl::SetEmulation(on, view, recalculate);
}

void CActiveXCtl::OnLogin(uint32_t rights, const QString& operatorName) {
    if (!HasControl()) return;
    // The two lowest bytes of the rights are passed separately: 0x0203 gives 3 and then 2. A
    // control without this interface is not told of the login.
    if (ComPtr<IServerConnection> server = m_item->ControlAs<IServerConnection>())
        server->SetLogin(operatorName, uint8_t(rights & 0xFF), uint8_t((rights >> 8) & 0xFF));
}

// ----- copying -----

void CActiveXCtl::CopyFrom(const CSkvItem& source) {
    // Copying a form onto itself would close its window and clone the control from itself.
    if (&source == this) return;
    CCtl::CopyFrom(source);
    const auto* other = dynamic_cast<const CActiveXCtl*>(&source);
    if (!other) return;
    m_clsid = other->m_clsid;
    m_options = other->m_options;
    // The options have to be copied first, since they decide which arrays are taken over. An array
    // whose option is off ends up empty.
    m_array1 = (m_options & kOptArray1) ? other->m_array1 : std::vector<ControlBindingRec>{};
    m_array2 = (m_options & kOptArray2) ? other->m_array2 : std::vector<ControlBindingRec>{};
    m_textProperty = other->m_textProperty;
    // With the bytes as read and their comparison body, an unchanged copy can be saved just as its
    // source would be.
    m_readRecord = other->m_readRecord;
    m_readImage = other->m_readImage;
    m_readFormat = other->m_readFormat;
    // The window is closed before the control is replaced and opened again afterwards in the same
    // owner, which must be read before DetachWnd.
    const bool shown = m_windowFlag & kWindowShown;
    const WindowId owner = OwnerWnd();
    if (shown) DetachWnd();
    QString error;
    if (m_item->CloneFrom(*other->m_item, &error)) {
        m_missing.clear();
        m_item->ConnectExtension();
    } else {
        // The source's own reason goes first, because it tells why there was no control to clone;
        // the clone error is kept only when the source had none.
        m_missing = other->m_missing.isEmpty() ? error : other->m_missing;
    }
    if (shown && owner) SetOwnerWnd(owner);
}

std::unique_ptr<CSkvItem> CActiveXCtl::Clone() const {
    auto copy = std::make_unique<CActiveXCtl>(&Context());
    copy->CopyFrom(*this);
    return copy;
}

// ----- binary record -----

namespace {

// Each record is copied byte for byte into the structure, so the size and field order of
// ControlBindingRec are part of the stored format. WriteRecords writes the same layout.
void ReadRecords(BinaryReader& r, std::vector<ControlBindingRec>& out) {
    const uint32_t count = r.CheckCount(r.U32(), sizeof(ControlBindingRec), "binding record");
    out.assign(count, ControlBindingRec{});
    for (ControlBindingRec& rec : out) {
        const QByteArray bytes = r.Bytes(sizeof(ControlBindingRec));
        std::memcpy(&rec, bytes.constData(), sizeof(ControlBindingRec));
    }
}

void WriteRecords(BinaryWriter& w, const std::vector<ControlBindingRec>& records) {
    w.U32(uint32_t(records.size()));
    w.Write(records.data(), qint64(records.size() * sizeof(ControlBindingRec)));
}

}  // namespace

void CActiveXCtl::Load(BinaryReader& r) {
    // The start is kept so that the whole record can be read a second time as plain bytes once its
    // end is known.
    const qint64 start = r.Pos();
    CSkvItem::Load(r);
    const QByteArray id = r.Bytes(16);
    m_clsid = GUID::FromBytes(reinterpret_cast<const uint8_t*>(id.constData()));
    m_options = r.U32();
    // The nested record is there only with this option, and Body writes it under the same
    // condition.
    if (m_options & kOptOwnBinding) {
        r.U16();  // the kind word of the nested record
        CCtl::Load(r);
    }
    m_array1.clear();
    m_array2.clear();
    if (m_options & kOptArray1) ReadRecords(r, m_array1);
    if (m_options & kOptArray2) ReadRecords(r, m_array2);
    const ControlStateFrame frame = ReadControlState(r);
    const qint64 end = r.Pos();
    // Reading exactly this many bytes after the seek leaves the reader at the end of the record
    // again.
    r.Seek(start);
    m_readRecord = r.Bytes(end - start);
    m_readFormat = r.Format();

    QString error;
    // A control that cannot be loaded does not stop the reading: the reason and a note are kept,
    // and the form is drawn as a placeholder. The text property is chosen here because the records
    // must have been read by then.
    if (m_item->LoadFrom(frame, &error)) {
        m_missing.clear();
        ChooseTextProperty();
        m_item->ConnectExtension();
    } else {
        m_missing = error;
        LoadNotes::NoteUnloadableControl(m_clsid.ToString());
    }
    // Built last and in the format of the file, so it reflects the form after loading has finished
    // and Save has a true starting point to compare with.
    m_readImage = Body(r.Format());
}

// The order and the conditions of the parts must match Load. Both Load and Save use the result,
// one as the reference and the other as the present state.
QByteArray CActiveXCtl::Body(const RecordFormat& format) const {
    BinaryWriter w(format);
    CSkvItem::Save(w, kKind);
    const std::array<uint8_t, 16> id = m_clsid.ToBytes();
    w.Write(id.data(), 16);
    w.U32(m_options);
    if (m_options & kOptOwnBinding) CCtl::Save(w, kKind);
    if (m_options & kOptArray1) WriteRecords(w, m_array1);
    if (m_options & kOptArray2) WriteRecords(w, m_array2);
    if (format.ceRuntime) {
        // The small devices' runtime reads the control's own stream.
        w.Bytes(m_item->StreamForDevices());
    } else {
        // A failure is passed on with the control's class identifier, so the message tells which
        // control stopped the saving.
        try {
            WriteControlState(w, m_item->FrameForSave());
        } catch (const std::exception& e) {
            throw RecordWriteError(QStringLiteral("the state of the control %1 cannot be saved: %2")
                                       .arg(m_clsid.ToString(), QString::fromStdString(e.what())));
        }
    }
    QByteArray bytes = w.Take();
    // The base class has written a kind word of 2 bytes in front, but Save writes the kind it is
    // given, and the record kept by Load has none either.
    return bytes.mid(2);  // without the kind word
}

void CActiveXCtl::Save(BinaryWriter& w, ItemKind kind) const {
    const QByteArray body = Body(w.Format());
    w.U16(kind);
    // Nothing of the form changed since it was read: its bytes as they were.
    const bool sameFormat =
        m_readFormat && !w.Format().ceRuntime && m_readFormat->encoding == w.Format().encoding &&
        m_readFormat->MaskedVersion() == w.Format().MaskedVersion() &&
        (w.Format().IsUtf16() || m_readFormat->codePage.Name() == w.Format().codePage.Name());
    // A moved form has a different rectangle in its body, so the new body is written. The code
    // page counts only outside UTF-16, and the devices' format never takes the old bytes.
    if (sameFormat && body == m_readImage)
        w.Bytes(m_readRecord);
    else
        w.Bytes(body);
}

// ----- XML -----

void CActiveXCtl::WriteXml(XmlOut& out, int pageHeight, bool) const {
    if (!HasControl()) return;
    // Controls of other classes write no element.
    if (m_clsid != UniversalTrendClsid() && m_clsid != AlarmViewerClsid()) return;
    if (ComPtr<ITrendSettings> trend = m_item->ControlAs<ITrendSettings>()) {
        TrendControlSettings settings;
        // Without settings there is no element, while unreadable curves are only passed on as
        // null.
        if (FAILED(trend->GetSettings(&settings))) return;
        std::vector<TrendControlCurve> curves;
        const bool haveCurves = SUCCEEDED(trend->GetCurves(&curves));
        WriteTrendXml(out, pageHeight, *this, settings, haveCurves ? &curves : nullptr);
        return;
    }
    if (!m_item->ControlAs<IServerConnection>()) return;
    ComPtr<IAlarmViewerSettings> viewer = m_item->ControlAs<IAlarmViewerSettings>();
    AlarmViewerGeneral general;
    std::vector<AlarmFilterRec> filters;
    // A missing interface or a failed call gives a null pointer for that part, and the element is
    // written all the same.
    const bool haveGeneral = viewer && SUCCEEDED(viewer->GetGeneral(&general));
    const bool haveFilters = viewer && SUCCEEDED(viewer->GetFilters(&filters));
    WriteAlarmViewerXml(out, pageHeight, *this, haveGeneral ? &general : nullptr,
                        haveFilters ? &filters : nullptr);
}
