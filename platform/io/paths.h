#pragma once
// Paths as the project files store them: backslash separators, and a case
// that may differ from the disk. They are resolved against an explicit base
// folder and never leave it; the process's current folder plays no part.

#include <QString>
#include <optional>

// Backslashes become '/'.
QString FromStoredPath(const QString& storedPath);
QString ToNativeSeparators(const QString& storedPath);
// '/' becomes a backslash.
QString ToStoredPath(const QString& path);

// The absolute path of storedPath under baseFolder (which must be absolute).
// Each component is matched against the disk: the exact name when it exists,
// else the one entry that matches it case-insensitively. From the first
// component that does not exist (or matches several entries) on, the rest is
// kept as written, so that a caller can create it. Refused (nullopt): an
// absolute path, a drive letter ("C:\..."), a ".." component, and a path
// that reaches outside the base through a symbolic link. An empty path gives
// the base folder.
std::optional<QString> ResolveUnder(const QString& baseFolder, const QString& storedPath);

// Whether path is base or below it, compared by cleaned absolute paths (no
// disk access; relative paths are never inside).
bool IsInside(const QString& base, const QString& path);

// Name of the file without its folder and extension: "a\\b\\plant.dbg" -> "plant".
QString FileTitle(const QString& path);
// The path without the extension of its last component ("a.b/c" stays).
QString StripExtension(const QString& path);
// The path with the extension of its last component replaced by extension
// (with or without its dot); added when there was none.
QString ReplaceExtension(const QString& path, const QString& extension);
