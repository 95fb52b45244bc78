#pragma once
// The node XML of hosted controls: "TRND", the element of every trend,
// written from the settings of a Universal trend control (or of a Trends
// form, by the same mapping), and "ALVW", the element of the alarm viewer,
// written from its settings and filters.

#include <cstdint>
#include <vector>

#include "forms/hosted/hostedcomponent.h"

class CCtl;
class CTrendCtl;
class XmlOut;

// A Windows colour value (0x00BBGGRR) in the order "#%X" writes (0x00RRGGBB):
// bits 0..7 and 16..23 exchanged, bits 24..31 cleared.
uint32_t SwapRedBlue(uint32_t color);

// The "TRND" element of a form: its identifier and place, the settings, the
// curves when they could be read (null: no "NCUR" and no curves), then the
// form's children.
void WriteTrendXml(XmlOut& out, int pageHeight, const CCtl& form,
                   const TrendControlSettings& settings,
                   const std::vector<TrendControlCurve>* curves);

// The "ALVW" element of a form: its identifier and place, the general
// settings' flags when they could be read, the filters when they could be,
// then the form's children.
void WriteAlarmViewerXml(XmlOut& out, int pageHeight, const CCtl& form,
                         const AlarmViewerGeneral* general,
                         const std::vector<AlarmFilterRec>* filters);

// A FILETIME as the runtime reads "FLT_T0" and "FLT_T1": the time's date and
// time of day taken as local time, in seconds since 1970; 0 when it cannot be
// converted.
int64_t FilterTimeSeconds(uint64_t fileTime);

// The settings and curves a trend control takes from a Trends form: its
// buffer length, range, divisions in use, grid, colours (through the
// palette of the XML's node), font, label width, decimals, options (0x10 as
// asked, 0x80 when the form shows at start) and window text; its curves with
// their channels, limits, pens, colours, marks and names.
TrendControlSettings TrendSettingsOf(const CTrendCtl& trend, const XmlOut& out, bool bridgeBit);
std::vector<TrendControlCurve> TrendCurvesOf(const CTrendCtl& trend, const XmlOut& out);
// The Trends form's "TRND", written from the form by the same mapping.
void WriteTrendFormXml(const CTrendCtl& trend, XmlOut& out, int pageHeight);
