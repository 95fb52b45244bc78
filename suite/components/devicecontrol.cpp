// The suite's device control behind the Pointer device: a dial whose pointer
// shows the value of the one channel it is bound to and, while the screens
// are emulated, sets that channel when the operator turns it.

#include <QMouseEvent>
#include <QPainter>
#include <QtMath>
#include <cmath>
#include <cstring>

#include "suite/components/componentkit.h"

namespace {

// Converts between a 32-bit channel value and the angle of a dial, in both directions. OnValue
// decodes the raw bits and moves the pointer through SetValue; a press or drag goes to Turn, which
// works the angle back to a value, shows it through SetValue too and writes the encoded bits to
// the session. The session and the binding have to be in place before SetRunMode(true), because
// that is where the channel is asked whether its bits are an integer or a float. Limits, caption
// and binding belong to the saved state; the value does not.
constexpr double kStartAngle = 225.0;  // degrees, counter-clockwise from 3 o'clock
// The pointer runs clockwise, so the sweep is subtracted: 225 at the minimum, 90 (straight up)
// halfway and -45 at the maximum. That leaves a gap of 90 degrees at the bottom.
constexpr double kSweep = 270.0;

class CDeviceControl final : public CComponentControl,
                             public IChannelBinding,
                             public IServerConnection {
    Q_OBJECT
    Q_PROPERTY(double Value READ Value WRITE SetValue NOTIFY ValueChanged)
    Q_PROPERTY(double Min READ Min WRITE SetMin)
    Q_PROPERTY(double Max READ Max WRITE SetMax)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    CDeviceControl() : CComponentControl(PointerDeviceClsid(), QStringLiteral("Pointer device")) {}
    SKV_COMPONENT_UNKNOWN()

    double Value() const { return m_value; }
    void SetValue(double v) {
        // NaN and infinity leave the pointer where it was, and an unchanged value neither repaints
        // nor signals. SetDirty is not called, since the value is not saved.
        if (!std::isfinite(v) || v == m_value) return;
        m_value = v;
        Repaint();
        emit ValueChanged();
    }
    double Min() const { return m_min; }
    void SetMin(double v) {
        if (!std::isfinite(v)) return;
        m_min = v;
        SetDirty();
        Repaint();
    }
    double Max() const { return m_max; }
    void SetMax(double v) {
        if (!std::isfinite(v)) return;
        m_max = v;
        SetDirty();
        Repaint();
    }
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& text) {
        // The same cut as in RestoreProperties, so a saved caption comes back unchanged.
        m_caption = text.left(63);
        SetDirty();
        Repaint();
    }

    // ----- IChannelBinding -----
    HRESULT GetBinding(ItemBindingRec* out) override {
        if (!out) return E_POINTER;
        *out = m_binding;
        return S_OK;
    }
    HRESULT SetBinding(const ItemBindingRec* binding) override {
        if (!binding) return E_POINTER;
        m_binding = *binding;
        m_binding.reserved = 0;
        SetDirty();
        return S_OK;
    }
    HRESULT SetDataLink(IUnknown*) override { return S_OK; }
    HRESULT GetBindings(std::vector<ItemBindingRec>*) override { return E_NOTIMPL; }
    HRESULT GetSpecialFlag(bool* out) override {
        if (!out) return E_POINTER;
        *out = false;
        return S_OK;
    }
    HRESULT SetResultObject(IUnknown*) override { return E_NOTIMPL; }
    HRESULT SetChannelBase(IUnknown*) override { return S_OK; }
    HRESULT OnValue(const ItemBindingRec& binding, const ComponentValueTime&, uint16_t,
                    uint32_t raw) override {
        if (binding.channel != m_binding.channel || binding.attribute != m_binding.attribute)
            return S_FALSE;
        if (m_integer) {
            SetValue(double(int32_t(raw)));
        } else {
            float f;
            // The bits are copied, not converted: 0x42C80000 becomes 100.0, where a plain cast
            // would give 1120403456.
            std::memcpy(&f, &raw, 4);
            SetValue(double(f));
        }
        return S_OK;
    }
    HRESULT GetStateFlag(bool* out) override {
        if (!out) return E_POINTER;
        *out = true;
        return S_OK;
    }
    HRESULT WantsText(bool* out) override {
        if (!out) return E_POINTER;
        *out = false;
        return S_OK;
    }
    HRESULT SetText(const QString&) override { return S_FALSE; }
    HRESULT SetRunMode(bool on) override {
        m_running = on;
        // The channel's kind is asked once, as a run starts, and used by OnValue and Turn until
        // the next start; a session or binding set during a run does not renew it. If the channel
        // cannot be read, its values are taken as floats.
        if (on && m_session) {
            ObjChannelRec channel;
            channel.channel = uint16_t(m_binding.channel);
            m_integer =
                SUCCEEDED(m_session->GetChannel(&channel)) && (channel.flags & kChannelDiscrete);
        }
        return S_OK;
    }

