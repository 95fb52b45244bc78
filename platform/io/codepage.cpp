#include "platform/io/codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <optional>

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

QByteArray CodePage::Encode(QStringView text) const {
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
