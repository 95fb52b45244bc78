#pragma once
// The string, LOGFONT and font-record forms of the binary records, in the two
// encodings of RecordFormat: single-byte text through the code page, or UTF-16
// code units. In memory text is a QString.

#include <QString>
#include <cstdint>
#include <memory>

#include "platform/core/logfont.h"
#include "platform/io/binaryreader.h"
#include "platform/io/binarywriter.h"

// charCount of WriteCountedString for a prefix that counts the text alone
// while the text and its NUL are stored: prefix + 1 characters.
constexpr int kCountedTextAndNul = -2;

// Counted string: a u16 (shortPrefix) or u32 length prefix, then characters.
// The prefix holds the text length (plus 1 with countNul) in stored units:
// bytes of the code page in ANSI mode, UTF-16 code units otherwise. The
// number of characters written is the prefix value, prefix + 1 with
// kCountedTextAndNul, or charCount when it is positive. Characters after the
// text are NULs.
void WriteCountedString(BinaryWriter& w, const QString& text, bool countNul, bool shortPrefix,
                        int charCount = -1);

// Reads a counted string whose prefix counts the text (plus 1 with countNul
// clear, as the stored characters include the NUL). With a capacity (in
// characters, NUL included) a longer text is still consumed so the stream
// stays in step, kept cut to capacity - 1 characters, and false is returned.
// A prefix that runs past the data raises ReadError.
bool ReadCountedString(BinaryReader& r, QString& text, int capacity, bool countNul,
                       bool shortPrefix);

// The text cut so that it takes at most maxUnits stored units (bytes of the
// code page in ANSI mode, UTF-16 code units otherwise), never inside a
// character: what a reader with a buffer of maxUnits + 1 takes whole.
QString FitStoredText(const RecordFormat& format, const QString& text, qsizetype maxUnits);

// While a Scope lives on a thread, a text read there that equals one read
// shortly before shares its characters with it (Qt's implicit sharing)
// instead of taking memory of its own: the labels and names of a node
// repeat screen after screen. The texts read are the same either way.
class SharedTexts {
public:
    struct Table;
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::unique_ptr<Table> m_table;
        Table* m_previous;
    };
};

// Fixed string of n: n bytes (single-byte text, NUL-padded) or n UTF-16 code
// units (text, NUL, zeros). A longer text is cut so that a NUL always fits.
void WriteFixedString(BinaryWriter& w, const QString& text, int n);
// Reads n bytes or n code units; the text ends at the first NUL.
QString ReadFixedString(BinaryReader& r, int n);

// LOGFONT: 60 bytes with a 32-byte single-byte face name, or 92 bytes with 32
// UTF-16 code units. The face name is cut to 31 characters.
void WriteLogFont(BinaryWriter& w, const LOGFONT& font);
LOGFONT ReadLogFont(BinaryReader& r);

// Font record: LOGFONT, u16 justification, 2 padding bytes (64 or 96 bytes).
// Extended: then u16 colour, 2 padding bytes (68 or 100 bytes).
struct FontRecord {
    LOGFONT font;
    uint16_t justification = 0;
    uint16_t color = 0;
    friend bool operator==(const FontRecord&, const FontRecord&) = default;
};
FontRecord ReadFontRecord(BinaryReader& r);
void WriteFontRecord(BinaryWriter& w, const FontRecord& record);
FontRecord ReadFontRecordEx(BinaryReader& r);
void WriteFontRecordEx(BinaryWriter& w, const FontRecord& record);

// Index of the lowest set bit of a mask; 0 for 0xFFFF and for 0.
uint8_t LowestBitIndex(uint16_t mask);
