#include "platform/io/recordstrings.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {

// A counted string's prefix holds 16 bits of count.
constexpr qsizetype kMaxCount = 0xFFFF;

qsizetype CharLength(QStringView text, qsizetype i) {
    return text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
}

// Number of code units of text that fit in maxUnits without splitting a
// surrogate pair.
qsizetype FitUtf16(QStringView text, qsizetype maxUnits) {
    if (maxUnits <= 0) return 0;
    if (text.size() <= maxUnits) return text.size();
    qsizetype n = maxUnits;
    if (text[n - 1].isHighSurrogate() && text[n].isLowSurrogate()) --n;
    return n;
}

// The text in the code page, cut at a character boundary to at most
// maxBytes, so that no multibyte character is ever split. *chars receives the
// number of code units of text that were kept.
QByteArray EncodeFit(const CodePage& codePage, QStringView text, qsizetype maxBytes,
                     qsizetype* chars = nullptr) {
    QByteArray out = codePage.Encode(text);
    if (out.size() <= maxBytes) {
        if (chars) *chars = text.size();
        return out;
    }
    out.clear();
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype len = CharLength(text, i);
        const QByteArray one = codePage.Encode(text.mid(i, len));
        if (out.size() + one.size() > maxBytes) break;
        out += one;
        i += len;
    }
    if (chars) *chars = i;
    return out;
}

void WriteUnits(BinaryWriter& w, QStringView units) {
    if (units.isEmpty()) return;
    char* p = w.Place(units.size() * 2);
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        std::memcpy(p, units.utf16(), size_t(units.size()) * 2);
    } else {
        for (QChar c : units) BinaryWriter::PutLE16(p, c.unicode()), p += 2;
    }
}

// The texts of the open SharedTexts::Scope, one slot per hash of the
// stored units; a slot holds the text last read with that hash.
constexpr qsizetype kMaxSharedUnits = 64;
constexpr size_t kSharedSlots = 256;

}  // namespace

struct SharedTexts::Table {
    std::array<QString, kSharedSlots> texts;
};

namespace {

thread_local SharedTexts::Table* t_sharedTexts = nullptr;

uint64_t Word(const uint8_t* b) {
    uint64_t w;
    std::memcpy(&w, b, 8);
    return w;
}

size_t HashUnits(const uint8_t* b, size_t n) {
    constexpr uint64_t kMix = 0x9E3779B97F4A7C15u;
    uint64_t h = n;
    if (n >= 8) {
        for (size_t i = 0; i + 8 < n; i += 8) h = (h ^ Word(b + i)) * kMix;
        // The last eight bytes, overlapping the word before.
        h = (h ^ Word(b + n - 8)) * kMix;
    } else {
        uint64_t w = 0;
        for (size_t i = 0; i < n; ++i) w |= uint64_t(b[i]) << (8 * i);
        h = (h ^ w) * kMix;
    }
    return size_t(h ^ h >> 32);
}

// The slot for len UTF-16 units stored little-endian at b, and whether it
// holds them already.
QString* SharedSlot(const uint8_t* b, qsizetype len, bool* same) {
    SharedTexts::Table* table = t_sharedTexts;
    if (!table || len > kMaxSharedUnits) return nullptr;
    QString& slot = table->texts[HashUnits(b, size_t(len) * 2) % kSharedSlots];
    *same = slot.size() == len && std::memcmp(slot.constData(), b, size_t(len) * 2) == 0;
    return &slot;
}

// The same for len single bytes of ASCII, which are their own units.
QString* SharedAsciiSlot(const uint8_t* b, qsizetype len, bool* same) {
    SharedTexts::Table* table = t_sharedTexts;
    if (!table || len > kMaxSharedUnits) return nullptr;
    // Another seed than the units', though one file never mixes the two.
    QString& slot = table->texts[(HashUnits(b, size_t(len)) ^ 0x5A5A) % kSharedSlots];
    *same = slot.size() == len && std::equal(b, b + len, slot.constData(),
                                             [](uint8_t c, QChar u) { return c == u.unicode(); });
    return &slot;
}

bool IsPlainAscii(QByteArrayView bytes) {
    // ESC, SO and SI shift stateful pages: such text goes to the converter.
    return std::all_of(bytes.begin(), bytes.end(), [](char c) {
        return uchar(c) < 0x80 && c != 0x1B && c != 0x0E && c != 0x0F;
    });
}

struct StoredText {
    QString text;
    qsizetype units = 0;  // stored units before the first NUL
};

// Reads n bytes (single-byte text) or n UTF-16 code units; the text ends at
// the first NUL, or takes all n units without one. The reader checks the
// length against the data before anything is allocated.
StoredText ReadUnits(BinaryReader& r, qint64 n) {
    StoredText out;
    if (n <= 0) return out;
    if (r.Format().IsUtf16()) {
        // The bytes are read in place: no copy of the record's data.
        const uint8_t* b = r.Take(n * 2);
        // Four units at a time up to the one that holds a NUL, then one.
        qsizetype len = 0;
        for (; len + 4 <= n; len += 4) {
            const uint64_t w = Word(b + 2 * len);
            if ((w - 0x0001000100010001u) & ~w & 0x8000800080008000u) break;
        }
        while (len < n && (b[2 * len] | b[2 * len + 1]) != 0) ++len;
        // Exactly the text's size: a resize would leave room to grow. An
        // empty text is empty, not null, and takes no memory.
        if (len > 0) {
            bool same = false;
            QString* shared = nullptr;
            if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) shared = SharedSlot(b, len, &same);
            if (same) {
                out.text = *shared;
            } else {
                out.text = QString(len, Qt::Uninitialized);
                char16_t* units = reinterpret_cast<char16_t*>(out.text.data());
                if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN)
                    std::memcpy(units, b, size_t(len) * 2);
                else
                    for (qsizetype i = 0; i < len; ++i)
                        units[i] = char16_t(b[2 * i] | b[2 * i + 1] << 8);
                if (shared) *shared = out.text;
            }
        } else {
            out.text = QStringLiteral("");
        }
        out.units = len;
    } else {
        const QByteArrayView bytes = r.View(n);
        const qsizetype nul = bytes.indexOf('\0');
        const QByteArrayView text = bytes.first(nul < 0 ? bytes.size() : nul);
        bool same = false;
        QString* shared = nullptr;
        if (t_sharedTexts && !text.isEmpty() && text.size() <= kMaxSharedUnits &&
            IsPlainAscii(text) && r.Format().codePage.IsAsciiCompatible())
            shared =
                SharedAsciiSlot(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &same);
        if (same) {
            out.text = *shared;
        } else {
            out.text = r.Format().codePage.Decode(text);
            if (shared) *shared = out.text;
        }
        out.units = text.size();
    }
    return out;
}

