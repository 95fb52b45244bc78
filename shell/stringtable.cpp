#include "shell/stringtable.h"

#include <iterator>

namespace {

struct StringEntry {
    uint32_t id;
    const char* text;  // UTF-8
};

// English texts. Lists of names are one name per line, every name ending
// with a line feed.
constexpr StringEntry kEnglishStrings[] = {
    {1114,
     "Real\nHardware\nInput\nState\nVeracity\nPeriod\nTendency\nInterval\nConnection\nOutput\n"
     "Archive\nRegistrator\nAlarm\nAttributes\nUpdate time\nEvents\n"},
    {1115,
     "HLimit\nLLimit\nHAlarm\nLAlarm\nHWarning\nLWarning\nHysteresis\nMultiplier\nDrift\n"
     "Dead Band\nPeak\nSmoothing\n"},
    {1116,
     "Set_Bit\nInv_Bit\nCheck_Bit\nBit 1\nBit 2\nBit 3\nBit 4\nBit 5\nBit 6\nBit 7\nBit 8\n"
     "Bit 9\nBit 10\nBit 11\nBit 12\nBit 13\nBit 14\nBit 15\nBit 16\n"},
};

struct LanguageStrings {
    const char* name;
    const StringEntry* begin;
    const StringEntry* end;
};

constexpr LanguageStrings kLanguages[] = {
    {CStringTable::kEnglish, std::begin(kEnglishStrings), std::end(kEnglishStrings)},
};

void Fill(QHash<uint32_t, QString>& texts, const LanguageStrings& language) {
    for (const StringEntry* e = language.begin; e != language.end; ++e)
        texts.insert(e->id, QString::fromUtf8(e->text));
}

}  // namespace

bool CStringTable::Load(const QString& language) {
    m_texts.clear();
    Fill(m_texts, kLanguages[0]);  // English under every language
    m_language = QString::fromLatin1(CStringTable::kEnglish);
    for (const LanguageStrings& l : kLanguages) {
        if (language.compare(QLatin1String(l.name), Qt::CaseInsensitive) == 0) {
            Fill(m_texts, l);
            m_language = QString::fromLatin1(l.name);
            return true;
        }
    }
    return false;
}
