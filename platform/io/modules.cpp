#include "platform/io/modules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPluginLoader>
#include <memory>
#include <mutex>
#include <vector>

namespace modules {
namespace {

struct Loaded {
    QString fileName;
    QString folder;
    QObject* root = nullptr;
};

struct State {
    std::mutex mutex;
    // The loaders stay: what the modules made may live on anywhere.
    std::vector<std::unique_ptr<QPluginLoader>> loaders;
    std::vector<Loaded> loaded;
};

State& TheState() {
    static State* state = new State;
    return *state;
}

// The folder of the running program, with or without an application object.
QString ProgramFolder() {
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

}  // namespace

QStringList DefaultFolders() {
    const QString program = ProgramFolder();
    if (program.isEmpty()) return {};
    const QDir dir(program);
    return {QDir::cleanPath(dir.filePath(QStringLiteral("../modules"))),
            QDir::cleanPath(dir.filePath(QStringLiteral(SKENVAR_INSTALLED_MODULES)))};
}

QObject* Load(const QString& fileName, const char* iid, const QString& what,
              const QStringList& folders, QString* error) {
    const QStringList where = folders.isEmpty() ? DefaultFolders() : folders;
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    for (const auto& l : state.loaded)
        if (l.fileName == fileName && where.contains(l.folder)) return l.root;
    QString problem;
    for (const QString& folder : where) {
        const QString path = QDir(folder).filePath(fileName);
        if (!QFileInfo(path).isFile()) continue;
        auto loader = std::make_unique<QPluginLoader>(path);
        QObject* root = loader->instance();
        if (!root) {
            problem = QStringLiteral("The %1 %2 cannot be loaded: %3")
                          .arg(what, path, loader->errorString());
            continue;
        }
        if (!root->qt_metacast(iid)) {
            problem = QStringLiteral("%1 is not the %2").arg(path, what);
            continue;
        }
        state.loaders.push_back(std::move(loader));
        state.loaded.push_back({fileName, folder, root});
        return root;
    }
    if (error)
        *error = !problem.isEmpty() ? problem
                                    : QStringLiteral("The %1 %2 is missing (looked for in %3)")
                                          .arg(what, fileName, where.join(QStringLiteral(", ")));
    return nullptr;
}

bool Loaded(const QString& fileName) {
    std::lock_guard lock(TheState().mutex);
    for (const auto& l : TheState().loaded)
        if (l.fileName == fileName) return true;
    return false;
}

}  // namespace modules
