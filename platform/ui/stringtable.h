#pragma once
// The program's string table: text by string id, in the language chosen at
// start-up. The texts are compiled in (resources/strings/<language>.tsv); a
// language we do not ship falls back to English, and an id missing from the
// chosen language falls back to its English text.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTranslator>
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

    // ----- the texts the program's own widgets show -----
    // The table they come from: the program's, once it has chosen its
    // language (SetCurrent); English until then and after it is gone.
    static const CStringTable& Current();
    static void SetCurrent(const CStringTable* table);
    // A widget's text given as its English text in the table: the current
    // language's text of the first id whose English text it is. A text no
    // id has shows as given (the translation walk of the tests finds it).
    static QString Ui(QStringView english);
    // That text in every shipped language and in the current table, for
    // layouts made once for all of them.
    static QStringList UiInEveryLanguage(QStringView english);

private:
    QString m_language;
    QHash<uint32_t, QString> m_texts;
};

// The texts Qt asks for through its translators (tr() of our widgets, the
// standard buttons and the other texts of Qt's own dialogs), answered from
// the current table by their English text like CStringTable::Ui; a text no
// id has is left to Qt.
class CTableTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override;
};

// CStringTable::Ui, for the many labels of dialogs and blocks.
inline QString UiText(QStringView english) {
    return CStringTable::Ui(english);
}
