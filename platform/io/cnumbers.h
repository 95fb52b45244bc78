#pragma once
// Numbers in text formats (XML, ini values, printf-style output) are written
// and read in the C locale, whatever locale the user runs with.

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <cstdarg>
#include <optional>

// printf-style formatting ("%d", "%g", "%.2f", "%X", ...) with the C locale's
// decimal point and no grouping; "%s" arguments are UTF-8.
QString FormatC(const char* printfFormat, ...) __attribute__((format(printf, 1, 2)));
// The same into UTF-8 bytes, for writers that keep their output as bytes.
QByteArray VFormatCBytes(const char* printfFormat, va_list args);

// The whole text must be a number: no blanks around it, nothing after it.
// A leading '+' is accepted. Values out of range are refused, and so are
// infinities and NaNs.
std::optional<double> ParseDoubleC(QStringView text);
// Base 2 to 36; base 16 also takes a "0x" prefix after the sign.
std::optional<long long> ParseIntC(QStringView text, int base = 10);

// Puts the C library's numbers (LC_NUMERIC) back to the C locale, for the
// whole process. QCoreApplication takes the user's locale for the C library
// (setlocale(LC_ALL, "")), and the libraries that printf text for us (the
// metafile libraries' SVG) would then write decimal commas. The UI's own
// numbers go through QLocale, which reads the environment and is unaffected.
// Call once the application object is made.
void UseCNumbersInTheCLibrary();
