/*
 * Implements the common base of the suite's controls, the plain window they paint in and the
 * binary form of their saved properties. Saving runs from PersistentProperties through
 * WriteProperties into a stream of the storage, and Load takes the same path back to
 * RestoreProperties. Window painting and Draw both end in the control's Paint, which sees its area
 * starting at (0, 0). Ambient values are asked of the site on each call, with a default when there
 * is no site or it gives no answer. The window exists only between Activate and Deactivate, so
 * code here checks for it before use.
 */
#include "suite/components/componentkit.h"

#include <QMouseEvent>
#include <QPainter>
#include <cstring>

#include "platform/io/binaryreader.h"
#include "platform/io/binarywriter.h"

namespace componentkit {

namespace {

// These tags are written into saved contents, so existing numbers must keep their meaning; a new
// type needs a new number.
enum : uint8_t { kDouble = 1, kInt = 2, kBool = 3, kText = 4, kBytes = 5 };
// Bounds that no control of ours comes near.
constexpr uint32_t kMaxProperties = 1024;

// Writes a 32-bit count of UTF-16 units and then the units: "Ab" takes 4 + 4 = 8 bytes.
void WriteText(BinaryWriter& w, const QString& text) {
    w.U32(uint32_t(text.size()));
    for (QChar c : text) w.U16(c.unicode());
}

// The caller reads the length, because names carry a 16-bit count and text values a 32-bit one.
QString ReadText(BinaryReader& r, uint32_t length) {
    // Checked before the string is allocated, and in 64 bits: a length of 0x80000000 doubled in 32
    // bits would wrap to 0 and pass.
    if (qint64(length) * 2 > r.Remaining()) r.Fail(QStringLiteral("text runs past the end"));
    QString text(qsizetype(length), Qt::Uninitialized);
    for (uint32_t i = 0; i < length; ++i) text[qsizetype(i)] = QChar(r.U16());
    return text;
}

}  // namespace

// Layout: a 32-bit property count, then for each property a 16-bit name length, the name, a type
// tag and the value. ReadProperties must follow any change here.
QByteArray WriteProperties(const QVariantMap& properties) {
    BinaryWriter w;
    w.U32(uint32_t(properties.size()));
    // The map iterates in key order, so equal properties always give equal bytes.
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        w.U16(uint16_t(it.key().size()));
        for (QChar c : it.key()) w.U16(c.unicode());
        const QVariant& v = it.value();
        switch (v.typeId()) {
            case QMetaType::Bool:
                w.U8(kBool);
                w.U8(v.toBool() ? 1 : 0);
                break;
            // All these integer types share one 32-bit form and come back as int, whatever type
            // they had.
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Short:
            case QMetaType::UShort:
                w.U8(kInt);
                w.I32(v.toInt());
                break;
            case QMetaType::QString:
                w.U8(kText);
                WriteText(w, v.toString());
                break;
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                w.U8(kBytes);
                w.U32(uint32_t(b.size()));
                w.Bytes(b);
                break;
            }
            // Every other type is stored as a double, and a value that does not convert becomes 0.
            // A property of a new kind therefore needs its own case here and in ReadProperties.
            default:
                w.U8(kDouble);
                w.F64(v.toDouble());
                break;
        }
    }
    return w.Take();
}

// All or nothing: the properties gather in a local map, and *out is touched only once everything
// has been read.
bool ReadProperties(const QByteArray& bytes, QVariantMap* out) {
    if (!out) return false;
    QVariantMap result;
    try {
        BinaryReader r(bytes, QStringLiteral("Contents"));
        const uint32_t count = r.U32();
        // Keeps damaged contents from driving the loop with a huge count.
        if (count > kMaxProperties) return false;
        for (uint32_t i = 0; i < count; ++i) {
            const uint16_t nameLength = r.U16();
            const QString name = ReadText(r, nameLength);
            switch (r.U8()) {
                case kDouble:
                    result.insert(name, r.F64());
                    break;
                case kInt:
                    result.insert(name, r.I32());
                    break;
                case kBool:
                    result.insert(name, r.U8() != 0);
                    break;
                case kText:
                    result.insert(name, ReadText(r, r.U32()));
                    break;
                case kBytes: {
                    const uint32_t n = r.U32();
                    // The size is compared with what is left before any bytes are taken.
                    if (qint64(n) > r.Remaining()) return false;
                    result.insert(name, r.Bytes(n));
                    break;
                }
                // The length of an unknown value is not known, so nothing after it could be read
                // either.
                default:
                    return false;
            }
        }
    } catch (const ReadError&) {
        return false;
    }
    *out = std::move(result);
    return true;
}

}  // namespace componentkit

