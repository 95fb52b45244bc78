#pragma once
// The editor's command line: a project file to open, switches F and H
// (accepted, no effect), S<sep><host> (the Channel Base Server's host for the
// first connection), the framework's Embedding and Automation switches (the
// process serves its classes without a window), and RegServer / UnregServer,
// which count only as the last argument of the line (also written without
// the mark, when no file has that name).
//
// A switch starts with '-' or '/'. Since '/' also starts every absolute path
// here, an argument is a switch only when it is not an existing file or
// folder's path; "/RegServer" as the last argument is always the switch.

#include <QString>
#include <QStringList>
#include <functional>

class CSvCommandLineInfo {
public:
    enum class ShellCommand { New, Open };
    enum class ServerRegistration { None, Register, Unregister };

    // Host names are kept to this many characters.
    static constexpr int kMaxHostLength = 255;

    // Parses the arguments after the program name. pathExists tells an
    // absolute path from a switch (tests hand a fake).
    static CSvCommandLineInfo Parse(const QStringList& args,
                                    const std::function<bool(const QString&)>& pathExists);
    static CSvCommandLineInfo Parse(const QStringList& args);

    ShellCommand shellCommand = ShellCommand::New;
    QString fileName;
    bool embedding = false;
    bool automation = false;
    ServerRegistration registration = ServerRegistration::None;
    // The S switch: the host, and that the next connection goes there.
    QString host;
    bool hostGiven = false;
    // Arguments that were neither a switch we know nor the file name.
    QStringList ignored;

    // No main window: the process only serves its classes.
    bool RunsAsServerOnly() const { return embedding || automation; }
};
