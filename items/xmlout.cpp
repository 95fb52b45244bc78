#include "items/xmlout.h"

#include <link.h>

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/io/cnumbers.h"

void XmlOut::Grow(size_t n) {
    m_text.resize(std::max(m_text.size() * 2, std::max<size_t>(m_size + n, 4096)));
}

void XmlOut::Append(const char* data, size_t n) {
    if (n == 0) return;
    std::memcpy(Room(n), data, n);
    m_size += n;
    AfterWrite();
}

void XmlOut::Raw(const char* text) {
    if (text) Append(text, std::strlen(text));
}

void XmlOut::SetSink(Sink sink, size_t chunk) {
    m_sink = std::move(sink);
    m_chunk = std::max<size_t>(chunk, 1);
    m_sinkFailed = false;
}

bool XmlOut::Flush() {
    if (!m_sink || m_sinkFailed) return !m_sinkFailed;
    if (m_size > 0 && !m_sink(m_text.data(), m_size)) m_sinkFailed = true;
    // The room stays for what comes next.
    m_size = 0;
    return !m_sinkFailed;
}

const QByteArray& XmlOut::Data() const {
    m_view = QByteArray(m_text.data(), qsizetype(m_size));
    return m_view;
}

QByteArray XmlOut::Take() {
    QByteArray out(m_text.data(), qsizetype(m_size));
    m_text.clear();
    m_size = 0;
    m_view.clear();
    return out;
}

// ----- Printf -----
//
// The writers call Printf some ten times for each form, so a format is
// taken apart once and kept: its conversions, each with the short literal
// that follows it (the '="' after a name, the '" ' after a value), and the
// longer literal runs. The conversions d i u x X c s with no flags, width or
// precision are written here as printf writes them in the C locale; a
// format with any other goes to printf whole.

namespace {

struct FormatOp {
    static constexpr size_t kTail = 8;
    enum Kind : uint8_t {
        kLiteral,  // length bytes of the format from offset, then the tail
        kSigned,
        kUnsigned,
        kHex,
        kUpperHex,
        kChar,
        kString,
        kNone,  // the tail alone
    };
    Kind kind = kNone;
    uint8_t longs = 0;  // 0, 1 (l) or 2 (ll)
    uint8_t tailLength = 0;
    uint16_t offset = 0;
    uint16_t length = 0;
    char tail[kTail] = {};
};

struct CompiledFormat {
    static constexpr int kMaxOps = 16;
    const char* format = nullptr;
    size_t length = 0;
    // In read-only memory: the pointer alone names the text.
    bool fixed = false;
    // Every conversion is one the writer formats itself.
    bool simple = false;
    int count = 0;
    FormatOp ops[kMaxOps];
};

// Takes the format apart; false when it needs more than kMaxOps.
bool Compile(const char* format, size_t length, CompiledFormat& c) {
    c.format = format;
    c.length = length;
    c.simple = true;
    c.count = 0;
    const auto add = [&c](FormatOp op) {
        if (c.count == CompiledFormat::kMaxOps) return false;
        c.ops[c.count++] = op;
        return true;
    };
    // A literal run joins the op before it when short enough.
    const auto literal = [&](size_t from, size_t n) {
        FormatOp* last = c.count ? &c.ops[c.count - 1] : nullptr;
        if (last && last->tailLength + n <= FormatOp::kTail) {
            std::memcpy(last->tail + last->tailLength, format + from, n);
            last->tailLength = uint8_t(last->tailLength + n);
            return true;
        }
        FormatOp op;
        if (n <= FormatOp::kTail) {
            std::memcpy(op.tail, format + from, n);
            op.tailLength = uint8_t(n);
        } else {
            if (from > 0xFFFF || n > 0xFFFF) return false;
            op.kind = FormatOp::kLiteral;
            op.offset = uint16_t(from);
            op.length = uint16_t(n);
        }
        return add(op);
    };
    for (size_t i = 0; i < length;) {
        if (format[i] != '%') {
            const auto* percent = static_cast<const char*>(std::memchr(format + i, '%', length - i));
            const size_t end = percent ? size_t(percent - format) : length;
            if (!literal(i, end - i)) return false;
            i = end;
            continue;
        }
        ++i;
        FormatOp op;
        for (; i < length && (format[i] == 'l' || format[i] == 'h'); ++i)
            if (format[i] == 'l' && op.longs < 2) ++op.longs;
        const char conversion = i < length ? format[i] : '\0';
        ++i;
        switch (conversion) {
            case '%':
                if (!literal(i - 1, 1)) return false;
                continue;
            case 'd':
            case 'i':
                op.kind = FormatOp::kSigned;
                break;
            case 'u':
                op.kind = FormatOp::kUnsigned;
                break;
            case 'x':
                op.kind = FormatOp::kHex;
                break;
            case 'X':
                op.kind = FormatOp::kUpperHex;
                break;
            case 'c':
                op.kind = FormatOp::kChar;
                break;
            case 's':
                op.kind = FormatOp::kString;
                break;
            default:
                c.simple = false;
                return true;
        }
        if (!add(op)) return false;
    }
    return true;
}

// The read-only segments of the program and its libraries: a format that
// lies there (a string literal) cannot change under its pointer.
class ReadOnlyMemory {
public:
    static const ReadOnlyMemory& Get() {
        static const ReadOnlyMemory memory;
        return memory;
    }
    bool Contains(const void* p, size_t n) const {
        const auto a = reinterpret_cast<uintptr_t>(p);
        for (const auto& [from, to] : m_ranges)
            if (a >= from && a + n <= to) return true;
        return false;
    }

private:
    ReadOnlyMemory() {
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* data) {
                auto* ranges = static_cast<std::vector<std::pair<uintptr_t, uintptr_t>>*>(data);
                for (int i = 0; i < info->dlpi_phnum; ++i) {
                    const ElfW(Phdr)& h = info->dlpi_phdr[i];
                    if (h.p_type == PT_LOAD && !(h.p_flags & PF_W)) {
                        const uintptr_t from = info->dlpi_addr + h.p_vaddr;
                        ranges->push_back({from, from + h.p_memsz});
                    }
                }
                return 0;
            },
            &m_ranges);
    }
    std::vector<std::pair<uintptr_t, uintptr_t>> m_ranges;
};

