/*
 * Sorts the arguments, in one pass from left to right, into a file to open, switches and
 * leftovers. The two-argument Parse does the work and takes the path test as a function; the other
 * overload supplies the real file system. The first argument that is no switch becomes the file,
 * and later ones go to the ignored list.
 */
#include "shell/svcommandline.h"

#include <QFileInfo>

namespace {

// A lone "-" or "/" is no switch, so the text after the mark has at least one character and Parse
// may read flag[0].
bool IsSwitchText(const QString& arg, const std::function<bool(const QString&)>& pathExists) {
    if (arg.size() < 2) return false;
    if (arg[0] == QLatin1Char('-')) return true;
    return arg[0] == QLatin1Char('/') && !pathExists(arg);
}

bool IsRegistrationWord(const QString& word) {
    return word.compare(QLatin1String("RegServer"), Qt::CaseInsensitive) == 0 ||
           word.compare(QLatin1String("UnregServer"), Qt::CaseInsensitive) == 0;
}

}  // namespace

CSvCommandLineInfo CSvCommandLineInfo::Parse(const QStringList& args) {
    return Parse(args, [](const QString& path) { return QFileInfo::exists(path); });
}

CSvCommandLineInfo CSvCommandLineInfo::Parse(
    const QStringList& args, const std::function<bool(const QString&)>& pathExists) {
    CSvCommandLineInfo info;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool last = i + 1 == args.size();
        if (!IsSwitchText(arg, pathExists)) {
            // "RegServer" typed without its mark, as the last argument and
            // naming no file, is the switch too.
            if (last && IsRegistrationWord(arg) && !pathExists(arg)) {
                // The length tells the two words apart: "RegServer" has 9 characters,
                // "UnregServer" 11.
                info.registration = arg.size() == 9 ? ServerRegistration::Register
                                                    : ServerRegistration::Unregister;
                continue;
            }
            if (info.fileName.isEmpty() && !arg.isEmpty()) {
                info.fileName = arg;
                info.shellCommand = ShellCommand::Open;
            } else {
                info.ignored << arg;
            }
            continue;
        }
        const QString flag = arg.mid(1);
        // Registration is asked for only by the line's last argument.
        if (IsRegistrationWord(flag)) {
            if (last)
                info.registration = flag.size() == 9 ? ServerRegistration::Register
                                                     : ServerRegistration::Unregister;
            else
                info.ignored << arg;
            continue;
        }
        if (flag.compare(QLatin1String("Embedding"), Qt::CaseInsensitive) == 0) {
            info.embedding = true;
            continue;
        }
        if (flag.compare(QLatin1String("Automation"), Qt::CaseInsensitive) == 0) {
            info.automation = true;
            continue;
        }
        // The first letter alone decides, in either case, which is why the whole-word switches are
        // compared before this point.
        switch (flag[0].toUpper().unicode()) {
            case 'F':
            case 'H':
                break;  // accepted, no effect
            // For "-S:plant" the flag is "S:plant", and dropping two characters leaves "plant". A
            // bare "-S" gives an empty host but still sets hostGiven.
            case 'S':
                // The character after the letter separates it from the host.
                info.host = flag.mid(2).left(kMaxHostLength);
                info.hostGiven = true;
                break;
            default:
                info.ignored << arg;
                break;
        }
    }
    return info;
}
