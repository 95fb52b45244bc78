#pragma once
// The ANSI code page through which single-byte text in files is converted.
// It is a setting of the application; windows-1251 matches the default font
// character set of the forms.

#include <QByteArray>
#include <QString>

class CodePage {
public:
    static constexpr const char* kDefaultName = "windows-1251";

    // Not explicit, so that records holding a CodePage can be built from {}.
    // The default code page is probed once per process, not per record.
    CodePage();
    // An unknown name falls back to the default code page (IsValid tells).
    explicit CodePage(const QByteArray& name);

    bool IsValid() const { return m_valid; }
    const QByteArray& Name() const { return m_name; }

    // Characters the code page lacks become '?', as WideCharToMultiByte does.
    QByteArray Encode(QStringView text) const;
    // Whether ASCII text (without the shift bytes ESC, SO and SI of
    // stateful pages) is its own bytes here both ways, as in nearly every
    // code page; Encode and Decode then take it without a converter.
    bool IsAsciiCompatible() const;
    QString Decode(QByteArrayView bytes) const;

    friend bool operator==(const CodePage& a, const CodePage& b) { return a.m_name == b.m_name; }

private:
    QByteArray m_name;
    bool m_valid = false;
};
