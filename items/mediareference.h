#pragma once
// The part of an External Text, Bitmap Image or metafile reference record
// that names its media entry: the source (a file, or a resource library) as a
// counted name, then the resource id.

#include <QString>
#include <cstdint>

class BinaryReader;
class BinaryWriter;

// Readers keep the name in a buffer of this many characters and a NUL.
constexpr int kMaxMediaSourceName = 259;

// A name too long for the buffer is consumed whole and kept cut, so the rest
// of the record stays in step.
void ReadMediaReference(BinaryReader& r, QString& sourceName, uint32_t& resourceId);
// The name is cut to what a reader's buffer holds: in a multibyte code page
// it may take more bytes than it has characters.
void WriteMediaReference(BinaryWriter& w, const QString& sourceName, uint32_t resourceId);
// "Resource <name> (id = <id>) not found!"
QString MediaNotFoundText(const QString& sourceName, uint32_t resourceId);
