// The suite's alarm viewer: the user messages of the loaded channel base, as
// the logged-in operator reads them, filtered by its filters, one line each;
// while the screens run, a double click acknowledges a message in the
// operator's session. Its filters and general settings are the records the
// node's XML is written from.

#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>
#include <cstring>

#include "suite/components/componentkit.h"

namespace {

// A pattern of the filters ('*' any run, '?' one character), as a whole match.
bool Matches(const QString& pattern, const QString& text) {
    // An empty pattern takes every text; anchored as below, it would match only an empty one.
    if (pattern.isEmpty()) return true;
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(
                                    pattern, QRegularExpression::UnanchoredWildcardConversion),
                                QRegularExpression::CaseInsensitiveOption);
    // The first search succeeds on any part of the text, so the anchored second one decides:
    // pattern "1?" finds "12" inside "A12", but the whole-text match then fails because of the
    // leading A.
    return re.match(text).hasMatch() &&
           QRegularExpression(QRegularExpression::anchoredPattern(re.pattern()),
                              QRegularExpression::CaseInsensitiveOption)
               .match(text)
               .hasMatch();
}

// Caches in m_lines the messages that pass the filters; Refresh alone fills it, and painting,
// Lines and AcknowledgeLine read it. Refresh runs on a new session, a login, a changed setting, a
// mode switch, a double click and each timer tick. m_filters is never empty, which the properties
// working on its first record rely on.
class CAlarmViewer final : public CComponentControl,
                           public IServerConnection,
                           public IAlarmViewerSettings,
                           public ISpecifyComponentPages {
    Q_OBJECT
    Q_PROPERTY(int Rows READ Rows WRITE SetRows)
    Q_PROPERTY(QString FilterName READ FilterName WRITE SetFilterName)
    Q_PROPERTY(QString MessagePattern READ MessagePattern WRITE SetMessagePattern)
    Q_PROPERTY(QString ClassPattern READ ClassPattern WRITE SetClassPattern)
    Q_PROPERTY(QStringList Lines READ Lines)
public:
    // Holds for SetFilters and for restored contents alike, so neither way can bring in more
    // filters than the other.
    static constexpr int kMaxFilters = 64;

    CAlarmViewer() : CComponentControl(AlarmViewerClsid(), QStringLiteral("Alarm viewer")) {
        // One filter exists from the start because the filter properties use front() without a
        // check.
        m_filters.resize(1);
        // Only the interval is set here; UserModeChanged starts and stops the timer.
        m_poll.setInterval(1000);
        QObject::connect(&m_poll, &QTimer::timeout, this, [this] { Refresh(); });
    }
    SKV_COMPONENT_UNKNOWN()

    int Rows() const { return int(m_general.rows); }
    // Out-of-range values are clamped, not refused: 5000 becomes 1000 and -3 becomes 0. Zero has
    // its own meaning in Paint, as many lines as fit.
    void SetRows(int rows) {
        m_general.rows = uint32_t(std::clamp(rows, 0, 1000));
        Changed();
    }
    // This property and the two pattern properties reach the first filter only; further filters
    // are read and set through GetFilters and SetFilters.
    QString FilterName() const { return RecordText(m_filters.front().filterName); }
    void SetFilterName(const QString& s) {
        SetRecordText(m_filters.front().filterName, s);
        Changed();
    }
    QString MessagePattern() const { return RecordText(m_filters.front().messagePattern); }
    void SetMessagePattern(const QString& s) {
        SetRecordText(m_filters.front().messagePattern, s);
        Changed();
    }
    QString ClassPattern() const { return RecordText(m_filters.front().codePattern); }
    void SetClassPattern(const QString& s) {
        SetRecordText(m_filters.front().codePattern, s);
        Changed();
    }
    // The lines shown: "<class> <text>".
    QStringList Lines() const {
        QStringList out;
        for (const Line& l : m_lines) out << l.text;
        return out;
    }

    // ----- IServerConnection -----
    HRESULT SetChannelValues(IComponentSession* session) override {
        // The session is kept for later refreshes and acknowledgements. With a null session
        // Refresh leaves the list empty.
        m_session = ComPtr<IComponentSession>(session);
        Refresh();
        return S_OK;
    }
    // The login's arguments are not needed: what the operator may read comes from the session, so
    // the messages are simply read again.
    HRESULT SetLogin(const QString&, uint8_t, uint8_t) override {
        Refresh();
        return S_OK;
    }

    // ----- IAlarmViewerSettings -----
    HRESULT GetFilters(std::vector<AlarmFilterRec>* out) override {
        if (!out) return E_POINTER;
        *out = m_filters;
        return S_OK;
    }
    HRESULT SetFilters(const std::vector<AlarmFilterRec>& filters) override {
        // An empty list is refused because the properties need a first filter. A refused call
        // leaves the present filters as they were.
        if (filters.empty() || filters.size() > kMaxFilters) return E_INVALIDARG;
        m_filters = filters;
        Changed();
        return S_OK;
    }
    HRESULT GetGeneral(AlarmViewerGeneral* out) override {
        if (!out) return E_POINTER;
        *out = m_general;
        return S_OK;
    }
    HRESULT SetGeneral(const AlarmViewerGeneral& general) override {
        m_general = general;
        Changed();
        return S_OK;
    }

    // ----- ISpecifyComponentPages -----
    // The editor's page of the properties: rows, the filter's name and its
    // class and message patterns.
    HRESULT GetPages(std::vector<CLSID>* out) override {
        if (!out) return E_POINTER;
        *out = {DispatchPageClsid()};
        return S_OK;
    }
    // No page is built here for any class; GetPages only names the class of the page to use.
    HRESULT CreatePage(const CLSID&, IComponentPropertyPage** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return REGDB_E_CLASSNOTREG;
    }

    // Reads the messages again and keeps those the filters pass.
    void Refresh() {
        // Cleared before reading, so that a missing session or a failed read shows an empty list
        // and not the messages of an earlier one.
        m_lines.clear();
        std::vector<UserMessageRec> messages;
        if (m_session && SUCCEEDED(m_session->GetUserMessages(&messages))) {
            for (size_t i = 0; i < messages.size(); ++i) {
                // The class is a single character, so the class pattern is matched against a text
                // of length one.
                const QString cls(QChar(messages[i].messageClass));
                const QString text = RecordText(messages[i].text);
                if (!Passes(cls, text)) continue;
                m_lines.push_back({int32_t(i), cls + u' ' + text});
            }
        }
        Repaint();
    }

    // Acknowledges the message of a shown line, in the operator's session;
    // a method of the control, as its double click calls it.
    Q_INVOKABLE HRESULT AcknowledgeLine(int line) {
        // Nothing is acknowledged in design mode, without a session or for a line outside the
        // list, so a double click below the last message has no effect on the server.
        if (!UserMode() || !m_session || line < 0 || size_t(line) >= m_lines.size())
            return E_INVALIDARG;
        return m_session->AcknowledgeUserMessage(m_lines[size_t(line)].number);
    }

protected:
    // Each cast yields the address of that base within the object; with several bases these
    // differ, and a plain this returned as void* would point to the wrong one.
    void* QueryOther(const IID& iid) override {
        if (iid == IServerConnection::Iid()) return static_cast<IServerConnection*>(this);
        if (iid == IAlarmViewerSettings::Iid()) return static_cast<IAlarmViewerSettings*>(this);
        if (iid == ISpecifyComponentPages::Iid()) return static_cast<ISpecifyComponentPages*>(this);
        return nullptr;
    }
    QWidget* CreateWindow(QWidget* parent) override {
        QWidget* w = CComponentControl::CreateWindow(parent);
        // CComponentWindow offers hooks for press, move and release but none for a double click,
        // so that event is caught by a filter on the window.
        w->installEventFilter(this);
        return w;
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonDblClick) {
            // The filter is installed only on the window made in CreateWindow, so the watched
            // object is a widget.
            auto* w = static_cast<QWidget*>(watched);
            const int line = int(static_cast<QMouseEvent*>(event)->position().y()) / LineHeight(w);
            AcknowledgeLine(line);
            Refresh();
            // Consuming the event keeps QWidget from handling the double click as another press.
            return true;
        }
        return CComponentControl::eventFilter(watched, event);
    }
    // Polls the session only while the screens run; the refresh after either switch brings the
    // list up to date at once.
    void UserModeChanged(bool on) override {
        if (on)
            m_poll.start();
        else
            m_poll.stop();
        Refresh();
    }
    void Paint(QPainter& p, const QRect& bounds) override {
        p.fillRect(bounds, QColor(255, 255, 240));
        p.setPen(QColor(120, 120, 120));
        // One pixel less on the right and bottom, as drawRect with a thin pen would otherwise draw
        // those edges outside the bounds.
        p.drawRect(bounds.adjusted(0, 0, -1, -1));
        // The same formula as LineHeight, but taken from the painter, because Draw can paint
        // without any window. Change both together or double clicks hit the wrong line.
        const int h = std::max(12, p.fontMetrics().height() + 2);
        // With rows at 0 only whole lines that fit are shown: a height of 100 at 18 per line gives
        // 5.
        const int shown = m_general.rows ? int(m_general.rows) : bounds.height() / h;
        p.setPen(QColor(150, 0, 0));
        for (int i = 0; i < int(m_lines.size()) && i < shown; ++i)
            p.drawText(QRect(bounds.left() + 4, bounds.top() + i * h, bounds.width() - 8, h),
                       Qt::AlignLeft | Qt::AlignVCenter, m_lines[size_t(i)].text);
    }
    // The filters are stored as the raw memory of their records, so the layout of AlarmFilterRec
    // is part of the saved format and the record must stay plainly copyable.
    QVariantMap PersistentProperties() const override {
        QByteArray filters(reinterpret_cast<const char*>(m_filters.data()),
                           qsizetype(m_filters.size() * sizeof(AlarmFilterRec)));
        return {{QStringLiteral("Filters"), filters},
                {QStringLiteral("Flags"), int(m_general.flags)},
                {QStringLiteral("Rows"), int(m_general.rows)}};
    }
    void RestoreProperties(const QVariantMap& p) override {
        const QByteArray filters = p.value(QStringLiteral("Filters")).toByteArray();
        const size_t n = size_t(filters.size()) / sizeof(AlarmFilterRec);
        // Only a whole number of records, from 1 to 64, is accepted. A missing entry gives n = 0,
        // and the filters then stay as they are.
        if (n >= 1 && n <= kMaxFilters && size_t(filters.size()) % sizeof(AlarmFilterRec) == 0) {
            m_filters.resize(n);
            std::memcpy(m_filters.data(), filters.constData(), size_t(filters.size()));
        }
        // Missing flags keep their present value, whereas missing rows on the next line fall back
        // to 0.
        m_general.flags = uint32_t(p.value(QStringLiteral("Flags"), int(m_general.flags)).toInt());
        m_general.rows = uint32_t(std::clamp(p.value(QStringLiteral("Rows"), 0).toInt(), 0, 1000));
    }

