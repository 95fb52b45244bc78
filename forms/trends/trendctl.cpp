#include "forms/trends/trendctl.h"

#include <algorithm>
#include <cmath>

#include "forms/valueforms.h"
#include "items/itempainter.h"
#include "items/xmlout.h"
#include "platform/gdi/cdc.h"
#include "platform/io/binaryreader.h"
#include "platform/io/binarywriter.h"

namespace {

TrendXmlWriter& XmlWriterSlot() {
    static TrendXmlWriter writer;
    return writer;
}

// The most samples the rings of one trend hold together, whatever its
// record asks for: a hostile file with many curves cannot take the memory.
constexpr int64_t kMostSamples = int64_t(1) << 22;

// The curve record without name: what each stored curve takes at least.
constexpr qint64 kMinCurveRecord = 23;

}  // namespace

void SetTrendXmlWriter(TrendXmlWriter writer) {
    XmlWriterSlot() = std::move(writer);
}

CTrendCtl::CTrendCtl(IItemContext* ctx) : CWinCtl(ctx) {
    SetHasWindowObject();
    SetState(State() | kStateChanged | kStateTrend | kStateShow);
    LOGFONT font = WindowFont();
    font.lfHeight = -10;
    font.lfWeight = 400;
    SetWindowFont(font);
    SetColorIndex(true, 15, false);
    SetColorIndex(false, 0, false);
    m_plot = std::make_unique<CTrendPlotWnd>(*this);
    BuildScales();
}

CTrendCtl::~CTrendCtl() {
    // The frame window goes first: it observes the plot.
    if (HasLiveWindow()) Windows()->DestroyChildWindow(ChildWindow());
    SetChildWindow(0);
}

std::unique_ptr<CSkvItem> CTrendCtl::Clone() const {
    auto copy = std::make_unique<CTrendCtl>(&Context());
    copy->CopyFrom(*this);
    return copy;
}

// ----- settings -----

int CTrendCtl::EffectiveBufferLength() const {
    const int stored = std::clamp<int>(m_bufferLength, kMinBuffer, kMaxBuffer);
    const int64_t curves = std::max<int64_t>(1, int64_t(m_curves.size()));
    return int(std::max<int64_t>(kMinBuffer, std::min<int64_t>(stored, kMostSamples / curves)));
}

int64_t CTrendCtl::RangeSeconds() const {
    int64_t factor = 1;
    switch (m_rangeUnit) {
        case 1:
            factor = 60;
            break;
        case 2:
            factor = 3600;
            break;
        case 3:
            factor = 86400;
            break;
        default:
            break;
    }
    return std::max<int64_t>(1, int64_t(m_range) * factor);
}

LOGFONT CTrendCtl::DrawingFont() const {
    LOGFONT font = WindowFont();
    font.lfHeight = std::clamp<int32_t>(font.lfHeight, -500, 500);
    font.lfWidth = std::clamp<int32_t>(font.lfWidth, -500, 500);
    return font;
}

CPen CTrendCtl::GridPen() const {
    return CreateItemPen(GetColorIndex(true), 1, m_gridStyle, true);
}

QString CTrendCtl::ValueLabel(double value, bool widened) const {
    if (!std::isfinite(value)) value = 0.0;
    // Width and precision as the settings give them, bounded by the format.
    return QString::asprintf(widened ? "-%*.*f" : "%*.*f", int(m_labelWidth), int(m_decimals),
                             value);
}

void CTrendCtl::CopySettings(const CTrendCtl& source) {
    if (&source == this) return;
    SetWindowFont(source.WindowFont());
    SetColorIndex(true, source.GetColorIndex(true), false);
    SetColorIndex(false, source.GetColorIndex(false), false);
    m_period = source.m_period;
    m_options = source.m_options;
    m_rangeUnit = source.m_rangeUnit;
    BuildScales();
    const CTrendPlotWnd& from = source.Plot();
    if (const CTimeScale* t = from.TimeScale(); t && m_plot->TimeScale()) {
        CTimeScale& mine = *m_plot->TimeScale();
        mine.SetDivisions(t->Divisions());
        mine.SetWindow(t->Start(), t->End());
        mine.SetHome(t->HomeStart(), t->HomeEnd());
    }
    if (const CTrendScale* v = from.ValueScale(); v && m_plot->ValueScale()) {
        m_plot->ValueScale()->SetRequestedDivisions(v->RequestedDivisions());
        if (!m_plot->ValueScale()->IsLabelScale())
            m_plot->ValueScale()->SetDivisions(v->Divisions());
    }
    m_labelWidth = source.m_labelWidth;
    m_decimals = source.m_decimals;
    m_range = source.m_range;
    m_gridStyle = source.m_gridStyle;
    m_bufferLength = source.m_bufferLength;
    SetState(source.State());
}