void RequireRecord(const BinaryReader& r, qint64 size, const char* what) {
    if (r.Remaining() < size)
        r.Fail(
            QStringLiteral("%1 of %2 bytes runs past the data (%3 bytes left)")
                .arg(QLatin1String(what), QString::number(size), QString::number(r.Remaining())));
}

qint64 LogFontSize(const RecordFormat& format) {
    return format.IsUtf16() ? kLogFontWSize : kLogFontASize;
}

}  // namespace

SharedTexts::Scope::Scope() : m_table(std::make_unique<Table>()), m_previous(t_sharedTexts) {
    t_sharedTexts = m_table.get();
}

SharedTexts::Scope::~Scope() {
    t_sharedTexts = m_previous;
}

void WriteCountedString(BinaryWriter& w, const QString& text, bool countNul, bool shortPrefix,
                        int charCount) {
    const RecordFormat& format = w.Format();
    const qsizetype extra = countNul ? 1 : 0;
    // A text longer than the 16-bit count can tell is cut, so that the
    // prefix always matches what follows it.
    qsizetype length;
    if (format.IsUtf16())
        length = FitUtf16(text, kMaxCount - extra);
    else
        length = EncodeFit(format.codePage, text, kMaxCount - extra).size();
    const uint16_t prefix = uint16_t(length + extra);
    if (shortPrefix)
        w.U16(prefix);
    else
        w.U32(prefix);

    const qsizetype stored = charCount > 0                     ? charCount
                             : charCount == kCountedTextAndNul ? prefix + 1
                                                               : prefix;
    // The text, cut to the characters stored when they are fewer, then NULs.
    qsizetype written;
    if (format.IsUtf16()) {
        written = std::min(length, FitUtf16(text, stored));
        WriteUnits(w, QStringView(text).first(written));
        w.Zeros((stored - written) * 2);
    } else {
        const QByteArray bytes = EncodeFit(format.codePage, text, std::min(length, stored));
        written = bytes.size();
        w.Bytes(bytes);
        w.Zeros(stored - written);
    }
}

bool ReadCountedString(BinaryReader& r, QString& text, int capacity, bool countNul,
                       bool shortPrefix) {
    const uint16_t count = shortPrefix ? r.U16() : uint16_t(r.U32() & 0xFFFF);
    const qint64 n = qint64(count) + (countNul ? 1 : 0);
    if (n == 0) {
        text = capacity > 0 ? QStringLiteral("") : QString();
        return true;
    }
    StoredText stored = ReadUnits(r, n);
    if (capacity <= 0) {
        text = std::move(stored.text);
        return true;
    }
    // The whole string has been consumed; a text that does not fit is kept
    // cut to capacity - 1 units and reported.
    const bool fits = count <= capacity && stored.units <= capacity - 1;
    text = fits ? std::move(stored.text) : FitStoredText(r.Format(), stored.text, capacity - 1);
    return fits;
}

QString FitStoredText(const RecordFormat& format, const QString& text, qsizetype maxUnits) {
    if (format.IsUtf16()) return text.left(FitUtf16(text, maxUnits));
    qsizetype chars = 0;
    EncodeFit(format.codePage, text, maxUnits, &chars);
    return text.left(chars);
}