// ----- CComponentControl -----

CComponentControl::CComponentControl(const CLSID& clsid, QString userType)
    : m_clsid(clsid), m_userType(std::move(userType)) {}

// Deletes the window at once, not later, because its paint callback holds a pointer to this
// control. After Deactivate the pointer is null and the delete does nothing.
CComponentControl::~CComponentControl() {
    delete m_window.data();
}

HRESULT CComponentControl::SetSite(IComponentSite* site) {
    m_site = ComPtr<IComponentSite>(site);
    return S_OK;
}

HRESULT CComponentControl::GetUserType(QString* out) {
    if (!out) return E_POINTER;
    *out = m_userType;
    return S_OK;
}

// Derived controls override this to add to the window, for instance an event filter. The callback
// captures this, so the window must not paint once the control is gone.
QWidget* CComponentControl::CreateWindow(QWidget* parent) {
    return new CComponentWindow(parent, [this](QPainter& p, const QRect& r) { Paint(p, r); });
}

HRESULT CComponentControl::Activate(QWidget* parent, const QRect& rect) {
    if (!parent) return E_INVALIDARG;
    // A window under another parent is given up and a new one made; under the same parent the
    // existing window is only moved and shown, so repeated calls are fine.
    if (m_window && m_window->parentWidget() != parent) Deactivate();
    if (!m_window) m_window = CreateWindow(parent);
    if (!m_window) return E_FAIL;
    m_window->setGeometry(rect);
    m_window->show();
    return S_OK;
}

HRESULT CComponentControl::Deactivate() {
    if (QWidget* w = m_window.data()) {
        // The pointer is cleared first, so that Activate can make a new window while the old one
        // still waits for the event loop. Deferred deletion lets this be called from within one of
        // the window's own events.
        m_window.clear();
        w->hide();
        w->deleteLater();
    }
    return S_OK;
}

// Only the position is applied; the second rectangle is ignored.
HRESULT CComponentControl::SetObjectRects(const QRect& position, const QRect&) {
    if (m_window) m_window->setGeometry(position);
    return S_OK;
}

HRESULT CComponentControl::Draw(QPainter* painter, const QRect& bounds) {
    if (!painter) return E_POINTER;
    painter->save();
    // Moves the origin so that Paint works as it does in a window: for bounds at (30, 20) of size
    // 100 x 50 it gets (0, 0, 100, 50). Save and restore give the caller's painter back unchanged.
    painter->translate(bounds.topLeft());
    Paint(*painter, QRect(QPoint(0, 0), bounds.size()));
    painter->restore();
    return S_OK;
}

HRESULT CComponentControl::OnAmbientPropertyChange(int32_t dispid) {
    // The notice carries only the id, so the new mode is read back from the site.
    if (dispid == DISPID_AMBIENT_USERMODE) UserModeChanged(UserMode());
    Repaint();
    return S_OK;
}

HRESULT CComponentControl::FreezeEvents(bool freeze) {
    m_frozen = freeze;
    return S_OK;
}

HRESULT CComponentControl::UIActivate(bool on) {
    m_uiActive = on;
    return S_OK;
}

HRESULT CComponentControl::GetClassID(CLSID* out) {
    if (!out) return E_POINTER;
    *out = m_clsid;
    return S_OK;
}

// Keeps the values set by the constructor and counts them as nothing to save.
HRESULT CComponentControl::InitNew() {
    m_dirty = false;
    return S_OK;
}

HRESULT CComponentControl::Load(IComponentStorage* storage) {
    if (!storage) return E_POINTER;
    QByteArray bytes;
    const HRESULT hr = storage->ReadStream(QLatin1String(kStateStream), &bytes);
    if (FAILED(hr)) return hr;
    QVariantMap properties;
    // Unreadable contents end the load before any property of the control has changed.
    if (!componentkit::ReadProperties(bytes, &properties)) return E_FAIL;
    RestoreProperties(properties);
    // Cleared after restoring, in case RestoreProperties marks the control as changed.
    m_dirty = false;
    Repaint();
    return S_OK;
}

