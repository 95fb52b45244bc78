#pragma once
// Metafiles turned into SVG for drawing with QtSvg: enhanced metafiles
// through libemf2svg, Windows metafiles through libwmf. Both check the
// header's fixed part first, so a file too short for it never reaches the
// libraries.

#include <QByteArray>
#include <QString>

// An enhanced metafile as SVG; empty with *error set when it cannot be read.
QByteArray EmfToSvg(const QByteArray& emf, QString* error);
// A Windows metafile (without its placeable header) as SVG; empty with
// *error set when it cannot be read.
QByteArray WmfToSvg(const QByteArray& wmf, QString* error);

// The bytes the libraries are given: the record structure checked (empty
// with *error set when it is broken) and the header's counts, which the
// libraries trust, taken from the records: an enhanced metafile's byte and
// record counts, a description or pixel format outside its header dropped;
// a Windows metafile's largest record.
QByteArray EmfForLibrary(const QByteArray& emf, QString* error);
QByteArray WmfForLibrary(const QByteArray& wmf, QString* error);

// The key of the 22-byte placeable header in front of some Windows metafiles.
constexpr uint32_t kPlaceableMetafileKey = 0x9AC6CDD7;
constexpr int kPlaceableHeaderSize = 22;
// The bytes of a Windows metafile file without its placeable header, when it
// has one.
QByteArray StripPlaceableHeader(const QByteArray& file);