void WriteFixedString(BinaryWriter& w, const QString& text, int n) {
    if (n <= 0) return;
    const RecordFormat& format = w.Format();
    if (format.IsUtf16()) {
        const qsizetype len = FitUtf16(text, n - 1);
        WriteUnits(w, QStringView(text).first(len));
        w.Zeros((n - len) * 2);
    } else {
        const QByteArray bytes = EncodeFit(format.codePage, text, n - 1);
        w.Bytes(bytes);
        w.Zeros(n - bytes.size());
    }
}

QString ReadFixedString(BinaryReader& r, int n) {
    return ReadUnits(r, n).text;
}

void WriteLogFont(BinaryWriter& w, const LOGFONT& font) {
    char* p = w.Place(28);
    BinaryWriter::PutLE32(p, uint32_t(font.lfHeight));
    BinaryWriter::PutLE32(p + 4, uint32_t(font.lfWidth));
    BinaryWriter::PutLE32(p + 8, uint32_t(font.lfEscapement));
    BinaryWriter::PutLE32(p + 12, uint32_t(font.lfOrientation));
    BinaryWriter::PutLE32(p + 16, uint32_t(font.lfWeight));
    p[20] = char(font.lfItalic);
    p[21] = char(font.lfUnderline);
    p[22] = char(font.lfStrikeOut);
    p[23] = char(font.lfCharSet);
    p[24] = char(font.lfOutPrecision);
    p[25] = char(font.lfClipPrecision);
    p[26] = char(font.lfQuality);
    p[27] = char(font.lfPitchAndFamily);
    if (!w.Format().IsUtf16()) {
        WriteFixedString(w, font.FaceName(), LF_FACESIZE);
        return;
    }
    // The face's code units up to its NUL, cut as WriteFixedString cuts
    // (at most 31, never between the halves of a pair), then NULs.
    int length = 0;
    while (length < LF_FACESIZE && font.lfFaceName[length] != 0) ++length;
    if (length == LF_FACESIZE)
        length = QChar::isHighSurrogate(font.lfFaceName[LF_FACESIZE - 2]) &&
                         QChar::isLowSurrogate(font.lfFaceName[LF_FACESIZE - 1])
                     ? LF_FACESIZE - 2
                     : LF_FACESIZE - 1;
    char* face = w.Place(LF_FACESIZE * 2);
    for (int i = 0; i < LF_FACESIZE; ++i)
        BinaryWriter::PutLE16(face + 2 * i, i < length ? font.lfFaceName[i] : char16_t(0));
}

LOGFONT ReadLogFont(BinaryReader& r) {
    RequireRecord(r, LogFontSize(r.Format()), "LOGFONT record");
    LOGFONT font;
    const uint8_t* p = r.Take(28);
    font.lfHeight = int32_t(BinaryReader::LE32(p));
    font.lfWidth = int32_t(BinaryReader::LE32(p + 4));
    font.lfEscapement = int32_t(BinaryReader::LE32(p + 8));
    font.lfOrientation = int32_t(BinaryReader::LE32(p + 12));
    font.lfWeight = int32_t(BinaryReader::LE32(p + 16));
    font.lfItalic = p[20];
    font.lfUnderline = p[21];
    font.lfStrikeOut = p[22];
    font.lfCharSet = p[23];
    font.lfOutPrecision = p[24];
    font.lfClipPrecision = p[25];
    font.lfQuality = p[26];
    font.lfPitchAndFamily = p[27];
    if (!r.Format().IsUtf16()) {
        font.SetFaceName(ReadFixedString(r, LF_FACESIZE));
        return font;
    }
    // The face's code units straight into the record, as SetFaceName keeps
    // them: up to the first NUL, at most 31, never half a surrogate pair.
    const uint8_t* face = r.Take(LF_FACESIZE * 2);
    const auto unit = [face](int i) { return char16_t(face[2 * i] | face[2 * i + 1] << 8); };
    int length = 0;
    while (length < LF_FACESIZE && unit(length) != 0) ++length;
    if (length > LF_FACESIZE - 1)
        length = QChar::isHighSurrogate(unit(LF_FACESIZE - 2)) ? LF_FACESIZE - 2 : LF_FACESIZE - 1;
    for (int i = 0; i < length; ++i) font.lfFaceName[i] = unit(i);
    return font;
}

FontRecord ReadFontRecord(BinaryReader& r) {
    RequireRecord(r, LogFontSize(r.Format()) + 4, "font record");
    FontRecord record;
    record.font = ReadLogFont(r);
    record.justification = r.U16();
    r.Skip(2);
    return record;
}

void WriteFontRecord(BinaryWriter& w, const FontRecord& record) {
    WriteLogFont(w, record.font);
    w.U16(record.justification);
    w.Zeros(2);
}

FontRecord ReadFontRecordEx(BinaryReader& r) {
    RequireRecord(r, LogFontSize(r.Format()) + 8, "font record");
    FontRecord record = ReadFontRecord(r);
    record.color = r.U16();
    r.Skip(2);
    return record;
}

void WriteFontRecordEx(BinaryWriter& w, const FontRecord& record) {
    WriteFontRecord(w, record);
    w.U16(record.color);
    w.Zeros(2);
}

uint8_t LowestBitIndex(uint16_t mask) {
    if (mask == 0xFFFF || mask == 0) return 0;
    return uint8_t(std::countr_zero(mask));
}
