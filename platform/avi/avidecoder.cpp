#include "platform/avi/avidecoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>
#include <memory>
#include <mutex>
#include <vector>

namespace avidecoder {
namespace {

struct State {
    std::mutex mutex;
    IAviDecoderFactory* given = nullptr;
    QStringList folders;
    // Loaded modules stay loaded: their decoders may live on anywhere.
    std::vector<std::unique_ptr<QPluginLoader>> loaders;
    IAviDecoderFactory* loaded = nullptr;
    QString loadedFrom;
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

QString ModuleFileName() {
    return QStringLiteral("skv_avidecoder.so");
}

QStringList DefaultFolders() {
    const QString program = ProgramFolder();
    if (program.isEmpty()) return {};
    const QDir dir(program);
    return {QDir::cleanPath(dir.filePath(QStringLiteral("../modules"))),
            QDir::cleanPath(dir.filePath(QStringLiteral(SKENVAR_INSTALLED_MODULES)))};
}

IAviDecoderFactory* Factory(QString* error) {
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    if (state.given) return state.given;
    const QStringList folders = state.folders.isEmpty() ? DefaultFolders() : state.folders;
    if (state.loaded && folders.contains(state.loadedFrom)) return state.loaded;
    QString problem;
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(ModuleFileName());
        if (!QFileInfo(path).isFile()) continue;
        auto loader = std::make_unique<QPluginLoader>(path);
        QObject* root = loader->instance();
        auto* factory = qobject_cast<IAviDecoderFactory*>(root);
        if (!factory) {
            problem = root ? QStringLiteral("%1 is not the clip decoder module").arg(path)
                           : QStringLiteral("The clip decoder module %1 cannot be loaded: %2")
                                 .arg(path, loader->errorString());
            continue;
        }
        state.loaders.push_back(std::move(loader));
        state.loaded = factory;
        state.loadedFrom = folder;
        return factory;
    }
    if (error)
        *error = !problem.isEmpty()
                     ? problem
                     : QStringLiteral(
                           "The clip decoder module %1 is missing (looked "
                           "for in %2): clips cannot be shown")
                           .arg(ModuleFileName(), folders.join(QStringLiteral(", ")));
    return nullptr;
}

void SetFactory(IAviDecoderFactory* factory) {
    std::lock_guard lock(TheState().mutex);
    TheState().given = factory;
}

void SetFolders(const QStringList& folders) {
    std::lock_guard lock(TheState().mutex);
    TheState().folders = folders;
}

bool ModuleLoaded() {
    std::lock_guard lock(TheState().mutex);
    return TheState().loaded != nullptr;
}

}  // namespace avidecoder
