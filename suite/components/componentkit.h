#pragma once
// What the component plugins share: a control base that answers the
// editor's in-place and persistence interfaces, keeps its site and ambient
// properties, shows a widget of the subclass's making and keeps the
// properties it names in its state (a stream "Contents" of the compound
// file), and the record of those properties.

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>
#include <vector>

#include "forms/hosted/hostedcomponent.h"
#include "platform/com/comobject.h"

namespace componentkit {

// The properties of a control as one stream: u32 count, then per property
// its name (u16 length, UTF-16) and a typed value (u8 type: 1 double, 2
// 32-bit integer, 3 bool, 4 string as u32 length and UTF-16, 5 bytes as u32
// length). A stream that does not read is refused whole.
QByteArray WriteProperties(const QVariantMap& properties);
bool ReadProperties(const QByteArray& bytes, QVariantMap* out);

}  // namespace componentkit

class CComponentControl : public QObject, public ComObject<IHostedControl, IPersistComponent> {
    Q_OBJECT
public:
    static constexpr const char* kStateStream = "Contents";

    // ----- IHostedControl -----
    HRESULT SetSite(IComponentSite* site) override;
    QObject* Object() override { return this; }
    HRESULT GetUserType(QString* out) override;
    HRESULT Activate(QWidget* parent, const QRect& rect) override;
    HRESULT Deactivate() override;
    QWidget* Window() override { return m_window.data(); }
    HRESULT SetObjectRects(const QRect& position, const QRect& clip) override;
    HRESULT Draw(QPainter* painter, const QRect& bounds) override;
    HRESULT OnAmbientPropertyChange(int32_t dispid) override;
    HRESULT FreezeEvents(bool freeze) override;
    HRESULT UIActivate(bool on) override;
    HRESULT GetExtent(QSize*) override { return E_NOTIMPL; }
    HRESULT SetExtent(const QSize&) override { return E_NOTIMPL; }

    // ----- IPersistComponent -----
    HRESULT GetClassID(CLSID* out) override;
    HRESULT InitNew() override;
    HRESULT Load(IComponentStorage* storage) override;
    HRESULT Save(IComponentStorage* storage) override;
    HRESULT IsDirty() override { return m_dirty ? S_OK : S_FALSE; }
    HRESULT SaveCompleted() override;
    HRESULT SaveStream(QByteArray* out) override;

    // ----- for the subclasses -----
    IComponentSite* Site() const { return m_site.Get(); }
    bool UserMode() const;
    bool EventsFrozen() const { return m_frozen; }
    // The state changed: the next save writes it.
    void SetDirty() { m_dirty = true; }
    // Repaints the window, when there is one.
    void Repaint();
    // The ambient background, 0x00BBGGRR (the palette flag dropped).
    uint32_t AmbientBackColor() const;
    // The container's ambient locale (a Windows locale id; US English
    // without one).
    uint32_t AmbientLocaleId() const;
    // A text of the controls' own pages in the language of a locale id
    // (English, Russian, Italian, Chinese; English for any other and for a
    // text the kit does not know).
    static QString LocalText(uint32_t localeId, const char* english);

protected:
    CComponentControl(const CLSID& clsid, QString userType);
    ~CComponentControl() override;

    // The widget shown in place; it paints through Paint.
    virtual QWidget* CreateWindow(QWidget* parent);
    virtual void Paint(QPainter& painter, const QRect& bounds) = 0;
    // The properties kept in the state, and their restoring; a value that
    // does not fit is left as it was.
    virtual QVariantMap PersistentProperties() const = 0;
    virtual void RestoreProperties(const QVariantMap& properties) = 0;
    // Called when the ambient user mode changes.
    virtual void UserModeChanged(bool on) { (void)on; }

private:
    CLSID m_clsid;
    QString m_userType;
    ComPtr<IComponentSite> m_site;
    QPointer<QWidget> m_window;
    bool m_frozen = false;
    bool m_dirty = false;
    bool m_uiActive = false;
};

// The window of a control: it paints what the control paints and hands
// its mouse to the control.
class CComponentWindow : public QWidget {
    Q_OBJECT
public:
    CComponentWindow(QWidget* parent, std::function<void(QPainter&, const QRect&)> paint);

    std::function<void(QMouseEvent*)> onPress;
    std::function<void(QMouseEvent*)> onMove;
    std::function<void(QMouseEvent*)> onRelease;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void(QPainter&, const QRect&)> m_paint;
};

// In a control that answers more interfaces than the base: the IUnknown of
// every base is the base's own.
#define SKV_COMPONENT_UNKNOWN()                                   \
    HRESULT QueryInterface(const IID& iid, void** out) override { \
        return CComponentControl::QueryInterface(iid, out);       \
    }                                                             \
    uint32_t AddRef() override {                                  \
        return CComponentControl::AddRef();                       \
    }                                                             \
    uint32_t Release() override {                                 \
        return CComponentControl::Release();                      \
    }
