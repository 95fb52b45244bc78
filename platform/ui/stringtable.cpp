#include "platform/ui/stringtable.h"

#include <algorithm>
#include <vector>

#include "platform/ui/resourcefiles.h"

QStringList CStringTable::Languages() {
    return {QStringLiteral("en"), QStringLiteral("ru"), QStringLiteral("it"), QStringLiteral("zh")};
}

namespace {

// The English texts, read once: every table starts from them (shared until
// a table changes its own copy).
const QHash<uint32_t, QString>& EnglishTexts() {
    static const QHash<uint32_t, QString> texts = [] {
        QHash<uint32_t, QString> out;
        const StringFile english = ParseStringFile(
            ReadResourceFile(StringFilePath(QString::fromLatin1(CStringTable::kEnglish))));
        for (const auto& [id, text] : english.texts) out.insert(id, text);
        return out;
    }();
    return texts;
}

}  // namespace

bool CStringTable::Load(const QString& language) {
    m_language = QString::fromLatin1(kEnglish);
    // English under every language, so that a missing text still shows.
    m_texts = EnglishTexts();

    const QString wanted = language.toLower();
    if (wanted == m_language) return true;
    if (!Languages().contains(wanted)) return false;
    const StringFile chosen = ParseStringFile(ReadResourceFile(StringFilePath(wanted)));
    for (const auto& [id, text] : chosen.texts) m_texts.insert(id, text);
    m_language = wanted;
    return true;
}

namespace {

const CStringTable* g_current = nullptr;

const CStringTable& English() {
    static const CStringTable english;
    return english;
}

// English text to the first id that has it.
const QHash<QString, uint32_t>& EnglishIds() {
    static const QHash<QString, uint32_t> ids = [] {
        QHash<QString, uint32_t> out;
        QList<uint32_t> sorted = English().Ids();
        std::sort(sorted.begin(), sorted.end());
        for (const uint32_t id : sorted) {
            const QString text = English().Text(id);
            if (!out.contains(text)) out.insert(text, id);
        }
        return out;
    }();
    return ids;
}

}  // namespace

const CStringTable& CStringTable::Current() {
    return g_current ? *g_current : English();
}

void CStringTable::SetCurrent(const CStringTable* table) {
    g_current = table;
}

QString CTableTranslator::translate(const char*, const char* sourceText, const char*,
                                   int) const {
    if (!sourceText) return QString();
    const auto it = EnglishIds().constFind(QString::fromUtf8(sourceText));
    if (it == EnglishIds().cend()) return QString();
    return CStringTable::Current().Text(*it);
}

QStringList CStringTable::UiInEveryLanguage(QStringView english) {
    static const std::vector<CStringTable> tables = [] {
        std::vector<CStringTable> out;
        for (const QString& language : Languages()) {
            CStringTable table;
            table.Load(language);
            out.push_back(std::move(table));
        }
        return out;
    }();
    const QString key = english.toString();
    const auto it = EnglishIds().constFind(key);
    if (it == EnglishIds().cend()) return {key};
    QStringList out;
    for (const CStringTable* table : {&Current(), &tables[0], &tables[1], &tables[2], &tables[3]}) {
        const QString text = table->Text(*it);
        out.append(text.isEmpty() ? key : text);
    }
    out.removeDuplicates();
    return out;
}

QString CStringTable::Ui(QStringView english) {
    const QString key = english.toString();
    const auto it = EnglishIds().constFind(key);
    if (it == EnglishIds().cend()) return key;
    const QString text = Current().Text(*it);
    return text.isEmpty() ? key : text;
}
