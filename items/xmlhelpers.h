#pragma once
// Helpers shared by the XML writers of the forms (escaped text, fonts,
// multi-line text) and a few small point and rectangle tests of the forms'
// hit testing.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include "items/xmlout.h"
#include "platform/core/logfont.h"
#include "platform/core/rect.h"
#include "platform/io/recordstrings.h"

class IItemContext;

// ----- text -----

// The text as UTF-8 for an attribute value: & < > " ' become entities; tab,
// LF and CR become character references, so that a reader gets them back
// instead of blanks. Other characters below 0x20, U+FFFE, U+FFFF and lone
// surrogates cannot appear in XML 1.0, not even as references: control
// characters and the two non-characters are dropped, a lone surrogate
// becomes U+FFFD. The result has no length limit.
QByteArray XmlEscape(QStringView text);
// The same, written into the stream.
void WriteXmlEscaped(XmlOut& out, QStringView text);

// The next line of text from pos: when a line feed follows pos, line := the
// text up to it, without the line feed and without a carriage return just
// before it, pos moves past the line feed and the result is true. Otherwise
// (the last line has no line feed) nothing changes and the result is false;
// the rest of the text from pos is the last line.
bool NextLine(const QString& text, qsizetype& pos, QString& line);

// "STR1", "STR2", ...: one attribute per non-empty line of the text, CR LF
// and LF both ending a line, the last line counted whether or not it ends.
void WriteXmlLines(XmlOut& out, const QString& text);

// "FNM" (escaped face name), "FSZ" (absolute height), "FBLD" when bolder than
// normal, "FIT" when italic.
void WriteXmlFont(XmlOut& out, const LOGFONT& font);
// The font attributes, then "JST", the justification word, signed.
void WriteXmlFontJust(XmlOut& out, const FontRecord& record);

// The display name of a file: its name without the folders (both separators
// count), which keeps its own extension. An empty name leaves the path as
// it is.
QString GetFileDisplayName(const QString& path);

// ----- points and rectangles -----

void SwapInts(int& a, int& b);

// Both distances below the tolerance.
bool PointsNear(int x1, int y1, int x2, int y2, int tolerance);
bool PointsNear(const IItemContext& ctx, int x1, int y1, int x2, int y2);

// The rectangle moved apart by width / 2 + 1 on every side, keeping its
// orientation (an edge pair stored the other way round grows the other way).
CRect InflateOutward(int width, const CRect& rect);

// Whether (x, y) lies on the segment within the tolerance. Vertical and
// horizontal segments take the end rows inclusively; any other segment only
// the points of its end points' rectangle as PtInRect decides, whose distance
// to the line, truncated, is below the tolerance.
bool HitTestSegment(int x1, int y1, int x2, int y2, int x, int y, int tolerance);
bool HitTestSegment(const IItemContext& ctx, int x1, int y1, int x2, int y2, int x, int y);
