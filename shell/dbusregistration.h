#pragma once
// Registering the editor as the session bus's activatable server of its
// served classes: "RegServer" writes the activation file
// <services folder>/com.velmora.Skenvar.service, which names the program by
// its absolute path, and "UnregServer" removes it.

#include <QProcessEnvironment>
#include <QString>

namespace dbusregistration {

inline const QString kServiceFileName = QStringLiteral("com.velmora.Skenvar.service");
// The switch the bus starts the program with: serve, no window.
inline const QString kActivationSwitch = QStringLiteral("-Embedding");

// $XDG_DATA_HOME/dbus-1/services; ~/.local/share/dbus-1/services when the
// variable is unset, empty or not an absolute path. Empty without a home.
QString ServicesFolder(const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

// One argument of the file's Exec line, quoted so that the bus takes it
// whole and literally: in single quotes for its command parser, then with
// every backslash doubled for the key-file reading of the line.
QString QuoteExecArgument(const QString& argument);

// The file's text; empty when the program path is not absolute or holds a
// character the file cannot carry (a line break or another control).
QString ServiceFileText(const QString& program);

// Writes (replacing) the activation file in folder, made when missing.
bool RegisterServer(const QString& program, const QString& folder, QString* error = nullptr);
// Removes it; a missing file counts as removed.
bool UnregisterServer(const QString& folder, QString* error = nullptr);

}  // namespace dbusregistration