    // ----- IServerConnection -----
    HRESULT SetChannelValues(IComponentSession* session) override {
        m_session = ComPtr<IComponentSession>(session);
        return S_OK;
    }
    HRESULT SetLogin(const QString& name, uint8_t, uint8_t) override {
        m_operator = name;
        return S_OK;
    }

signals:
    void ValueChanged();
    void Turned();

protected:
    void* QueryOther(const IID& iid) override {
        // The cast has to name the interface before the pointer becomes a void*, since each base
        // has its own address within the object.
        if (iid == IChannelBinding::Iid()) return static_cast<IChannelBinding*>(this);
        if (iid == IServerConnection::Iid()) return static_cast<IServerConnection*>(this);
        return nullptr;
    }

    QWidget* CreateWindow(QWidget* parent) override {
        // The cast is unchecked: it holds only while the base's CreateWindow makes a
        // CComponentWindow. The handlers keep plain pointers, so the control must outlive the
        // window's mouse input.
        auto* w = static_cast<CComponentWindow*>(CComponentControl::CreateWindow(parent));
        w->onPress = [this, w](QMouseEvent* e) { Turn(w, e->position()); };
        w->onMove = [this, w](QMouseEvent* e) {
            if (e->buttons() & Qt::LeftButton) Turn(w, e->position());
        };
        return w;
    }

    void Paint(QPainter& p, const QRect& bounds) override {
        p.setRenderHint(QPainter::Antialiasing, true);
        const uint32_t bg = AmbientBackColor();
        p.fillRect(bounds, QColor(bg & 0xFF, (bg >> 8) & 0xFF, (bg >> 16) & 0xFF));
        const QRectF dial = DialRect(bounds);
        p.setPen(QPen(QColor(40, 40, 40), 2));
        p.setBrush(QColor(245, 245, 235));
        p.drawEllipse(dial);
        // The scale: ten steps over the sweep.
        const QPointF c = dial.center();
        const double r = dial.width() / 2;
        p.setPen(QPen(QColor(40, 40, 40), 1));
        for (int i = 0; i <= 10; ++i) {
            const double a = qDegreesToRadians(kStartAngle - kSweep * i / 10);
            // The sine is negated because y grows downwards in a widget while the angles run
            // counter-clockwise.
            const QPointF dir(std::cos(a), -std::sin(a));
            p.drawLine(c + dir * r * 0.78, c + dir * r * 0.92);
        }
        // The pointer.
        const double a = qDegreesToRadians(kStartAngle - kSweep * Fraction());
        const QPointF tip = c + QPointF(std::cos(a), -std::sin(a)) * r * 0.85;
        p.setPen(QPen(QColor(200, 0, 0), std::max(2.0, r / 12), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c, tip);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 40, 40));
        p.drawEllipse(c, r / 10, r / 10);
        p.setPen(QColor(20, 20, 20));
        const QString text = m_caption.isEmpty()
                                 ? QString::number(m_value, 'g', 4)
                                 : m_caption + u' ' + QString::number(m_value, 'g', 4);
        p.drawText(QRectF(dial.left(), c.y() + r * 0.35, dial.width(), r * 0.5), Qt::AlignCenter,
                   text);
    }

    QVariantMap PersistentProperties() const override {
        return {{QStringLiteral("Min"), m_min},
                {QStringLiteral("Max"), m_max},
                {QStringLiteral("Caption"), m_caption},
                {QStringLiteral("Source"), int(m_binding.sourceId)},
                {QStringLiteral("Channel"), int(m_binding.channel)},
                {QStringLiteral("Attribute"), int(m_binding.attribute)}};
    }
    void RestoreProperties(const QVariantMap& p) override {
        const auto number = [&p](const char* key, double fallback) {
            // A missing or non-numeric property clears ok, and the member keeps its present value.
            bool ok = false;
            const double v = p.value(QLatin1String(key)).toDouble(&ok);
            return ok && std::isfinite(v) ? v : fallback;
        };
        m_min = number("Min", m_min);
        m_max = number("Max", m_max);
        m_caption = p.value(QStringLiteral("Caption"), m_caption).toString().left(63);
        m_binding.sourceId = uint32_t(number("Source", m_binding.sourceId)) & 0xFFFF;
        m_binding.channel = uint32_t(number("Channel", m_binding.channel)) & 0xFFFF;
        m_binding.attribute = uint16_t(uint32_t(number("Attribute", m_binding.attribute)) & 0xFF);
    }