private:
    struct Line {
        int32_t number;  // in the server's list
        QString text;
    };
    // The floor of 12 also keeps the divisor in eventFilter from being zero.
    static int LineHeight(const QWidget* w) { return std::max(12, w->fontMetrics().height() + 2); }
    // Common end of the setters: marks the control as needing a save and filters the messages
    // anew.
    void Changed() {
        SetDirty();
        Refresh();
    }
    // A message passes when any filter's class and message patterns take it.
    bool Passes(const QString& cls, const QString& text) const {
        // Within one filter both patterns must match, while between filters one is enough. A
        // filter with an empty class pattern and message pattern "*pump*" takes such messages of
        // every class. The filter's name plays no part.
        for (const AlarmFilterRec& f : m_filters)
            if (Matches(RecordText(f.codePattern), cls) &&
                Matches(RecordText(f.messagePattern), text))
                return true;
        return false;
    }

    std::vector<AlarmFilterRec> m_filters;
    AlarmViewerGeneral m_general;
    std::vector<Line> m_lines;
    ComPtr<IComponentSession> m_session;
    QTimer m_poll;
};

}  // namespace

class CAlarmViewerPlugin : public QObject, public IHostedComponentFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID SKENVAR_COMPONENT_FACTORY_IID FILE "alarmviewer.json")
    Q_INTERFACES(IHostedComponentFactory)
public:
    HRESULT CreateInstance(const CLSID& clsid, const IID& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (clsid != AlarmViewerClsid()) return REGDB_E_CLASSNOTREG;
        // The local pointer holds the viewer during the query; if the interface is refused, the
        // viewer goes away with it.
        ComPtr<CAlarmViewer> viewer = MakeCom<CAlarmViewer>();
        return viewer->QueryInterface(iid, out);
    }
};

#include "alarmviewer.moc"
