#include "forms/hosted/trendbridge.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>

#include "forms/trends/trendctl.h"
#include "forms/trends/trendcurve.h"
#include "forms/trends/trendplot.h"
#include "forms/trends/trendscale.h"
#include "items/ctl.h"
#include "items/xmlhelpers.h"
#include "items/xmlout.h"

uint32_t SwapRedBlue(uint32_t color) {
    return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

namespace {

// The common start of both elements: identifier and the normalised place.
void WritePlace(XmlOut& out, int pageHeight, const CCtl& form) {
    const CRect& r = form.ItemRect();
    const int64_t left = std::min(r.left, r.right), right = std::max(r.left, r.right);
    const int64_t low = std::min(r.top, r.bottom), high = std::max(r.top, r.bottom);
    out.Printf("%s=\"%d\" ", "ID", form.ItemId());
    out.Printf("%s=\"%lld\" %s=\"%lld\" %s=\"%lld\" %s=\"%lld\" ", "X", (long long)left, "Y",
               (long long)(pageHeight - high), "CX", (long long)(right - left), "CY",
               (long long)(high - low));
}

void EndElement(XmlOut& out, int pageHeight, const CCtl& form, const char* tag) {
    if (form.WriteXmlChildren(out, pageHeight))
        out.Printf("</%s> ", tag);
    else
        out.Raw("/>");
}

template <size_t N>
void WriteTextAttribute(XmlOut& out, const char* name, int n, const char16_t (&field)[N]) {
    const QString text = RecordText(field);
    if (!text.isEmpty()) out.Printf("%s%d=\"%s\" ", name, n, XmlEscape(text).constData());
}

}  // namespace

void WriteTrendXml(XmlOut& out, int pageHeight, const CCtl& form, const TrendControlSettings& s,
                   const std::vector<TrendControlCurve>* curves) {
    out.Printf("<%s ", "TRND");
    WritePlace(out, pageHeight, form);
    out.Printf("%s=\"%d\" ", "TYPE", int(s.options));
    out.Printf("%s=\"%d\" ", "NP", int(s.points));
    out.Printf("%s=\"%d\" ", "TMU", int(s.timeUnit));
    out.Printf("%s=\"%u\" ", "TRNG", unsigned(s.timeRange));
    out.Printf("%s=\"%d\" %s=\"%d\" ", "NHM", int(s.hDivisions), "NVM", int(s.vDivisions));
    if (s.options & 0x2) {
        out.Printf("%s=\"%d\" %s=\"%d\" ", "GRST", int(s.gridStyle), "GRW", int(s.gridWidth));
        out.Printf("%s=\"#%X\" ", "FGC", unsigned(SwapRedBlue(s.gridColor)));
    }
    if (s.options & 0x40) out.Printf("%s=\"%u\" ", "AXE_W", unsigned(s.axisWidth));
    if (s.options & (0x40 | 0x4))
        out.Printf("%s=\"%d\" %s=\"%d\" ", "DGT", int(s.labelWidth), "FDGT", int(s.decimals));
    if (s.options & 0x4) out.Printf("%s=\"%f\" ", "CRSTP", double(s.cursorStep));
    if (s.hasName) out.Printf("%s=\"%s\" ", "NAME", XmlEscape(s.name).constData());
    out.Printf("%s=\"#%X\" ", "BKC", unsigned(SwapRedBlue(s.background)));
    WriteXmlFont(out, s.font);
    if (curves) {
        out.Printf("%s=\"%d\" ", "NCUR", int(curves->size()));
        int n = 1;
        for (const TrendControlCurve& c : *curves) {
            const QString name = c.name.left(TrendControlCurve::kMaxName);
            if (!name.isEmpty()) out.Printf("%s%d=\"%s\" ", "NAME", n, XmlEscape(name).constData());
            out.Printf("%s%d=\"%u\" ", "CH", n, unsigned(c.channel));
            out.Printf("%s%d=\"%d\" ", "ATTR", n, int(c.attribute));
            out.Printf("%s%d=\"%f\" ", "VMIN", n, double(c.minimum));
            out.Printf("%s%d=\"%f\" ", "VMAX", n, double(c.maximum));
            out.Printf("%s%d=\"%u\" ", "TSCL", n, unsigned(c.timeScale));
            out.Printf("%s%d=\"%d\" ", "FLG", n, int(c.flags));
            out.Printf("%s%d=\"%d\" ", "LNST", n, int(c.penStyle));
            out.Printf("%s%d=\"%d\" ", "LNW", n, int(c.penWidth));
            out.Printf("%s%d=\"%d\" ", "MRK", n, int(c.marker));
            out.Printf("%s%d=\"%d\" ", "PAN", n, int(c.panel));
            out.Printf("%s%d=\"#%X\" ", "CUC", n, unsigned(SwapRedBlue(c.color)));
            ++n;
        }
    }
    EndElement(out, pageHeight, form, "TRND");
}

int64_t FilterTimeSeconds(uint64_t fileTime) {
    // 100 ns ticks since 1601 into the date and time of day they name.
    constexpr uint64_t kTicksPerSecond = 10000000;
    constexpr int64_t kSecondsTo1970 = 11644473600;
    const int64_t seconds = int64_t(fileTime / kTicksPerSecond) - kSecondsTo1970;
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    if (!utc.isValid()) return 0;
    // Those fields read as local time, as the runtime reads them.
    const QDateTime local(utc.date(), utc.time(), Qt::LocalTime);
    return local.isValid() ? local.toSecsSinceEpoch() : 0;
}

void WriteAlarmViewerXml(XmlOut& out, int pageHeight, const CCtl& form,
                         const AlarmViewerGeneral* general,
                         const std::vector<AlarmFilterRec>* filters) {
    out.Printf("<%s ", "ALVW");
    WritePlace(out, pageHeight, form);
    if (!(form.State() & CSkvItem::kStateShow)) out.Printf("%s=\"%d\" ", "SV", 0);
    if (general) out.Printf("%s=\"%u\" ", "FLG", unsigned(general->flags & 0xFFFF));
    if (filters && !filters->empty()) {
        out.Printf("%s=\"%d\" ", "CNT", int(filters->size()));
        int n = 1;
        for (const AlarmFilterRec& f : *filters) {
            out.Printf("%s%d=\"%u\" ", "FLG", n, unsigned(f.options));
            WriteTextAttribute(out, "FLT_NAME", n, f.filterName);
            out.Printf("%s%d=\"%u\" ", "FLT_FLG", n, unsigned(f.flags));
            if (f.flags & AlarmFilterRec::kFrom)
                out.Printf("%s%d=\"%lld\" ", "FLT_T0", n, (long long)FilterTimeSeconds(f.from));
            if (f.flags & AlarmFilterRec::kTo)
                out.Printf("%s%d=\"%lld\" ", "FLT_T1", n, (long long)FilterTimeSeconds(f.to));
            WriteTextAttribute(out, "NAME_PAT", n, f.namePattern);
            WriteTextAttribute(out, "CODE_PAT", n, f.codePattern);
            WriteTextAttribute(out, "MSG_PAT", n, f.messagePattern);
            out.Printf("%s%d=\"%u\" ", "LO_SV", n, unsigned(f.lowSeverity));
            out.Printf("%s%d=\"%u\" ", "HI_SV", n, unsigned(f.highSeverity));
            ++n;
        }
    }
    EndElement(out, pageHeight, form, "ALVW");
}

TrendControlSettings TrendSettingsOf(const CTrendCtl& trend, const XmlOut& out, bool bridgeBit) {
    TrendControlSettings s;
    s.points = uint16_t(trend.BufferLength());
    s.timeRange = uint32_t(trend.Range());
    const CTrendPlotWnd& plot = trend.Plot();
    s.hDivisions = uint16_t(plot.TimeScale() ? plot.TimeScale()->UsedDivisions() : 1);
    s.vDivisions =
        uint16_t(plot.ValueScale() ? std::max<int>(1, plot.ValueScale()->Divisions()) : 1);
    s.gridStyle = trend.GridStyle();
    s.gridWidth = 1;
    // Windows colour values: 0x00BBGGRR, as the palette gives them.
    s.gridColor = uint32_t(out.PaletteRgb(trend.GetColorIndex(true))) & 0x00FFFFFF;
    s.background = uint32_t(out.PaletteRgb(trend.GetColorIndex(false))) & 0x00FFFFFF;
    s.font = trend.WindowFont();
    s.timeUnit = trend.RangeUnit();
    s.labelWidth = trend.LabelWidth();
    s.decimals = trend.Decimals();
    uint16_t options = trend.Options();
    options = bridgeBit ? options | 0x10 : options & ~0x10;
    options = (trend.State() & CSkvItem::kStateShow) ? options | 0x80 : options & ~0x80;
    s.options = options;
    s.cursorStep = 1.0f;
    s.reserved1 = 2;
    s.axisWidth = 50;
    s.reserved2 = 70;
    if (trend.WindowText()) {
        s.hasName = true;
        s.name = *trend.WindowText();
    }
    return s;
}

std::vector<TrendControlCurve> TrendCurvesOf(const CTrendCtl& trend, const XmlOut& out) {
    std::vector<TrendControlCurve> curves;
    for (const auto& curve : trend.Curves()) {
        TrendControlCurve c;
        c.source = curve->sourceId;
        c.channel = curve->channel;
        c.attribute = int16_t(curve->attribute);
        c.minimum = curve->low;
        c.maximum = curve->high;
        c.timeScale = 0;
        c.flags = uint16_t(0x2 | (curve->valueFlags != 0 ? 0x1 : 0));
        c.penStyle = curve->penStyle;
        c.penWidth = curve->penWidth;
        c.color = uint32_t(out.PaletteRgb(curve->colour)) & 0x00FFFFFF;
        c.marker = curve->mark;
        c.panel = 0;
        c.name = curve->Name().left(TrendControlCurve::kMaxName);
        curves.push_back(std::move(c));
    }
    return curves;
}

void WriteTrendFormXml(const CTrendCtl& trend, XmlOut& out, int pageHeight) {
    const std::vector<TrendControlCurve> curves = TrendCurvesOf(trend, out);
    WriteTrendXml(out, pageHeight, trend, TrendSettingsOf(trend, out, false), &curves);
}