// Leaves the dirty flag alone; SaveCompleted clears it, so a save that fails still counts as
// outstanding.
HRESULT CComponentControl::Save(IComponentStorage* storage) {
    if (!storage) return E_POINTER;
    return storage->WriteStream(QLatin1String(kStateStream),
                                componentkit::WriteProperties(PersistentProperties()));
}

HRESULT CComponentControl::SaveCompleted() {
    m_dirty = false;
    return S_OK;
}

// Gives the same bytes Save writes, without a storage and without touching the dirty flag.
HRESULT CComponentControl::SaveStream(QByteArray* out) {
    if (!out) return E_POINTER;
    *out = componentkit::WriteProperties(PersistentProperties());
    return S_OK;
}

// Without a site, or when it gives no answer, the control counts as being in design mode.
bool CComponentControl::UserMode() const {
    QVariant v;
    return m_site && SUCCEEDED(m_site->GetAmbient(DISPID_AMBIENT_USERMODE, &v)) && v.toBool();
}

uint32_t CComponentControl::AmbientBackColor() const {
    QVariant v;
    // White is the default; the mask below drops the top byte and leaves the 24 colour bits.
    if (!m_site || FAILED(m_site->GetAmbient(DISPID_AMBIENT_BACKCOLOR, &v))) return 0xFFFFFF;
    return v.toUInt() & 0x00FFFFFF;
}

namespace {

// The texts of the suite's own pages, by the primary language of a Windows
// locale id.
struct PageText {
    const char* english;
    const char* russian;
    const char* italian;
    const char* chinese;
};
// The English text is also the key that LocalText searches by, so it must equal the caller's
// string exactly.
constexpr PageText kPageTexts[] = {
    {"Curves", "Кривые", "Curve", "曲线"},      {"Name", "Имя", "Nome", "名称"},
    {"Channel", "Канал", "Canale", "通道"},     {"Attribute", "Атрибут", "Attributo", "属性"},
    {"Minimum", "Минимум", "Minimo", "最小值"}, {"Maximum", "Максимум", "Massimo", "最大值"},
    {"Add", "Добавить", "Aggiungi", "添加"},    {"Remove", "Удалить", "Rimuovi", "删除"},
};

}  // namespace

uint32_t CComponentControl::AmbientLocaleId() const {
    QVariant v;
    // The default 0x0409 is US English.
    return m_site && SUCCEEDED(m_site->GetAmbient(DISPID_AMBIENT_LOCALEID, &v)) ? v.toUInt()
                                                                                : 0x0409;
}

QString CComponentControl::LocalText(uint32_t localeId, const char* english) {
    for (const PageText& t : kPageTexts) {
        if (std::strcmp(t.english, english) != 0) continue;
        // The low ten bits are the primary language, so regional variants share a text: 0x0804 and
        // 0x0404 both give 0x04, Chinese.
        switch (localeId & 0x3FF) {
            case 0x19:
                return QString::fromUtf8(t.russian);
            case 0x10:
                return QString::fromUtf8(t.italian);
            case 0x04:
                return QString::fromUtf8(t.chinese);
            default:
                return QString::fromUtf8(t.english);
        }
    }
    // A text missing from the table is shown as the caller gave it.
    return QString::fromUtf8(english);
}

void CComponentControl::Repaint() {
    // update() only schedules a paint, so several calls in a row may end in one.
    if (m_window) m_window->update();
}

// ----- CComponentWindow -----

CComponentWindow::CComponentWindow(QWidget* parent,
                                   std::function<void(QPainter&, const QRect&)> paint)
    : QWidget(parent), m_paint(std::move(paint)) {
    // Qt no longer clears the background before painting, so Paint has to fill the whole rectangle
    // or old pixels remain.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setObjectName(QStringLiteral("CComponentWindow"));
}

void CComponentWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (m_paint) m_paint(p, rect());
}

// QWidget's own handler is not called, so the press stays accepted and does not travel on to the
// parent, even with no onPress set. Move and release work alike.
void CComponentWindow::mousePressEvent(QMouseEvent* event) {
    if (onPress) onPress(event);
}

void CComponentWindow::mouseMoveEvent(QMouseEvent* event) {
    if (onMove) onMove(event);
}

void CComponentWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (onRelease) onRelease(event);
}