private:
    // The largest square that fits with a small margin: a window of 100 by 60 gives a dial 56
    // wide. Paint and Turn both use it, so the mouse angle is measured about the drawn centre. The
    // floor of 4 keeps a radius in a tiny window.
    static QRectF DialRect(const QRect& bounds) {
        const double side = std::max(4, std::min(bounds.width(), bounds.height()) - 4);
        return QRectF(bounds.center().x() - side / 2 + 0.5, bounds.center().y() - side / 2 + 0.5,
                      side, side);
    }
    double Fraction() const {
        // Equal or reversed limits would divide by zero or run backwards, so the pointer rests at
        // the start. Otherwise a value outside the limits stops at the nearer end, while the text
        // still shows it in full.
        if (!(m_max > m_min)) return 0.0;
        return std::clamp((m_value - m_min) / (m_max - m_min), 0.0, 1.0);
    }

    // The operator turns the pointer to a point of the window: the value
    // there goes to the channel as the logged-in operator writes it.
    void Turn(QWidget* window, QPointF at) {
        if (!UserMode() || !m_running) return;
        const QPointF c = DialRect(window->rect()).center();
        double a = qRadiansToDegrees(std::atan2(-(at.y() - c.y()), at.x() - c.x()));
        // Degrees clockwise from the start of the scale. The added 720 keeps the argument of fmod
        // positive: straight up is 90, so 225 - 90 + 720 = 855, which leaves 135, half the sweep.
        double t = std::fmod(kStartAngle - a + 720.0, 360.0);
        // A point in the gap goes to the nearer end: t = 340 is past the middle at 315 and gives
        // the minimum, t = 290 gives the maximum.
        if (t > kSweep) t = t > kSweep + (360.0 - kSweep) / 2 ? 0.0 : kSweep;
        const double value = m_min + (m_max - m_min) * t / kSweep;
        SetValue(value);
        // Channel 0xFFFF stands for no binding; the dial still turns, but nothing is written.
        if (m_session && m_binding.channel != 0xFFFF) {
            uint32_t raw;
            if (m_integer) {
                // Rounded to the nearest integer and sent as two's complement, the form OnValue
                // reads back: -1 goes out as 0xFFFFFFFF.
                raw = uint32_t(int32_t(std::lround(value)));
            } else {
                const float f = float(value);
                std::memcpy(&raw, &f, 4);
            }
            m_session->WriteValue(uint16_t(m_binding.channel), uint8_t(m_binding.attribute), raw);
        }
        if (!EventsFrozen()) emit Turned();
    }

    double m_value = 0.0;
    double m_min = 0.0;
    double m_max = 100.0;
    QString m_caption;
    ItemBindingRec m_binding{0, 0xFFFF, 0, 0};
    ComPtr<IComponentSession> m_session;
    QString m_operator;
    bool m_running = false;
    bool m_integer = false;
};

}  // namespace

class CDeviceControlPlugin : public QObject, public IHostedComponentFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID SKENVAR_COMPONENT_FACTORY_IID FILE "devicecontrol.json")
    Q_INTERFACES(IHostedComponentFactory)
public:
    HRESULT CreateInstance(const CLSID& clsid, const IID& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // The class is checked before anything is made, and out is already null by then, so a
        // refusal leaves the caller no stale pointer.
        if (clsid != PointerDeviceClsid()) return REGDB_E_CLASSNOTREG;
        ComPtr<CDeviceControl> control = MakeCom<CDeviceControl>();
        return control->QueryInterface(iid, out);
    }
};

#include "devicecontrol.moc"
