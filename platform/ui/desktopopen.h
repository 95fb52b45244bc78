#pragma once
// Opening a file with the desktop's program for it (a browser for a page, a
// player for a clip), the way a file manager does: `xdg-open` started with
// an argument list, never through a shell. `xdg-open` tells by its exit code
// whether it found a program; the one started must not hold the editor up,
// so the answer comes later.

#include <QString>
#include <functional>

class QObject;

// Starts the opener on `path` and returns at once. `failed` runs on the UI
// thread when no opener could be started, or it said it found no program or
// could not open the file; never when the program it started ends.
// Nothing runs once `context` is gone.
void OpenWithDesktop(const QString& path, QObject* context, std::function<void()> failed);

// The program started by OpenWithDesktop (tests put one of their own).
void SetDesktopOpenerProgram(const QString& program);
