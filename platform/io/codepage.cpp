#include "platform/io/codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

namespace {

// Bytes below 0x80 that stateful code pages use to shift (ESC, SO, SI):
// text holding them always goes through the converter.
bool IsShiftByte(unsigned char c) {
    return c == 0x1B || c == 0x0E || c == 0x0F;
}

// Whether the code page gives every ASCII character its own byte both
// ways, so that ASCII text needs no converter.
bool ProbeAscii(const QByteArray& name) {
    QByteArray bytes;
    for (int c = 0; c < 0x80; ++c)
        if (!IsShiftByte(uchar(c))) bytes.append(char(c));
    const QString ascii = QString::fromLatin1(bytes);
    QStringDecoder decoder(name.constData(), QStringConverter::Flag::Stateless);
    QStringEncoder encoder(name.constData(), QStringConverter::Flag::Stateless);
    if (!decoder.isValid() || !encoder.isValid()) return false;
    const QString decoded = decoder.decode(bytes);
    const QByteArray encoded = encoder.encode(ascii);
    return !decoder.hasError() && !encoder.hasError() && decoded == ascii && encoded == bytes;
}

// ProbeAscii's answers, probed once a process for each code page.
bool IsAsciiPage(const QByteArray& name) {
    struct Known {
        QByteArray name;
        bool ascii = false;
    };
    // The page last asked on this thread, without the lock.
    thread_local Known last;
    if (!last.name.isNull() && last.name == name) return last.ascii;
    static std::mutex mutex;
    static std::vector<Known> known;
    bool ascii = false;
    {
        const std::lock_guard lock(mutex);
        const auto it = std::find_if(known.begin(), known.end(),
                                     [&](const Known& k) { return k.name == name; });
        if (it != known.end()) {
            ascii = it->ascii;
        } else {
            ascii = ProbeAscii(name);
            known.push_back({name, ascii});
        }
    }
    last = {name, ascii};
    return ascii;
}

}  // namespace

CodePage::CodePage() {
    static const CodePage probed{QByteArray(kDefaultName)};
    m_name = probed.m_name;
    m_valid = probed.m_valid;
}

CodePage::CodePage(const QByteArray& name) : m_name(name) {
    QStringEncoder probe(m_name.constData());
    m_valid = probe.isValid();
    if (!m_valid) m_name = kDefaultName;
}

bool CodePage::IsAsciiCompatible() const {
    return IsAsciiPage(m_name);
}

QByteArray CodePage::Encode(QStringView text) const {
    // ASCII text is its own bytes in nearly every code page.
    const bool plain = std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() < 0x80 && !IsShiftByte(uchar(c.unicode()));
    });
    if (plain && !text.isEmpty() && IsAsciiPage(m_name)) {
        QByteArray out(text.size(), Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i) out[i] = char(text[i].unicode());
        return out;
    }
    // Encode character by character so that a character outside the code page
    // becomes one '?' instead of failing the whole text.
    // Held in place: an ICU-backed encoder must not be moved, as the
    // converter keeps pointing at the encoder's own state. Each thread keeps
    // the last one it used, as opening one costs more than a short text.
    struct Cached {
        QByteArray name;
        std::optional<QStringEncoder> encoder;
    };
    thread_local Cached cached;
    if (!cached.encoder || cached.name != m_name) {
        cached.encoder.emplace(m_name.constData(), QStringConverter::Flag::Stateless);
        cached.name = m_name;
    }
    std::optional<QStringEncoder>& enc = cached.encoder;
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype n = 1;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) n = 2;
        const QStringView one = text.mid(i, n);
        QByteArray bytes = enc->encode(one);
        if (enc->hasError() || bytes.isEmpty()) {
            // The error flag only ever accumulates, and resetState() drops an
            // ICU converter altogether: go on with a fresh encoder.
            enc.emplace(m_name.constData(), QStringConverter::Flag::Stateless);
            bytes = "?";
        }
        out += bytes;
        i += n - 1;
    }
    return out;
}

QString CodePage::Decode(QByteArrayView bytes) const {
    const bool plain = std::all_of(bytes.begin(), bytes.end(), [](char c) {
        return uchar(c) < 0x80 && !IsShiftByte(uchar(c));
    });
    if (plain && !bytes.isEmpty() && IsAsciiPage(m_name)) return QString::fromLatin1(bytes);
    // Opening a converter costs more than decoding a record's string, so each
    // thread keeps the last one it used. Held in place (see Encode); one that
    // met bad input is not used again, as its error flag never clears.
    struct Cached {
        QByteArray name;
        std::optional<QStringDecoder> decoder;
    };
    thread_local Cached cached;
    if (!cached.decoder || cached.name != m_name) {
        cached.decoder.emplace(m_name.constData(), QStringConverter::Flag::Stateless);
        cached.name = m_name;
    }
    QString text = cached.decoder->decode(bytes);
    if (cached.decoder->hasError()) cached.decoder.reset();
    return text;
}