void CTrendCtl::BuildScales() {
    if (!m_plot->TimeScale()) {
        auto time = std::make_unique<CTimeScale>();
        InitTimeScale(*time);
        m_plot->SetTimeScale(std::move(time));
    }
    CTrendScale* value = m_plot->ValueScale();
    // A trend turned between analogue and discrete gets the other axis.
    if (value && value->IsLabelScale() != IsDiscrete()) {
        const uint8_t requested = value->RequestedDivisions();
        m_plot->SetValueScale(nullptr);
        value = nullptr;
        BuildScales();
        m_plot->ValueScale()->SetRequestedDivisions(requested);
        if (!IsDiscrete()) m_plot->ValueScale()->SetDivisions(requested);
        return;
    }
    if (value) return;
    if (IsDiscrete()) {
        m_plot->SetValueScale(std::make_unique<CLabelScale>());
        InitLabelScale();
    } else {
        m_plot->SetValueScale(std::make_unique<CValueScale>());
        InitValueScale(*m_plot->ValueScale());
    }
}

void CTrendCtl::InitTimeScale(CTimeScale& scale) {
    // A duration: the window starts when the scale first gets its extent.
    scale.SetWindow(0, RangeSeconds());
    scale.SetHome(0, RangeSeconds());
    if (m_times.empty() && !m_curves.empty() && Plot().HasWindow()) ResetBuffers();
    if (!m_times.empty()) {
        m_times[0] = Now();
        m_newestTime = m_times[0] + RangeSeconds();
    }
}

void CTrendCtl::InitValueScale(CTrendScale& scale) {
    double low = 0.0, high = 100.0;
    if (!m_curves.empty()) {
        const CTrendCurve& first = *m_curves.front();
        if (first.high != first.low && std::isfinite(first.low) && std::isfinite(first.high) &&
            first.high > first.low) {
            low = first.low;
            high = first.high;
        }
    }
    scale.SetLimits(low, high);
}

void CTrendCtl::InitLabelScale() {
    if (auto* labels = dynamic_cast<CLabelScale*>(m_plot->ValueScale()))
        labels->SetCurves(int(m_curves.size()));
}

void CTrendCtl::UpdateWindowStyle() {
    if (ITrendView* view = View()) view->UpdateFrameStyle();
}

void CTrendCtl::ApplyChannelLimits() {
    if (IsDiscrete()) return;
    IChannelAccess* channels = Context().Channels();
    CTrendScale* scale = m_plot->ValueScale();
    if (channels && scale) {
        bool changed = false;
        for (const auto& curve : m_curves) {
            uint32_t lowBits = 0, highBits = 0;
            if (!ServerSucceeded(
                    channels->ReadValue(curve->channel, CTrendCurve::kAttrLowLimit, lowBits)) ||
                !ServerSucceeded(
                    channels->ReadValue(curve->channel, CTrendCurve::kAttrHighLimit, highBits)))
                continue;
            float low = 0.0f, high = 0.0f;
            std::memcpy(&low, &lowBits, 4);
            std::memcpy(&high, &highBits, 4);
            if (scale->SetLimits(low, high)) changed = true;
        }
        if (changed) m_plot->RecalcLayout();
    }
    if (ITrendView* view = View()) view->RepaintFrame();
}

void CTrendCtl::BuildTooltips() {
    IChannelAccess* channels = Context().Channels();
    for (const auto& curve : m_curves) {
        curve->tooltip.clear();
        if (!channels) continue;
        ObjChannelRec record;
        record.channel = curve->channel;
        if (!ServerSucceeded(channels->GetChannelInfo(curve->channel, record))) continue;
        curve->tooltip =
            (RecordText(record.name) + u'\n' + Context().AttributeName(curve->Attribute()))
                .left(CTrendCurve::kTooltipLength);
    }
}

// ----- curves -----

