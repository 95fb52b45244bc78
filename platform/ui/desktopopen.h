#pragma once
// Opening a file with the desktop's program for it (a browser for a page, a
// player for a clip), the way a file manager does: `xdg-open` started with
// an argument list, never through a shell. `xdg-open` tells by its exit code
// whether it found a program; the one started must not hold the editor up,
// so the answer comes later.

#include <QString>
#include <functional>

class QObject;
class QProcess;

// Starts the opener on `path` and returns at once with its process, a child
// of `context` that deletes itself when it ends. `failed` runs on the UI
// thread when no opener could be started, or it said it found no program or
// could not open the file (xdg-open ends with 3 when no program takes it);
// never when the program it started ends, nor when the caller stopped the
// opener. Nothing runs once `context` is gone.
QProcess* OpenWithDesktop(const QString& path, QObject* context, std::function<void()> failed);

// The program started by OpenWithDesktop (tests put one of their own).
void SetDesktopOpenerProgram(const QString& program);
