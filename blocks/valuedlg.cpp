/*
 * Turns the text typed into a value dialog into 32 bits kept in m_value: an unsigned integer, or
 * the bit pattern of a float, depending on m_integerMode. Accept normalises and parses the text
 * and stores a result only on success, so refused text leaves the old value.
 */
#include "blocks/valuedlg.h"

#include <QApplication>
#include <bit>
#include <cmath>
#include <optional>

#include "blocks/valuedlgwidget.h"
#include "platform/io/cnumbers.h"

namespace {

int HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    return -1;
}

// "0x" and one to maxDigits hex digits (lower case), nothing else.
std::optional<uint32_t> ParseHex(const QString& text, int maxDigits) {
    if (!text.startsWith(QLatin1String("0x"))) return std::nullopt;
    const qsizetype digits = text.size() - 2;
    if (digits < 1 || digits > maxDigits) return std::nullopt;
    uint32_t value = 0;
    for (qsizetype i = 2; i < text.size(); ++i) {
        const int d = HexDigit(text[i]);
        if (d < 0) return std::nullopt;
        // Four bits per digit, so the eight digits allowed at most just fill the value: "0x1f"
        // gives 1, then 1 * 16 + 15 = 31.
        value = value << 4 | uint32_t(d);
    }
    return value;
}

// Decimal digits only, no sign, up to the largest 32-bit value.
std::optional<uint32_t> ParseUnsignedDecimal(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    uint64_t value = 0;
    for (QChar c : text) {
        if (c.unicode() < '0' || c.unicode() > '9') return std::nullopt;
        // The limit is tested after each digit, so the 64-bit sum cannot overflow; 4294967296 is
        // refused.
        value = value * 10 + (c.unicode() - '0');
        if (value > UINT32_MAX) return std::nullopt;
    }
    return uint32_t(value);
}

// Hex text gives a number, not a bit pattern: "0x10" becomes 16.0.
std::optional<float> ParseFloat(const QString& text) {
    if (text.startsWith(QLatin1String("0x"))) {
        const std::optional<uint32_t> hex = ParseHex(text, 8);
        if (!hex) return std::nullopt;
        return float(*hex);
    }
    // Below this a double rounds to at most FLT_MAX; from here on to infinity.
    static const double kOverflow = std::ldexp(2.0 - std::ldexp(1.0, -24), 127);
    const std::optional<double> d = ParseDoubleC(text);
    // Written as a negated "less than" so that NaN is refused too.
    if (!d || !(std::fabs(*d) < kOverflow)) return std::nullopt;
    const float f = float(*d);
    if (f == 0.0f && *d != 0.0) return std::nullopt;  // too small to keep
    return f;
}

}  // namespace

float CValueDlg::FloatValue() const {
    return std::bit_cast<float>(m_value);
}

// Lower case matters: the hex parser knows only "0x" and a to f.
QString CValueDlg::Normalized(const QString& text) {
    return text.left(kMaxTextLength).toLower();
}

bool CValueDlg::Accept(const QString& text) {
    const QString t = Normalized(text);
    if (m_integerMode) {
        // Hex is limited to four digits here, decimal is not: "0x12345" fails both parsers, 74565
        // passes.
        std::optional<uint32_t> value = ParseHex(t, 4);
        if (!value) value = ParseUnsignedDecimal(t);
        if (!value) return false;
        m_value = *value;
        return true;
    }
    const std::optional<float> value = ParseFloat(t.trimmed());
    if (!value) return false;
    m_value = std::bit_cast<uint32_t>(*value);
    return true;
}

void CValueDlg::Beep() {
    if (m_prompts)
        m_prompts->Beep();
    else
        QApplication::beep();
}

bool CValueDlg::ExecWidget(QWidget* parent) {
    CValueDlgWidget widget(*this, parent);
    return widget.exec() == QDialog::Accepted;
}