void CTrendCtl::SetCurves(const std::vector<std::unique_ptr<CTrendCurve>>& curves,
                          bool withBuffers) {
    std::vector<std::unique_ptr<CTrendCurve>> copies;
    copies.reserve(curves.size());
    for (const auto& c : curves) {
        auto copy = std::make_unique<CTrendCurve>();
        copy->CopyFrom(*c, false);
        copies.push_back(std::move(copy));
    }
    m_curves = std::move(copies);
    if (withBuffers) ResetBuffers();
    if (IsDiscrete() && Plot().HasWindow()) {
        InitLabelScale();
        m_plot->RescaleValueAxis();
    }
    if (ShowsPointer())
        if (ITrendView* view = View()) view->LayoutValuesPanel();
}

// ----- bindings -----

void CTrendCtl::SetBinding(const ChannelBinding& binding, bool keepAttribute) {
    for (const auto& curve : m_curves)
        if (curve->channel != m_curves.front()->channel) return;
    CCtl::SetBinding(binding, keepAttribute);
    for (const auto& curve : m_curves) {
        curve->channel = binding.channel;
        if (!keepAttribute) curve->attribute = binding.attribute;
    }
    ApplyChannelLimits();
    if (ITrendView* view = View()) view->RepaintPlot();
}

void CTrendCtl::MapChannelsToIndex(std::span<const ObjChannelRec> table) {
    CSkvItem::MapChannelsToIndex(table);
    for (const auto& curve : m_curves) curve->MapChannelsToIndex(table);
}

void CTrendCtl::MapIndexToChannels(uint16_t sourceId, std::span<const ObjChannelRec> objectTable,
                                   std::span<const ObjChannelRec> channelTable) {
    CSkvItem::MapIndexToChannels(sourceId, objectTable, channelTable);
    for (const auto& curve : m_curves)
        curve->MapIndexToChannels(sourceId, objectTable, channelTable);
    if (Context().IsEmulating()) ApplyChannelLimits();
}

bool CTrendCtl::CollectBindings(std::vector<ItemBindingRec>& out) {
    if (!CSkvItem::CollectBindings(out)) return false;
    for (const auto& curve : m_curves) {
        ItemBindingRec rec;
        rec.sourceId = curve->sourceId;
        rec.channel = curve->channel;
        rec.attribute = curve->Attribute();
        out.push_back(rec);
    }
    return true;
}

void CTrendCtl::CountBindings(int& count, int& apartCount) {
    CSkvItem::CountBindings(count, apartCount);
    for (const auto& curve : m_curves) apartCount += curve->traceScale ? 3 : 1;
}

void CTrendCtl::CollectBindingGroups(std::vector<BindingGroup>& groups, int& count,
                                     bool ordinaryPass, std::vector<CCtl*>* textForms) {
    CSkvItem::CollectBindingGroups(groups, count, ordinaryPass, textForms);
    if (ordinaryPass) return;
    IChannelAccess* channels = Context().Channels();
    for (const auto& curve : m_curves) {
        ChannelRecordInfo record;
        curve->integerChannel =
            channels && ServerSucceeded(channels->GetChannelRecord(curve->channel, record)) &&
            record.exists && (record.valueFlags & kValueInteger);
        uint8_t attributes[3];
        const int used = curve->UsedAttributes(attributes);
        for (int i = 0; i < used; ++i)
            curve->tableSlots[i] =
                uint16_t(JoinBindingGroup(groups, count, this, curve->channel, attributes[i]));
    }
}

void CTrendCtl::RefreshBinding() {
    IChannelAccess* channels = Context().Channels();
    if (!channels) return;
    for (const auto& curve : m_curves) {
        ChannelRecordInfo record;
        const HRESULT hr = channels->GetChannelRecord(curve->channel, record);
        if (IsChannelMissing(hr, record) || !ServerSucceeded(hr)) {
            if (curve->channel != CTrendCurve::kNoChannel) {
                curve->channel = CTrendCurve::kNoChannel;
                Context().WarnMissingChannels();
            }
        }
    }
}

// ----- the windows -----

