#include "platform/ui/stringtable.h"

#include "platform/ui/resourcefiles.h"

QStringList CStringTable::Languages() {
    return {QStringLiteral("en"), QStringLiteral("ru"), QStringLiteral("it"), QStringLiteral("zh")};
}

bool CStringTable::Load(const QString& language) {
    m_texts.clear();
    m_language = QString::fromLatin1(kEnglish);
    // English under every language, so that a missing text still shows.
    const StringFile english = ParseStringFile(ReadResourceFile(StringFilePath(m_language)));
    for (const auto& [id, text] : english.texts) m_texts.insert(id, text);

    const QString wanted = language.toLower();
    if (wanted == m_language) return true;
    if (!Languages().contains(wanted)) return false;
    const StringFile chosen = ParseStringFile(ReadResourceFile(StringFilePath(wanted)));
    for (const auto& [id, text] : chosen.texts) m_texts.insert(id, text);
    m_language = wanted;
    return true;
}
