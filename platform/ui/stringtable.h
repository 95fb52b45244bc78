#pragma once
// The program's string table: text by string id, in the language chosen at
// start-up. The texts are compiled in (resources/strings/<language>.tsv); a
// language we do not ship falls back to English, and an id missing from the
// chosen language falls back to its English text.

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>

class CStringTable {
public:
    static constexpr const char* kEnglish = "en";

    CStringTable() { Load(QString::fromLatin1(kEnglish)); }

    // The languages shipped, English first.
    static QStringList Languages();

    // Selects the language ("en", "ru", ...). False when it is not shipped;
    // the table then holds English.
    bool Load(const QString& language);
    const QString& Language() const { return m_language; }

    bool Contains(uint32_t id) const { return m_texts.contains(id); }
    // The text of the id; empty when the table has none.
    QString Text(uint32_t id) const { return m_texts.value(id); }
    // Replaces or adds one text (for languages added at run time and tests).
    void SetText(uint32_t id, const QString& text) { m_texts.insert(id, text); }
    void Remove(uint32_t id) { m_texts.remove(id); }
    QList<uint32_t> Ids() const { return m_texts.keys(); }

private:
    QString m_language;
    QHash<uint32_t, QString> m_texts;
};