int CTrendCtl::SetOwnerWnd(WindowId view) {
    ChildWindowStyle style;
    style.windowClass = ChildWindowClass::TrendFrame;
    bool made = false;
    const int result = OpenChildWindow(view, style, made);
    if (!made) return result;
    IChildWindows* windows = Windows();
    const WindowId window = ChildWindow();
    if (!BuffersReady()) ResetBuffers();
    BuildScales();
    const bool emulating = Context().IsEmulating();
    UpdateTimeAxis(emulating, false);
    ApplyWindowFont();
    if (const std::optional<CRect> rect = WindowRect()) windows->PlaceChildWindow(window, *rect);
    m_plot->RecalcLayout();
    BuildTooltips();
    UpdateTimeAxis(emulating, true);
    windows->ShowChildWindow(window, IsVisible());
    if (ITrendView* v = View()) {
        v->UpdateFrameStyle();
        v->EnableFrame(emulating);
    }
    return 1;
}

void CTrendCtl::DetachWnd() {
    const CTimeScale* time = m_plot->TimeScale();
    CWinCtl::DetachWnd();
    if (!time) return;
    m_savedViewStart = ViewStartToKeep(*time);
}

int64_t CTrendCtl::ViewStartToKeep(const CTimeScale& time) const {
    int64_t first = 0, last = 0;
    GetTimeSpan(first, last);
    // A window without samples, or one the newest sample has not passed,
    // follows them when it opens again.
    if (first == 0 || last == 0 || m_newestTime < time.End()) return -1;
    return time.Start();
}

void CTrendCtl::FitToRect(const CRect& parent) {
    CWinCtl::FitToRect(parent);
    m_plot->RecalcLayout();
}

void CTrendCtl::Offset(int dx, int dy) {
    CWinCtl::Offset(dx, dy);
    if (HasLiveWindow())
        if (const std::optional<CRect> r = WindowRect())
            Windows()->MoveChildWindow(ChildWindow(), r->TopLeft());
}

// ----- drawing -----

void CTrendCtl::Draw(CDC* dc, const CCtlGeometry* transform) {
    CItemPainter* painter = Context().Painter();
    if (!dc && painter) dc = painter->DC();
    if (!dc) return;
    // On paper, and where no window shows it (a library object, a screen
    // printed without its view), the form draws its plot itself.
    if (dc->IsPrinting() || !HasLiveWindow()) {
        if (IsVisible() || !Context().IsEmulating()) PrintPlot(*dc);
        if (EditState() == kEditSelected && !dc->IsPrinting()) DrawBoundsFrame(dc);
        return;
    }
    CWinCtl::Draw(dc, transform);
}

void CTrendCtl::PrintPlot(CDC& dc) {
    const CRect r = ItemRect().Normalized();
    const int width = std::clamp(r.Width(), 0, 8192), height = std::clamp(r.Height(), 0, 8192);
    if (width < 8 || height < 8) return;
    BuildScales();
    const int saved = dc.SaveDC();
    // Frame coordinates (y down from the form's upper left corner) onto the
    // form's rectangle as the DC maps screen coordinates (y up).
    const double sx = dc.ScaleX(), sy = dc.ScaleY();
    const CPoint wo = dc.GetWindowOrg(), vo = dc.GetViewportOrg();
    constexpr int kExt = 10000;
    const auto round = [](double v) {
        return int(std::clamp<double>(std::lround(v), -2.0e9, 2.0e9));
    };
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowOrg(0, 0);
    dc.SetWindowExt(kExt, kExt);
    const int extX = round(sx * kExt), extY = round(-sy * kExt);
    dc.SetViewportExt(extX ? extX : 1, extY ? extY : 1);
    const auto originAt = [&](int x, int y) {
        // (x, y) of the frame is where the origin goes.
        dc.SetViewportOrg(round((double(r.left) + x - wo.x) * sx + vo.x),
                          round((double(r.bottom) - y - wo.y) * sy + vo.y));
    };
    originAt(0, 0);
    dc.FillRect(CRect(0, 0, width, height), CBrush::Solid(GetSysColor(COLOR_BTNFACE)));
    dc.SelectPen(CPen{PS_SOLID, 1, RGB(0, 0, 0)});
    dc.SelectStockObject(NULL_BRUSH);
    dc.Rectangle(0, 0, width, height);
    dc.SelectFont(DrawingFont());
    const int textWidth = dc.GetTextExtent(QStringLiteral("00/00/0000"));
    const TrendFrameLayout layout = LayoutTrendFrame(
        *this, CSize(width, height), CSize(textWidth, dc.GetTextMetrics().tmHeight));
    // The plot fitted to its rectangle on paper, then back to its window.
    const CSize client = m_plot->ClientSize();
    m_plot->SetClientSize(CSize(layout.plot.Width(), layout.plot.Height()));
    m_plot->FitToClient(dc);
    originAt(layout.plot.left, layout.plot.top);
    m_plot->Draw(dc, nullptr);
    if (layout.cursorShown && PointerActive()) {
        originAt(0, 0);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
        dc.SelectFont(DrawingFont());
        dc.DrawText(TrendDateText(m_cursorTime), layout.date, DT_LEFT | DT_SINGLELINE);
        dc.DrawText(TrendClockText(m_cursorTime), layout.time, DT_LEFT | DT_SINGLELINE);
        if (layout.valuesShown) {
            m_values.Layout(dc, CSize(layout.values.Width(), layout.values.Height()));
            m_values.Draw(dc, layout.values.left, layout.values.top, GetSysColor(COLOR_BTNFACE));
        }
    }
    dc.RestoreDC(saved);
    m_plot->SetClientSize(client);
    if (ITrendView* view = View())
        view->DrawOnPlot([this](CDC& measure) {
            m_plot->FitToClient(measure);
            m_plot->Draw(measure, nullptr);
        });
}

