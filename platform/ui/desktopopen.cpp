#include "platform/ui/desktopopen.h"

#include <QPointer>
#include <QProcess>

namespace {

QString& OpenerProgram() {
    static QString program = QStringLiteral("xdg-open");
    return program;
}

}  // namespace

void SetDesktopOpenerProgram(const QString& program) {
    OpenerProgram() = program;
}

QProcess* OpenWithDesktop(const QString& path, QObject* context, std::function<void()> failed) {
    auto* opener = new QProcess(context);
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    // Told once: a process that fails to start reports its error, and may
    // report finished as well.
    auto told = std::make_shared<bool>(false);
    const auto fail = [told, failed = std::move(failed)] {
        if (*told) return;
        *told = true;
        if (failed) failed();
    };
    QObject::connect(opener, &QProcess::errorOccurred, opener,
                     [opener, fail](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart) return;
                         fail();
                         opener->deleteLater();
                     });
    QObject::connect(opener, &QProcess::finished, opener,
                     [opener, fail](int code, QProcess::ExitStatus status) {
                         // A crash exit is the opener stopped, by its caller.
                         if (status == QProcess::NormalExit && code != 0) fail();
                         opener->deleteLater();
                     });
    opener->start(OpenerProgram(), {path});
    return opener;
}
