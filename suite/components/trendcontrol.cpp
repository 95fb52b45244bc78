// The suite's trend controls: the Universal trend (values of its curves
// over time) and the Profile (the curves' latest values side by side). Both
// keep their settings and curves behind the trend settings interface, from
// which the node's XML is written, keep their curves' bindings as a list
// (counted apart, as trends are), sample the values they are given and draw
// through the Trends form's plot.

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>

#include "forms/trends/trendctl.h"
#include "forms/trends/trendcurve.h"
#include "forms/trends/trendplot.h"
#include "platform/gdi/painterdc.h"
#include "platform/io/binaryreader.h"
#include "platform/io/binarywriter.h"
#include "suite/components/componentkit.h"

namespace {

// Collects channel values for up to 16 curves and renders them into an image with a CTrendCtl that
// is built when needed. Setters, the property page and a restored state change m_s or m_curves and
// mark the plot stale; the next Paint, or the next value that has to be sampled, builds it anew.
// OnValue files each value in the rings of the matching curves; the Universal trend also samples
// into the CTrendCtl, while the Profile draws the newest entry of each ring over the plot.
// m_curves and m_samples run parallel by index, so code that changes the number of curves must
// resize both and mark the plot stale.
const CLSID& CurvesPageClsid() {
    static const CLSID id = MakeGuid("{992715D4-22E1-4649-9316-450A2B26ED5B}");
    return id;
}

// Checked by ReadCurves, SetCurves and the page's Add button alike, so a list accepted by one is
// accepted by the others.
constexpr int kMaxCurves = 16;
// Has to stay within 16 bits, as the settings keep the number of points in a uint16_t.
constexpr int kMaxPoints = 20000;

struct Sample {
    int64_t seconds;
    uint16_t milliseconds;
    double value;
};

// Red is in the lowest byte, as in a Windows COLORREF: 0x000000C0 gives red 192, green 0, blue 0.
QColor FromColorRef(uint32_t c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Packs the curves into one byte array, since the property stream has no type for a list. The
// fields carry no tags or version, so their order and widths must match ReadCurves exactly, and a
// change to either makes states already saved unreadable.
QByteArray WriteCurves(const std::vector<TrendControlCurve>& curves) {
    BinaryWriter w;
    w.U32(uint32_t(curves.size()));
    for (const TrendControlCurve& c : curves) {
        w.U32(c.source);
        w.U32(c.channel);
        w.I16(c.attribute);
        w.F32(c.minimum);
        w.F32(c.maximum);
        w.U32(c.timeScale);
        w.U16(c.flags);
        w.U16(c.penStyle);
        w.U16(c.penWidth);
        w.U32(c.color);
        w.U8(c.marker);
        w.U16(c.panel);
        const QString name = c.name.left(TrendControlCurve::kMaxName);
        w.U16(uint16_t(name.size()));
        for (QChar ch : name) w.U16(ch.unicode());
    }
    return w.Take();
}

// Reads into a local list and hands it over only when every curve was good, so on false the
// caller's list is untouched. Running out of bytes arrives as a ReadError and counts as a refusal
// like the others.
bool ReadCurves(const QByteArray& bytes, std::vector<TrendControlCurve>* out) {
    try {
        BinaryReader r(bytes, QStringLiteral("Curves"));
        const uint32_t count = r.U32();
        // Checked before the vector is sized, so a damaged count cannot ask for a huge allocation.
        if (count > kMaxCurves) return false;
        std::vector<TrendControlCurve> curves(count);
        for (TrendControlCurve& c : curves) {
            c.source = r.U32();
            c.channel = r.U32();
            c.attribute = r.I16();
            c.minimum = r.F32();
            c.maximum = r.F32();
            c.timeScale = r.U32();
            c.flags = r.U16();
            c.penStyle = r.U16();
            c.penWidth = r.U16();
            c.color = r.U32();
            c.marker = r.U8();
            c.panel = r.U16();
            const uint16_t n = r.U16();
            // A longer name cannot come from WriteCurves, which cuts it to kMaxName, so the bytes
            // are taken as damaged.
            if (n > TrendControlCurve::kMaxName) return false;
            QString name(n, Qt::Uninitialized);
            for (int i = 0; i < n; ++i) name[i] = QChar(r.U16());
            c.name = name;
            // The limits go into divisions and axis scaling, where a NaN or an infinity would
            // spread to each point drawn.
            if (!std::isfinite(c.minimum) || !std::isfinite(c.maximum)) return false;
        }
        *out = std::move(curves);
        return true;
    } catch (const ReadError&) {
        return false;
    }
}

class CTrendControl;

// The control's own page: one line per curve.
class CCurvesPage final : public ComObject<IComponentPropertyPage> {
public:
    // text: the page's texts in the container's language.
    explicit CCurvesPage(std::function<QString(const char*)> text) : m_text(std::move(text)) {}
    HRESULT GetTitle(QString* out) override {
        *out = m_text("Curves");
        return S_OK;
    }
    // Takes the first object only and copies its curves; the edits stay in that copy until Apply.
    // The old target is dropped first, so after a failure Apply answers E_UNEXPECTED instead of
    // writing to the previous control.
    HRESULT SetObjects(const std::vector<IUnknown*>& objects) override {
        m_target.Reset();
        if (!objects.empty() && objects.front())
            m_target = ComPtr<IUnknown>(objects.front()).As<ITrendSettings>();
        if (!m_target) return E_NOINTERFACE;
        m_target->GetCurves(&m_curves);
        m_dirty = false;
        return S_OK;
    }
    QWidget* Activate(QWidget* parent) override;
    HRESULT IsPageDirty() override { return m_dirty ? S_OK : S_FALSE; }
    HRESULT Apply() override {
        if (!m_target) return E_UNEXPECTED;
        m_dirty = false;
        // SetCurves empties every ring, so applying even a new name starts the collected samples
        // afresh.
        return m_target->SetCurves(m_curves);
    }

private:
    std::function<QString(const char*)> m_text;
    ComPtr<ITrendSettings> m_target;
    // The page's working copy; the edit handlers reach into it by row number.
    std::vector<TrendControlCurve> m_curves;
    bool m_dirty = false;
};

class CTrendControl final : public CComponentControl,
                            public ITrendSettings,
                            public IChannelBinding,
                            public IMultiBinding,
                            public ISpecifyComponentPages {
    Q_OBJECT
    Q_PROPERTY(int Points READ Points WRITE SetPoints)
    Q_PROPERTY(int TimeRange READ TimeRange WRITE SetTimeRange)
    Q_PROPERTY(int TimeUnit READ TimeUnit WRITE SetTimeUnit)
    Q_PROPERTY(int HDivisions READ HDivisions WRITE SetHDivisions)
    Q_PROPERTY(int VDivisions READ VDivisions WRITE SetVDivisions)
    Q_PROPERTY(int Options READ Options WRITE SetOptions)
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
    Q_PROPERTY(int SampleCount READ SampleCount)
public:
    CTrendControl(bool profile)
        : CComponentControl(
              profile ? ProfileTrendClsid() : UniversalTrendClsid(),
              profile ? QStringLiteral("Profile trend") : QStringLiteral("Universal trend")),
          m_profile(profile) {
        m_s.points = 600;
        m_s.timeRange = 60;
        m_s.hDivisions = 6;
        m_s.vDivisions = 5;
        m_s.gridStyle = 2;
        m_s.gridWidth = 1;
        m_s.gridColor = 0x00A0A0A0;
        m_s.background = 0x00FFFFFF;
        // Negative as in a Windows LOGFONT: 11 is the height of the characters, not of the whole
        // cell.
        m_s.font.lfHeight = -11;
        m_s.font.lfWeight = 400;
        m_s.font.SetFaceName(QStringLiteral("DejaVu Sans"));
        m_s.labelWidth = 6;
        m_s.decimals = 1;
        m_s.options = 0x1 | 0x2 | 0x40;  // time labels, grid, value labels
        m_s.cursorStep = 1.0f;
        m_s.reserved1 = 2;
        m_s.axisWidth = 50;
        m_s.reserved2 = 70;
    }
    SKV_COMPONENT_UNKNOWN()

    int Points() const { return m_s.points; }
    void SetPoints(int n) {
        // Clamped before the cast, since a bare cast would wrap: 70000 would become 4464 instead
        // of 20000.
        m_s.points = uint16_t(std::clamp(n, 2, kMaxPoints));
        Changed();
    }
    int TimeRange() const { return int(m_s.timeRange); }
    void SetTimeRange(int n) {
        m_s.timeRange = uint32_t(std::clamp(n, 1, 1000000));
        Changed();
    }
    int TimeUnit() const { return m_s.timeUnit; }
    void SetTimeUnit(int n) {
        m_s.timeUnit = uint16_t(std::clamp(n, 0, 3));
        Changed();
    }
    int HDivisions() const { return m_s.hDivisions; }
    void SetHDivisions(int n) {
        m_s.hDivisions = uint16_t(std::clamp(n, 1, 100));
        Changed();
    }
    int VDivisions() const { return m_s.vDivisions; }
    void SetVDivisions(int n) {
        m_s.vDivisions = uint16_t(std::clamp(n, 1, 100));
        Changed();
    }
    int Options() const { return m_s.options; }
    void SetOptions(int n) {
        m_s.options = uint16_t(n);
        Changed();
    }
    QString Title() const { return m_s.hasName ? m_s.name : QString(); }
    void SetTitle(const QString& t) {
        m_s.name = t.left(127);
        // The flag follows the text, so setting an empty title removes the title strip in Paint.
        m_s.hasName = !m_s.name.isEmpty();
        Changed();
    }
    // The total over all curves, not the length of one ring: two curves with 600 samples each give
    // 1200.
    int SampleCount() const {
        size_t n = 0;
        for (const auto& s : m_samples) n += s.size();
        return int(n);
    }

    // ----- ITrendSettings -----
    HRESULT GetCurves(std::vector<TrendControlCurve>* out) override {
        if (!out) return E_POINTER;
        *out = m_curves;
        return S_OK;
    }
    // Replaces the whole list. Too many curves are refused before anything changes; otherwise each
    // curve gets an empty ring, because the old samples may belong to other channels or positions.
    HRESULT SetCurves(const std::vector<TrendControlCurve>& curves) override {
        if (curves.size() > kMaxCurves) return E_INVALIDARG;
        m_curves = curves;
        for (TrendControlCurve& c : m_curves) c.name = c.name.left(TrendControlCurve::kMaxName);
        m_samples.assign(m_curves.size(), {});
        Changed();
        return S_OK;
    }
    HRESULT GetSettings(TrendControlSettings* out) override {
        if (!out) return E_POINTER;
        *out = m_s;
        return S_OK;
    }
    HRESULT SetSettings(const TrendControlSettings& s) override {
        m_s = s;
        // Only the number of points is bounded here. The time range, divisions, label width and
        // decimals are stored as given, which is why BuildPlot limits them again before use.
        m_s.points = uint16_t(std::clamp<int>(m_s.points, 2, kMaxPoints));
        Changed();
        return S_OK;
    }

    // ----- IChannelBinding: the curves' channels -----
    HRESULT GetBinding(ItemBindingRec* out) override {
        if (!out) return E_POINTER;
        *out = m_curves.empty() ? ItemBindingRec{0, 0xFFFF, 0, 0}
                                : ItemBindingRec{m_curves[0].source, m_curves[0].channel,
                                                 uint16_t(m_curves[0].attribute), 0};
        return S_OK;
    }
    HRESULT SetBinding(const ItemBindingRec* b) override {
        if (!b) return E_POINTER;
        // A control without curves gets one to carry the binding, and its ring along with it, as
        // OnValue indexes m_samples by curve.
        if (m_curves.empty()) {
            m_curves.push_back(NewCurve());
            m_samples.emplace_back();
        }
        m_curves[0].source = b->sourceId;
        m_curves[0].channel = b->channel;
        m_curves[0].attribute = int16_t(b->attribute);
        Changed();
        return S_OK;
    }
    HRESULT SetDataLink(IUnknown*) override { return S_OK; }
    HRESULT GetBindings(std::vector<ItemBindingRec>* out) override {
        if (!out) return E_POINTER;
        out->clear();
        for (const TrendControlCurve& c : m_curves)
            out->push_back({c.source, c.channel, uint16_t(c.attribute), 0});
        return S_OK;
    }
    HRESULT GetSpecialFlag(bool* out) override {
        if (!out) return E_POINTER;
        *out = true;  // sampled whichever screen is shown
        return S_OK;
    }
    HRESULT SetResultObject(IUnknown*) override { return E_NOTIMPL; }
    HRESULT SetChannelBase(IUnknown*) override { return S_OK; }
    // Gives the value to every curve bound to this channel and attribute; the loop does not stop
    // at the first match, so two curves may show one channel with different limits. S_FALSE means
    // that no curve took it.
    HRESULT OnValue(const ItemBindingRec& b, const ComponentValueTime& time, uint16_t,
                    uint32_t raw) override {
        bool taken = false;
        for (size_t i = 0; i < m_curves.size(); ++i) {
            const TrendControlCurve& c = m_curves[i];
            if (c.channel != b.channel || uint16_t(c.attribute) != b.attribute) continue;
            double v;
            // Bit 0x1 of the curve's flags marks a signed integer: raw 0xFFFFFFFF is then -1,
            // while the same bits as a float are a NaN and would be skipped below.
            if (c.flags & 0x1) {
                v = double(int32_t(raw));
            } else {
                float f;
                std::memcpy(&f, &raw, 4);
                v = double(f);
            }
            if (!std::isfinite(v)) continue;
            std::deque<Sample>& ring = m_samples[i];
            // The newest sample goes to the back and the oldest leave at the front: with 600
            // points the 601st push drops one. It takes a loop because lowering the number of
            // points can leave several too many.
            ring.push_back({time.seconds, time.milliseconds, v});
            while (ring.size() > m_s.points) ring.pop_front();
            // m_latest gets its size in BuildPlot, so before the first build, or after a curve was
            // added, it can be shorter than m_curves.
            if (i < m_latest.size()) {
                const float f = float(v);
                std::memcpy(&m_latest[i], &f, 4);
            }
            taken = true;
        }
        // One sample a second of every curve, as the Trends form takes them.
        if (taken && !m_profile && time.seconds != m_lastSecond) {
            // A value may arrive before the first Paint, when m_trend is still null, or just after
            // a change of settings.
            if (m_plotStale || !m_trend) BuildPlot();
            // The sample covers all curves at once, taking for each whatever m_latest holds.
            // Further values within the same second only update m_latest and the rings, so values
            // at 100.2 and 100.7 seconds lead to one sample.
            m_trend->TakeSample(time.seconds, m_latest);
            m_trend->UpdateTimeAxis(false, false);
            m_lastSecond = time.seconds;
        }
        if (taken) Repaint();
        return taken ? S_OK : S_FALSE;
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
        // Each run draws its own samples.
        if (on) {
            // The rings are emptied for the Profile and the plot is rebuilt for the Universal
            // trend, whose form has buffers of its own. Stopping a run touches neither, so the
            // finished run stays on view.
            m_samples.assign(m_curves.size(), {});
            m_plotStale = true;
        }
        Repaint();
        return S_OK;
    }

    // ----- IMultiBinding -----
    HRESULT SetBindings(const std::vector<ItemBindingRec>& list) override {
        // Pairs bindings with curves by position, in the order GetBindings lists them, and never
        // adds a curve: of three bindings for two curves the third is ignored, and with one
        // binding the second curve keeps its own.
        for (size_t i = 0; i < list.size() && i < m_curves.size(); ++i) {
            m_curves[i].source = list[i].sourceId;
            m_curves[i].channel = list[i].channel;
            m_curves[i].attribute = int16_t(list[i].attribute);
        }
        Changed();
        return S_OK;
    }

    // ----- ISpecifyComponentPages -----
    HRESULT GetPages(std::vector<CLSID>* out) override {
        if (!out) return E_POINTER;
        *out = {CurvesPageClsid()};
        return S_OK;
    }
    HRESULT CreatePage(const CLSID& page, IComponentPropertyPage** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (page != CurvesPageClsid()) return REGDB_E_CLASSNOTREG;
        *out = MakeCom<CCurvesPage>([lcid = AmbientLocaleId()](const char* english) {
                   // The locale is read once, when the page is made, and captured by value, so the
                   // page needs no pointer to the control for its texts. Detach passes the page's
                   // reference to the caller, who has to release it.
                   return LocalText(lcid, english);
               }).Detach();
        return S_OK;
    }

    // A curve not yet bound (channel 0xFFFF), read as float because flag 0x1 is clear, and drawn
    // in a dark red. It is shared by SetBinding and the page's Add button, so both start from the
    // same defaults.
    static TrendControlCurve NewCurve() {
        TrendControlCurve c;
        c.channel = 0xFFFF;
        c.maximum = 100.0f;
        c.flags = 0x2;
        c.penWidth = 1;
        c.color = 0x000000C0;
        return c;
    }

protected:
    void* QueryOther(const IID& iid) override {
        if (iid == ITrendSettings::Iid()) return static_cast<ITrendSettings*>(this);
        if (iid == IChannelBinding::Iid()) return static_cast<IChannelBinding*>(this);
        if (iid == IMultiBinding::Iid()) return static_cast<IMultiBinding*>(this);
        if (iid == ISpecifyComponentPages::Iid()) return static_cast<ISpecifyComponentPages*>(this);
        return nullptr;
    }

    // Both controls draw through the Trends form's plot: the Universal
    // trend its samples over time, the Profile its curves' latest values
    // across the plot, on the plot's value axis and grid.
    void Paint(QPainter& p, const QRect& bounds) override {
        if (bounds.width() < 8 || bounds.height() < 8) return;
        // Building waits until here, so a row of property changes costs one rebuild instead of one
        // each.
        if (m_plotStale || !m_trend) BuildPlot();
        // The title, when there is one and room for it, in a strip above.
        const int title = m_s.hasName && bounds.height() > 60 ? 18 : 0;
        if (title) {
            p.fillRect(QRect(bounds.left(), bounds.top(), bounds.width(), title),
                       FromColorRef(m_s.background));
            p.setPen(Qt::black);
            p.drawText(QRect(bounds.left(), bounds.top(), bounds.width(), title), Qt::AlignCenter,
                       m_s.name);
        }
        const QRect area = bounds.adjusted(0, title, 0, 0);
        // The cap of 4096 each way bounds the image to 64 MiB at four bytes a pixel; of a larger
        // area only the upper left part is drawn.
        QImage image(area.size().boundedTo(QSize(4096, 4096)), QImage::Format_RGB32);
        image.fill(FromColorRef(m_s.background));
        {
            // The inner block ends this device context before PaintProfile's painter opens on the
            // same image, since Qt allows one active painter on an image at a time.
            PainterDC dc(&image);
            dc.SelectPalette(m_palette);
            CTrendPlotWnd& plot = m_trend->Plot();
            const CRect rect(0, 0, image.width(), image.height());
            if (m_profile) {
                // Laid out for the image and kept so, for the profile's points.
                plot.SetClientSize(CSize(rect.Width(), rect.Height()));
                plot.FitToClient(dc);
                plot.Draw(dc);
            } else {
                plot.DrawInto(dc, rect);
            }
        }
        if (m_profile) {
            // Comes after the plot is drawn, both to lie on top of it and because PaintProfile
            // reads the geometry that FitToClient has just laid out.
            QPainter ip(&image);
            PaintProfile(ip);
        }
        p.drawImage(area.topLeft(), image);
    }

    // The names must match those read in RestoreProperties. The numbers are widened to int or
    // double, as the property stream has no narrower types.
    QVariantMap PersistentProperties() const override {
        return {{QStringLiteral("Points"), int(m_s.points)},
                {QStringLiteral("TimeRange"), int(m_s.timeRange)},
                {QStringLiteral("TimeUnit"), int(m_s.timeUnit)},
                {QStringLiteral("HDivisions"), int(m_s.hDivisions)},
                {QStringLiteral("VDivisions"), int(m_s.vDivisions)},
                {QStringLiteral("GridStyle"), int(m_s.gridStyle)},
                {QStringLiteral("GridWidth"), int(m_s.gridWidth)},
                {QStringLiteral("GridColor"), int(m_s.gridColor)},
                {QStringLiteral("Background"), int(m_s.background)},
                {QStringLiteral("LabelWidth"), int(m_s.labelWidth)},
                {QStringLiteral("Decimals"), int(m_s.decimals)},
                {QStringLiteral("Options"), int(m_s.options)},
                {QStringLiteral("CursorStep"), double(m_s.cursorStep)},
                {QStringLiteral("AxisWidth"), int(m_s.axisWidth)},
                {QStringLiteral("Title"), Title()},
                {QStringLiteral("Font"), m_s.font.FaceName()},
                {QStringLiteral("FontHeight"), int(m_s.font.lfHeight)},
                {QStringLiteral("Curves"), WriteCurves(m_curves)}};
    }
    void RestoreProperties(const QVariantMap& p) override {
        // A number out of range is pulled to the nearest limit (HDivisions 500 becomes 100), and a
        // missing or unreadable one keeps the present setting.
        const auto number = [&p](const char* key, int fallback, int lo, int hi) {
            bool ok = false;
            const int v = p.value(QLatin1String(key)).toInt(&ok);
            return ok ? std::clamp(v, lo, hi) : fallback;
        };
        m_s.points = uint16_t(number("Points", m_s.points, 2, kMaxPoints));
        m_s.timeRange = uint32_t(number("TimeRange", int(m_s.timeRange), 1, 1000000));
        m_s.timeUnit = uint16_t(number("TimeUnit", m_s.timeUnit, 0, 3));
        m_s.hDivisions = uint16_t(number("HDivisions", m_s.hDivisions, 1, 100));
        m_s.vDivisions = uint16_t(number("VDivisions", m_s.vDivisions, 1, 100));
        m_s.gridStyle = uint16_t(number("GridStyle", m_s.gridStyle, 0, 4));
        m_s.gridWidth = uint16_t(number("GridWidth", m_s.gridWidth, 1, 10));
        m_s.gridColor = uint32_t(number("GridColor", int(m_s.gridColor), 0, 0xFFFFFF));
        m_s.background = uint32_t(number("Background", int(m_s.background), 0, 0xFFFFFF));
        m_s.labelWidth = uint16_t(number("LabelWidth", m_s.labelWidth, 0, 40));
        m_s.decimals = uint16_t(number("Decimals", m_s.decimals, 0, 10));
        m_s.options = uint16_t(number("Options", m_s.options, 0, 0xFFFF));
        m_s.axisWidth = uint32_t(number("AxisWidth", int(m_s.axisWidth), 0, 400));
        // Unlike the numbers above, a missing cursor step goes back to 1.0, and a missing title
        // below clears the title.
        const double step = p.value(QStringLiteral("CursorStep"), 1.0).toDouble();
        m_s.cursorStep = std::isfinite(step) ? float(step) : 1.0f;
        const QString title = p.value(QStringLiteral("Title")).toString().left(127);
        m_s.name = title;
        m_s.hasName = !title.isEmpty();
        m_s.font.SetFaceName(p.value(QStringLiteral("Font"), m_s.font.FaceName()).toString());
        m_s.font.lfHeight = number("FontHeight", m_s.font.lfHeight, -200, 200);
        std::vector<TrendControlCurve> curves;
        // Curves that do not read leave the present ones in place; the rings are renewed in either
        // case, so their number matches.
        if (ReadCurves(p.value(QStringLiteral("Curves")).toByteArray(), &curves))
            m_curves = std::move(curves);
        m_samples.assign(m_curves.size(), {});
        // Set directly and not through Changed, because loading a state must not mark it as
        // needing a save.
        m_plotStale = true;
    }

private:
    // The common end of every setter: the state has to be saved, the plot rebuilt and the window
    // repainted. A setter that skipped it would go on showing the old plot.
    void Changed() {
        SetDirty();
        m_plotStale = true;
        Repaint();
    }
    // The Trends form that draws the Universal trend: the control's
    // settings and curves in its fields, its samples in its rings. Its
    // colours are those of a palette of the control's own: background,
    // grid, then one per curve.
    void BuildPlot() {
        m_plotStale = false;
        m_trend = std::make_unique<CTrendCtl>();
        CTrendCtl& t = *m_trend;
        // The form has its own buffer limits, so its length can differ from that of the control's
        // rings, which follow m_s.points alone.
        t.SetBufferLength(
            int16_t(std::clamp<int>(m_s.points, CTrendCtl::kMinBuffer, CTrendCtl::kMaxBuffer)));
        // Limited while still unsigned; 3000000000 cast straight to int32_t would come out
        // negative.
        t.SetRange(int32_t(std::min<uint32_t>(m_s.timeRange, 1000000)));
        t.SetRangeUnit(uint8_t(m_s.timeUnit));
        // The profile's columns are curves, not times: no time labels.
        const uint16_t shown = m_profile
                                   ? uint16_t(CTrendCtl::kOptGrid | CTrendCtl::kOptValueLabels)
                                   : uint16_t(CTrendCtl::kOptTimeLabels | CTrendCtl::kOptGrid |
                                              CTrendCtl::kOptValueLabels);
        // The mask also keeps option bits that the form is not meant to see from reaching it;
        // m_s.options itself stays complete for saving.
        t.SetOptions(uint16_t(m_s.options & shown));
        t.SetGridStyle(m_s.gridStyle);
        t.SetLabelWidth(uint8_t(std::min<uint16_t>(m_s.labelWidth, 40)));
        t.SetDecimals(uint8_t(std::min<uint16_t>(m_s.decimals, 10)));
        t.SetWindowFont(m_s.font);
        if (m_s.hasName) t.SetWindowText(m_s.name);
        t.SetColorIndex(false, 0, false);
        t.SetColorIndex(true, 1, false);
        auto palette = std::make_shared<CPalette>();
        palette->colors = {m_s.background & 0x00FFFFFF, m_s.gridColor & 0x00FFFFFF};
        for (size_t i = 0; i < m_curves.size(); ++i) {
            const TrendControlCurve& c = m_curves[i];
            auto curve = std::make_unique<CTrendCurve>();
            curve->sourceId = uint16_t(c.source);
            curve->channel = uint16_t(c.channel);
            curve->attribute = uint16_t(c.attribute);
            curve->low = c.minimum;
            curve->high = c.maximum;
            curve->penStyle = c.penStyle;
            curve->penWidth = c.penWidth;
            // Entries 0 and 1 are the background and the grid, so the third curve (i = 2) has
            // entry 4. This holds only while each pass adds exactly one curve and one colour.
            curve->colour = uint16_t(2 + i);
            curve->mark = c.marker;
            curve->valueFlags = c.flags & 0x1;
            curve->SetName(c.name);
            t.Curves().push_back(std::move(curve));
            palette->colors.push_back(c.color & 0x00FFFFFF);
        }
        m_palette = std::move(palette);
        t.SetItemRect(CRect(0, 100, 100, 0));
        t.BuildScales();
        t.Plot().TimeScale()->SetDivisions(uint8_t(std::clamp<int>(m_s.hDivisions, 1, 100)));
        const uint8_t vertical = uint8_t(std::clamp<int>(m_s.vDivisions, 1, 100));
        t.Plot().ValueScale()->SetRequestedDivisions(vertical);
        t.Plot().ValueScale()->SetDivisions(vertical);
        t.ResetBuffers();
        // The bookkeeping of OnValue starts over with the new form: one slot per curve, and a last
        // second that no real time equals, so the next value taken is sampled at once.
        m_latest.assign(m_curves.size(), 0);
        m_lastSecond = INT64_MIN;
    }
    // The width is held between 1 and 8, so 0 still gives a visible line and 20 gives 8. Style 0
    // is solid; any other is dashed.
    static QPen CurvePen(const TrendControlCurve& c) {
        return QPen(FromColorRef(c.color), std::max<int>(1, std::min<int>(c.penWidth, 8)),
                    c.penStyle == 0 ? Qt::SolidLine : Qt::DashLine);
    }
    // The curves' latest values, one column each across the plot, at the
    // height the plot's value axis gives them (each curve's range mapped
    // onto the first curve's, as the plot maps its curves).
    void PaintProfile(QPainter& p) const {
        const CTrendPlotWnd& plot = m_trend->Plot();
        const CTrendScale* scale = plot.ValueScale();
        const int n = int(m_curves.size());
        if (!scale || n == 0) return;
        const TrendPlotGeometry g = plot.Geometry();
        const int left = g.client.left + plot.LeftMargin();
        const int width = std::max(1, int(g.client.right) - left);
        const TrendControlCurve& first = m_curves.front();
        QPolygonF line;
        for (int i = 0; i < n; ++i) {
            const auto& ring = m_samples[size_t(i)];
            // A curve without samples is left out and the line joins its neighbours; x is counted
            // from the curve's index, so the other columns do not move.
            if (ring.empty()) continue;
            const TrendControlCurve& c = m_curves[size_t(i)];
            double v = ring.back().value;
            const double span = double(c.maximum) - c.minimum;
            // With a first curve of 0 to 100 and this one of 0 to 50, the value 20 becomes 0 + 20
            // * 100 / 50 = 40. A range of zero width cannot be mapped, and its value is used as it
            // is.
            if (i > 0 && span != 0.0 && std::isfinite(span))
                v = double(first.minimum) +
                    (v - c.minimum) * (double(first.maximum) - first.minimum) / span;
            // The middle of the curve's column: with four curves over 400 pixels the points lie
            // 50, 150, 250 and 350 from the left margin.
            const double x = left + width * (i + 0.5) / n;
            line << QPointF(x, g.PlotBottom() - scale->ToPixel(v) - 2);
        }
        if (line.isEmpty()) return;
        p.setRenderHint(QPainter::Antialiasing, true);
        // Values outside the limits give points beyond the plot; the clip keeps them off the
        // labels around it.
        p.setClipRect(QRect(left, g.client.top, width, g.PlotBottom() - g.client.top));
        p.setPen(CurvePen(first));
        p.drawPolyline(line);
        p.setBrush(FromColorRef(first.color));
        for (const QPointF& pt : line) p.drawEllipse(pt, 3, 3);
    }

    bool m_profile;
    std::unique_ptr<CTrendCtl> m_trend;
    std::shared_ptr<const CPalette> m_palette;
    // The last value of each curve as the bits of a float, in the order of m_curves.
    std::vector<uint32_t> m_latest;
    int64_t m_lastSecond = INT64_MIN;
    bool m_plotStale = true;
    TrendControlSettings m_s;
    std::vector<TrendControlCurve> m_curves;
    // One ring per curve, at the same index as in m_curves, with the newest sample at the back.
    std::vector<std::deque<Sample>> m_samples;
};

// Builds the page's widgets over m_curves. The handlers capture this page object by plain pointer,
// so it has to live as long as the widget takes input; the widget itself belongs to the parent it
// is given.
QWidget* CCurvesPage::Activate(QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* table = new QTableWidget(0, 5, page);
    table->setObjectName(QStringLiteral("Curves"));
    table->setHorizontalHeaderLabels({m_text("Name"), m_text("Channel"), m_text("Attribute"),
                                      m_text("Minimum"), m_text("Maximum")});
    table->verticalHeader()->hide();
    auto* add = new QPushButton(m_text("Add"), page);
    add->setObjectName(QStringLiteral("Add"));
    auto* remove = new QPushButton(m_text("Remove"), page);
    remove->setObjectName(QStringLiteral("Remove"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(table, 1);
    layout->addLayout(buttons);
    const auto fill = [this, table] {
        // Going through zero rows drops all the old editors. Their handlers hold fixed row
        // numbers, so after a removal those further down would otherwise write into the wrong
        // curve.
        table->setRowCount(0);
        table->setRowCount(int(m_curves.size()));
        for (int row = 0; row < int(m_curves.size()); ++row) {
            TrendControlCurve& c = m_curves[size_t(row)];
            auto* name = new QLineEdit(c.name, table);
            name->setMaxLength(TrendControlCurve::kMaxName);
            table->setCellWidget(row, 0, name);
            // The text is set before the handler is connected, here as in the boxes below, so
            // filling the table does not make the page dirty.
            QObject::connect(name, &QLineEdit::textEdited, table, [this, row](const QString& t) {
                m_curves[size_t(row)].name = t;
                m_dirty = true;
            });
            auto* channel = new QSpinBox(table);
            channel->setRange(0, 0xFFFF);
            channel->setValue(int(c.channel));
            table->setCellWidget(row, 1, channel);
            QObject::connect(channel, &QSpinBox::valueChanged, table, [this, row](int v) {
                m_curves[size_t(row)].channel = uint32_t(v);
                m_dirty = true;
            });
            auto* attribute = new QSpinBox(table);
            attribute->setRange(0, 255);
            attribute->setValue(c.attribute);
            table->setCellWidget(row, 2, attribute);
            QObject::connect(attribute, &QSpinBox::valueChanged, table, [this, row](int v) {
                m_curves[size_t(row)].attribute = int16_t(v);
                m_dirty = true;
            });
            for (int column : {3, 4}) {
                auto* limit = new QDoubleSpinBox(table);
                // The box rounds what it shows to its default two decimals, but the curve keeps
                // the exact limit until the operator edits it.
                limit->setRange(-1e9, 1e9);
                limit->setValue(column == 3 ? c.minimum : c.maximum);
                table->setCellWidget(row, column, limit);
                QObject::connect(limit, &QDoubleSpinBox::valueChanged, table,
                                 [this, row, column](double v) {
                                     // The curve is looked up at each change and not captured by
                                     // reference, since adding or removing curves can move the
                                     // vector's elements.
                                     float& f = column == 3 ? m_curves[size_t(row)].minimum
                                                            : m_curves[size_t(row)].maximum;
                                     f = float(v);
                                     m_dirty = true;
                                 });
            }
        }
    };
    fill();
    QObject::connect(add, &QPushButton::clicked, page, [this, fill] {
        // At the limit the button does nothing, so Apply never hands SetCurves a list it would
        // refuse for its length.
        if (m_curves.size() >= kMaxCurves) return;
        m_curves.push_back(CTrendControl::NewCurve());
        m_dirty = true;
        fill();
    });
    QObject::connect(remove, &QPushButton::clicked, page, [this, table, fill] {
        const int row = table->currentRow();
        // The current row is -1 when none is selected, for instance in an empty table.
        if (row < 0 || size_t(row) >= m_curves.size()) return;
        m_curves.erase(m_curves.begin() + row);
        m_dirty = true;
        fill();
    });
    return page;
}

}  // namespace

class CTrendControlPlugin : public QObject, public IHostedComponentFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID SKENVAR_COMPONENT_FACTORY_IID FILE "trendcontrol.json")
    Q_INTERFACES(IHostedComponentFactory)
public:
    HRESULT CreateInstance(const CLSID& clsid, const IID& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        const bool universal = clsid == UniversalTrendClsid();
        if (!universal && clsid != ProfileTrendClsid()) return REGDB_E_CLASSNOTREG;
        // The local pointer holds the control during QueryInterface: on success the caller has a
        // reference of its own, and for an unknown interface the control is freed on return.
        ComPtr<CTrendControl> control = MakeCom<CTrendControl>(!universal);
        return control->QueryInterface(iid, out);
    }
};

#include "trendcontrol.moc"