// ----- copying -----

void CTrendCtl::CopyFrom(const CSkvItem& source) {
    if (&source == this) return;
    const auto* other = dynamic_cast<const CTrendCtl*>(&source);
    CWinCtl::CopyFrom(source);
    if (!other) return;
    std::vector<std::unique_ptr<CTrendCurve>> copies;
    for (const auto& c : other->m_curves) {
        auto copy = std::make_unique<CTrendCurve>();
        copy->CopyFrom(*c, true);
        copies.push_back(std::move(copy));
    }
    m_curves = std::move(copies);
    CopySettings(*other);
    m_times.clear();
}

// ----- record -----

void CTrendCtl::Save(BinaryWriter& w, ItemKind kind) const {
    CWinCtl::Save(w, kind);
    w.I32(m_period);
    w.I16(m_bufferLength);
    w.U16(m_options);
    w.U8(m_rangeUnit);
    w.U8(m_labelWidth);
    w.U8(m_decimals);
    w.I32(m_range);
    w.U16(m_gridStyle);
    const size_t count = std::min<size_t>(m_curves.size(), 0xFFFF);
    w.U16(uint16_t(count));
    for (size_t i = 0; i < count; ++i) m_curves[i]->Save(w);
    const CTimeScale* time = m_plot->TimeScale();
    const CTrendScale* value = m_plot->ValueScale();
    w.U8(time ? time->Divisions() : 5);
    w.U8(value ? value->RequestedDivisions() : 5);
}

void CTrendCtl::Load(BinaryReader& r) {
    CWinCtl::Load(r);
    m_period = r.I32();
    m_bufferLength = r.I16();
    m_options = r.U16();
    m_rangeUnit = r.U8();
    m_labelWidth = r.U8();
    m_decimals = r.U8();
    m_range = r.I32();
    m_gridStyle = r.U16();
    const uint32_t count = r.CheckCount(r.U16(), kMinCurveRecord, "trend curves");
    std::vector<std::unique_ptr<CTrendCurve>> curves;
    curves.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        auto curve = std::make_unique<CTrendCurve>();
        curve->Load(r);
        curves.push_back(std::move(curve));
    }
    m_curves = std::move(curves);
    // The rings are made when the trend runs; a loaded trend starts empty.
    m_times.clear();
    m_writePos = m_drawnPos = 0;
    m_newestTime = m_lastSampleTime = 0;
    m_plot->SetTimeScale(nullptr);
    m_plot->SetValueScale(nullptr);
    BuildScales();
    const uint8_t timeDivisions = r.U8();
    const uint8_t valueDivisions = r.U8();
    m_plot->TimeScale()->SetDivisions(timeDivisions);
    CTrendScale* value = m_plot->ValueScale();
    value->SetRequestedDivisions(valueDivisions);
    if (value->IsLabelScale())
        InitLabelScale();
    else
        value->SetDivisions(valueDivisions);
    if (!HasCaption()) SetWindowText(std::nullopt);
    m_options &= ~kOptBridge;
}

// ----- XML -----

void CTrendCtl::WriteXml(XmlOut& out, int pageHeight, bool) const {
    // What the suite's trend control makes of the trend; nothing without it.
    if (const TrendXmlWriter& writer = XmlWriterSlot()) writer(*this, out, pageHeight);
}