// Two ways per set, the one used last first.
struct FormatCache {
    static constexpr int kBits = 8;
    CompiledFormat ways[1 << kBits][2];
};

const CompiledFormat* CachedFormat(const char* format) {
    // One cache per thread that writes XML, made on its first format.
    static thread_local std::unique_ptr<FormatCache> cache;
    if (!cache) cache = std::make_unique<FormatCache>();
    const uint64_t hash = uint64_t(reinterpret_cast<uintptr_t>(format)) * 0x9E3779B97F4A7C15ull;
    CompiledFormat* set = cache->ways[hash >> (64 - FormatCache::kBits)];
    if (set[0].format == format && set[0].fixed) return &set[0];
    if (set[1].format == format && set[1].fixed) {
        std::swap(set[0], set[1]);
        return &set[0];
    }
    const size_t length = std::strlen(format);
    for (int way = 0; way < 2; ++way)
        if (set[way].format == format && set[way].length == length &&
            std::memcmp(set[way].format, format, length) == 0)
            return &set[way];
    set[1] = set[0];
    CompiledFormat& c = set[0];
    if (!Compile(format, length, c)) {
        c.format = nullptr;
        return nullptr;
    }
    c.fixed = ReadOnlyMemory::Get().Contains(format, length + 1);
    return &c;
}

// The decimal digits of value at w; answers the end.
template <typename T>
char* Decimal(char* w, T value) {
    return std::to_chars(w, w + 24, value).ptr;
}

// The hexadecimal digits of value at w, in the case asked; answers the end.
char* Hex(char* w, unsigned long long value, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char reversed[16];
    int n = 0;
    do {
        reversed[n++] = digits[value & 15];
        value >>= 4;
    } while (value);
    while (n) *w++ = reversed[--n];
    return w;
}

}  // namespace

void XmlOut::Printf(const char* format, ...) {
    if (!format) return;
    va_list args;
    va_start(args, format);
    const CompiledFormat* compiled = CachedFormat(format);
    if (!compiled || !compiled->simple) {
        const QByteArray formatted = VFormatCBytes(format, args);
        va_end(args);
        Append(formatted.constData(), size_t(formatted.size()));
        return;
    }
    // w writes into the room; each op starts with kSlack bytes free, which a
    // number (at most 24 bytes) or a character with its tail fits.
    constexpr ptrdiff_t kSlack = 40;
    char* w = Room(kSlack);
    char* limit = m_text.data() + m_text.size() - kSlack;
    const auto ensure = [&](size_t n) {
        if (limit - w < ptrdiff_t(n)) {
            m_size = size_t(w - m_text.data());
            w = Room(n + kSlack);
            limit = m_text.data() + m_text.size() - kSlack;
        }
    };
    for (int i = 0; i < compiled->count; ++i) {
        const FormatOp& op = compiled->ops[i];
        ensure(0);
        switch (op.kind) {
            case FormatOp::kLiteral:
                ensure(op.length);
                std::memcpy(w, format + op.offset, op.length);
                w += op.length;
                break;
            case FormatOp::kSigned:
                w = op.longs == 2   ? Decimal(w, va_arg(args, long long))
                    : op.longs == 1 ? Decimal(w, va_arg(args, long))
                                    : Decimal(w, va_arg(args, int));
                break;
            case FormatOp::kUnsigned:
                w = op.longs == 2   ? Decimal(w, va_arg(args, unsigned long long))
                    : op.longs == 1 ? Decimal(w, va_arg(args, unsigned long))
                                    : Decimal(w, va_arg(args, unsigned));
                break;
            case FormatOp::kHex:
            case FormatOp::kUpperHex: {
                const unsigned long long value = op.longs == 2   ? va_arg(args, unsigned long long)
                                                 : op.longs == 1 ? va_arg(args, unsigned long)
                                                                 : va_arg(args, unsigned);
                w = Hex(w, value, op.kind == FormatOp::kUpperHex);
                break;
            }
            case FormatOp::kChar:
                *w++ = char(va_arg(args, int));
                break;
            case FormatOp::kString: {
                const char* text = va_arg(args, const char*);
                if (!text) text = "(null)";
                // Attribute names are short: copied a byte at a time, with
                // room made every kSlack bytes.
                for (;;) {
                    const char* stop = text + kSlack;
                    while (text < stop && *text) *w++ = *text++;
                    if (!*text) break;
                    ensure(0);
                }
                ensure(0);
                break;
            }
            case FormatOp::kNone:
                break;
        }
        // The whole tail is copied into the slack; only its length counts.
        std::memcpy(w, op.tail, FormatOp::kTail);
        w += op.tailLength;
    }
    va_end(args);
    m_size = size_t(w - m_text.data());
    AfterWrite();
}
