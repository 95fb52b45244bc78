// A small component plugin for the tests: controls of both binding modes
// that log what the editor asks of them, so that tests read the calls back
// through the control's "Log" property.
//   form-kept:   no binding interface; the form keeps its bindings
//   single:      keeps one binding (IChannelBinding)
//   list:        keeps a list of bindings (IChannelBinding and IMultiBinding)
//   broken:      cannot read its own state back
//   adapted:     wants its one binding kept by the editor's binding adapter
// Writing the property "Fire" raises the event of that dispatch id.

#include <QPainter>
#include <cmath>
#include <cstring>

#include "suite/components/componentkit.h"
#include "tests/forms/hosted/testcomponentids.h"

namespace {

// Fixed when the control is created, from the class id asked for. It decides which interfaces
// QueryOther hands out, whether GetBindings answers and whether Load succeeds.
enum class Kind { FormKept, Single, List, Broken, Adapted };

// One class serves all five kinds. It inherits every interface whatever its kind, and the editor
// sees a difference only because QueryOther refuses those that the kind should not have. A new
// kind therefore needs a branch in CreateInstance and a decision in QueryOther.
class CTestControl final : public CComponentControl,
                           public IChannelBinding,
                           public IMultiBinding,
                           public IServerConnection,
                           public ISpecifyComponentPages,
                           public INeedsBindingAdapter {
    Q_OBJECT
    Q_PROPERTY(double Value READ Value WRITE SetValue)
    Q_PROPERTY(double Min MEMBER m_min)
    Q_PROPERTY(double Max MEMBER m_max)
    Q_PROPERTY(double Level MEMBER m_level)
    Q_PROPERTY(int Count MEMBER m_count)
    Q_PROPERTY(QString Text MEMBER m_text)
    Q_PROPERTY(QString Setting READ Setting WRITE SetSetting NOTIFY SettingChanged)
    Q_PROPERTY(QStringList Log READ Log)
    Q_PROPERTY(int Fire READ Fire WRITE SetFire)
    Q_PROPERTY(bool Special MEMBER m_special)
    Q_PROPERTY(bool Wants MEMBER m_wants)
    Q_PROPERTY(bool ListsBindingPage MEMBER m_listsBindingPage)
    Q_PROPERTY(int BoundSource MEMBER m_boundSource)
    Q_PROPERTY(int BoundChannel MEMBER m_boundChannel)
    Q_PROPERTY(int BoundAttribute MEMBER m_boundAttribute)
public:
    CTestControl(Kind kind, const CLSID& clsid)
        : CComponentControl(clsid, QStringLiteral("Test control")), m_kind(kind) {}
    SKV_COMPONENT_UNKNOWN()

    double Value() const { return m_value; }
    // Adds a log line even when the value is unchanged, so tests can count the writes.
    void SetValue(double v) {
        m_value = v;
        Note(QStringLiteral("Value %1").arg(v));
        Repaint();
    }
    QString Setting() const { return m_setting; }
    // Leaves no line in the log, but marks the control as changed and emits the notify signal,
    // also when the text is the same as before.
    void SetSetting(const QString& s) {
        m_setting = s;
        SetDirty();
        emit SettingChanged();
    }
    QStringList Log() const { return m_log; }
    int Fire() const { return 0; }
    void SetFire(int id) {
        // Checked before the ids, so frozen events silence the site's property notice for -550 as
        // well as the signals. An id not handled below does nothing.
        if (EventsFrozen()) return;
        if (id == 1) emit Changed1();
        if (id == 2) emit Changed2();
        if (id == 3) emit Changed3();
        if (id == -550) {
            // The bindings changed: the site hears it as a property notice,
            // and an adapter as an event.
            if (Site()) Site()->OnChanged(DISPID_REFRESH);
            emit Refresh();
        }
    }

    // ----- IChannelBinding -----
    HRESULT GetBinding(ItemBindingRec* out) override {
        // With no binding stored the call still succeeds and reports channel 0xFFFF, so callers
        // must look at the channel and not at the result to know whether something is bound.
        if (!out) return E_POINTER;
        *out = m_list.empty() ? ItemBindingRec{0, 0xFFFF, 0, 0} : m_list.front();
        return S_OK;
    }
    HRESULT SetBinding(const ItemBindingRec* b) override {
        if (!b) return E_POINTER;
        // Only the first entry is replaced: setting c on the list a, b leaves c, b. An empty list
        // grows to one entry, which keeps GetBinding and SetBinding a matching pair in the single
        // and the list kind.
        if (m_list.empty())
            m_list.push_back(*b);
        else
            m_list.front() = *b;
        Note(QStringLiteral("SetBinding %1 %2 %3")
                 .arg(b->sourceId)
                 .arg(b->channel)
                 .arg(b->attribute));
        SetDirty();
        return S_OK;
    }
    HRESULT SetDataLink(IUnknown*) override { return S_OK; }
    HRESULT GetBindings(std::vector<ItemBindingRec>* out) override {
        // Tested before the pointer, so a control of another kind answers E_NOTIMPL even for a
        // null argument.
        if (m_kind != Kind::List) return E_NOTIMPL;
        if (!out) return E_POINTER;
        *out = m_list;
        return S_OK;
    }
    HRESULT GetSpecialFlag(bool* out) override {
        if (!out) return E_POINTER;
        *out = m_special;
        return S_OK;
    }
    HRESULT SetResultObject(IUnknown*) override { return S_OK; }
    HRESULT SetChannelBase(IUnknown*) override { return S_OK; }
    HRESULT OnValue(const ItemBindingRec& b, const ComponentValueTime& t, uint16_t quality,
                    uint32_t raw) override {
        // The raw value is logged as an unsigned number and not converted: the bits of the float
        // 42.5 read "raw1110048768". The milliseconds are not padded, so 7 seconds and 5
        // milliseconds give "t7.5".
        Note(QStringLiteral("OnValue %1 %2 t%3.%4 q%5 raw%6")
                 .arg(b.channel)
                 .arg(b.attribute)
                 .arg(t.seconds)
                 .arg(t.milliseconds)
                 .arg(quality)
                 .arg(raw));
        return S_OK;
    }
    HRESULT GetStateFlag(bool* out) override {
        if (!out) return E_POINTER;
        *out = true;
        return S_OK;
    }
    HRESULT WantsText(bool* out) override {
        if (!out) return E_POINTER;
        *out = m_wants;
        return S_OK;
    }
    HRESULT SetText(const QString& text) override {
        // Logs the length of the text, not the text itself.
        Note(QStringLiteral("SetText %1").arg(text.size()));
        return S_OK;
    }
    HRESULT SetRunMode(bool on) override {
        Note(QStringLiteral("SetRunMode %1").arg(on ? 1 : 0));
        return S_OK;
    }

    // ----- IMultiBinding -----
    HRESULT SetBindings(const std::vector<ItemBindingRec>& list) override {
        // Replaces the whole list, and an empty one removes all bindings. Only the count goes into
        // the log; the entries are read back through GetBindings.
        m_list = list;
        Note(QStringLiteral("SetBindings %1").arg(list.size()));
        SetDirty();
        return S_OK;
    }

    // ----- IServerConnection -----
    HRESULT SetChannelValues(IComponentSession* session) override {
        m_session = ComPtr<IComponentSession>(session);
        return S_OK;
    }
    HRESULT SetLogin(const QString& name, uint8_t screens, uint8_t commands) override {
        Note(QStringLiteral("SetLogin %1 %2 %3").arg(name).arg(screens).arg(commands));
        return S_OK;
    }

    // ----- ISpecifyComponentPages -----
    HRESULT GetPages(std::vector<CLSID>* out) override {
        if (!out) return E_POINTER;
        // Cleared first so that ids already in the caller's vector are not taken for pages of this
        // control.
        out->clear();
        if (m_listsBindingPage) out->push_back(BindingPageClsid());
        return S_OK;
    }
    HRESULT CreatePage(const CLSID&, IComponentPropertyPage**) override {
        // Refuses every page, the binding page named by GetPages included: this control only lists
        // it and cannot make it.
        return REGDB_E_CLASSNOTREG;
    }

    HRESULT Load(IComponentStorage* storage) override {
        // Fails before the base class touches the storage, so nothing is restored and the members
        // keep their initial values.
        if (m_kind == Kind::Broken) return E_FAIL;
        return CComponentControl::Load(storage);
    }

signals:
    void Changed1();
    void Changed2();
    void Changed3();
    void Refresh();
    void SettingChanged();

protected:
    // The result travels as a void pointer, so each branch must cast to the exact interface first.
    // With several base classes each interface lies at its own address within the object, and
    // returning plain "this" would hand out the wrong one.
    void* QueryOther(const IID& iid) override {
        if (iid == IServerConnection::Iid()) return static_cast<IServerConnection*>(this);
        if (iid == ISpecifyComponentPages::Iid()) return static_cast<ISpecifyComponentPages*>(this);
        if (iid == INeedsBindingAdapter::Iid() && m_kind == Kind::Adapted)
            return static_cast<INeedsBindingAdapter*>(this);
        // Must stay ahead of the two binding checks. These kinds inherit the binding interfaces
        // too, and this return is what hides them. Past it, the single kind gives only
        // IChannelBinding and the list kind gives both.
        if (m_kind == Kind::FormKept || m_kind == Kind::Broken || m_kind == Kind::Adapted)
            return nullptr;
        if (iid == IChannelBinding::Iid()) return static_cast<IChannelBinding*>(this);
        if (iid == IMultiBinding::Iid() && m_kind == Kind::List)
            return static_cast<IMultiBinding*>(this);
        return nullptr;
    }
    void Paint(QPainter& p, const QRect& bounds) override {
        // A bar as high as the value is of the range, in blue on white.
        p.fillRect(bounds, Qt::white);
        // An empty or reversed range draws no bar, which also avoids dividing by zero. Values
        // outside the range are held at its ends.
        const double f =
            m_max > m_min ? std::clamp((m_value - m_min) / (m_max - m_min), 0.0, 1.0) : 0;
        const int h = int(bounds.height() * f);
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. For a height of 200
        // from row 0 and a value of 42.5 in 0..100, h is 85 and the bar covers rows 115 to 199.
        p.fillRect(QRect(bounds.left(), bounds.bottom() - h + 1, bounds.width(), h), Qt::blue);
    }
    // Value, Level, Count, Text and the log are not part of the saved state. Bindings go under B0,
    // B1 and so on as "source channel attribute"; the fourth field of the record is not saved.
    QVariantMap PersistentProperties() const override {
        QVariantMap m{{QStringLiteral("Setting"), m_setting},
                      {QStringLiteral("Min"), m_min},
                      {QStringLiteral("Max"), m_max}};
        for (size_t i = 0; i < m_list.size(); ++i)
            m.insert(QStringLiteral("B%1").arg(i), QStringLiteral("%1 %2 %3")
                                                       .arg(m_list[i].sourceId)
                                                       .arg(m_list[i].channel)
                                                       .arg(m_list[i].attribute));
        return m;
    }
    void RestoreProperties(const QVariantMap& p) override {
        // A missing Setting becomes empty, whereas a missing Min or Max keeps its present value.
        m_setting = p.value(QStringLiteral("Setting")).toString();
        m_min = p.value(QStringLiteral("Min"), m_min).toDouble();
        m_max = p.value(QStringLiteral("Max"), m_max).toDouble();
        m_list.clear();
        // Stops at the first missing number, so the keys must run without gaps: with B0 and B2
        // only B0 is read. An entry that does not split into three parts ends the reading too, and
        // the ones before it are kept.
        for (int i = 0; p.contains(QStringLiteral("B%1").arg(i)); ++i) {
            const QStringList parts = p.value(QStringLiteral("B%1").arg(i)).toString().split(u' ');
            if (parts.size() != 3) break;
            m_list.push_back(
                {parts[0].toUInt(), parts[1].toUInt(), uint16_t(parts[2].toUInt()), 0});
        }
    }

private:
    void Note(const QString& line) { m_log.append(line); }

    Kind m_kind;
    double m_value = 0;
    double m_min = 0;
    double m_max = 100;
    double m_level = 0;
    int m_count = 0;
    QString m_text;
    QString m_setting;
    // Only ever appended to, so a test that checks one step has to allow for the lines of the
    // steps before it.
    QStringList m_log;
    // Shared by the single and the multiple binding calls; the first entry is the one that
    // GetBinding reports.
    std::vector<ItemBindingRec> m_list;
    ComPtr<IComponentSession> m_session;
    bool m_special = false;
    bool m_wants = false;
    bool m_listsBindingPage = false;
    // These three are plain properties with no tie to m_list: writing them neither changes what
    // GetBinding returns nor marks the control as changed.
    int m_boundSource = 0;
    int m_boundChannel = 0xFFFF;
    int m_boundAttribute = 0;
};

}  // namespace

class CTestComponentPlugin : public QObject, public IHostedComponentFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID SKENVAR_COMPONENT_FACTORY_IID FILE "testcomponent.json")
    Q_INTERFACES(IHostedComponentFactory)
public:
    // The output is nulled before the class is looked up, so an unknown class leaves the caller
    // with null and not with an old pointer.
    HRESULT CreateInstance(const CLSID& clsid, const IID& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        Kind kind;
        if (clsid == testcomponent::FormKeptClsid())
            kind = Kind::FormKept;
        else if (clsid == testcomponent::SingleClsid())
            kind = Kind::Single;
        else if (clsid == testcomponent::ListClsid())
            kind = Kind::List;
        else if (clsid == testcomponent::BrokenClsid())
            kind = Kind::Broken;
        else if (clsid == testcomponent::AdaptedClsid())
            kind = Kind::Adapted;
        else
            return REGDB_E_CLASSNOTREG;
        // The local pointer keeps the control alive while the interface is asked for. By the COM
        // rules QueryInterface gives the caller a reference of its own, and if it refuses the
        // interface the control goes away on return.
        ComPtr<CTestControl> control = MakeCom<CTestControl>(kind, clsid);
        return control->QueryInterface(iid, out);
    }
};

#include "testcomponent.moc"
