/*
 * Formats and parses numbers the same way under any user locale. Formatting switches the calling
 * thread to a shared C locale around vsnprintf and then restores it. Parsing first reduces the
 * text to plain ASCII and then uses from_chars, which ignores locales, accepting a result only if
 * the whole text was consumed.
 */
#include "platform/io/cnumbers.h"

#include <locale.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <system_error>

namespace {

locale_t CLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

// Switches the calling thread to the C locale for the lifetime of the object.
class ScopedCLocale {
public:
    // A null previous locale means no switch took place, so the destructor then has nothing to
    // restore.
    ScopedCLocale() : m_previous(CLocale() ? uselocale(CLocale()) : locale_t(0)) {}
    ~ScopedCLocale() {
        if (m_previous) uselocale(m_previous);
    }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    locale_t m_previous;
};

// The text as ASCII, without a leading '+'; nullopt for anything else.
std::optional<std::string> AsciiNumber(QStringView text) {
    // from_chars takes no '+', so it is removed here; a second sign is refused, or "+-5" would
    // pass as -5.
    if (text.startsWith(QLatin1Char('+'))) {
        text = text.mid(1);
        if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-')))
            return std::nullopt;
    }
    if (text.isEmpty()) return std::nullopt;
    std::string out;
    out.reserve(size_t(text.size()));
    for (QChar c : text) {
        if (c.unicode() == 0 || c.unicode() >= 0x80) return std::nullopt;
        out += char(c.unicode());
    }
    return out;
}

}  // namespace

QByteArray VFormatCBytes(const char* printfFormat, va_list args) {
    if (!printfFormat) return {};
    ScopedCLocale cLocale;
    char small[128];
    va_list again;
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, printfFormat, args);
    QByteArray out;
    // n leaves out the terminator: 127 characters fit the array, 128 need the second pass. An
    // error gives a negative n and an empty result.
    if (n > 0 && size_t(n) < sizeof small) {
        out = QByteArray(small, n);
    } else if (n > 0) {
        out = QByteArray(n + 1, '\0');
        std::vsnprintf(out.data(), size_t(n) + 1, printfFormat, again);
        out.truncate(n);
    }
    va_end(again);
    return out;
}

QString FormatC(const char* printfFormat, ...) {
    va_list args;
    va_start(args, printfFormat);
    const QByteArray bytes = VFormatCBytes(printfFormat, args);
    va_end(args);
    return QString::fromUtf8(bytes);
}

std::optional<double> ParseDoubleC(QStringView text) {
    const std::optional<std::string> s = AsciiNumber(text);
    if (!s) return std::nullopt;
    double value = 0;
    const char* end = s->data() + s->size();
    const auto [ptr, ec] = std::from_chars(s->data(), end, value, std::chars_format::general);
    // from_chars also reads "inf" and "nan", hence the finite check.
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<long long> ParseIntC(QStringView text, int base) {
    if (base < 2 || base > 36) return std::nullopt;
    std::optional<std::string> s = AsciiNumber(text);
    if (!s) return std::nullopt;
    const size_t start = (*s)[0] == '-' ? 1 : 0;
    // The prefix goes but the sign stays: "-0x1F" becomes "-1F" and yields -31. A bare "0x" is
    // left whole and fails below, as parsing stops at the 'x'.
    if (base == 16 && s->size() > start + 2 && (*s)[start] == '0' &&
        ((*s)[start + 1] == 'x' || (*s)[start + 1] == 'X'))
        s->erase(start, 2);
    // from_chars takes the '-' itself; no second sign may follow it.
    if (s->size() <= start || (*s)[start] == '-' || (*s)[start] == '+') return std::nullopt;
    long long value = 0;
    const char* end = s->data() + s->size();
    const auto [ptr, ec] = std::from_chars(s->data(), end, value, base);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

void UseCNumbersInTheCLibrary() {
    std::setlocale(LC_NUMERIC, "C");
}
