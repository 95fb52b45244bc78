#include "platform/avi/avidecoder.h"

#include <mutex>

#include "platform/io/modules.h"

namespace avidecoder {
namespace {

struct State {
    std::mutex mutex;
    IAviDecoderFactory* given = nullptr;
    QStringList folders;
};

State& TheState() {
    static State* state = new State;
    return *state;
}

}  // namespace

QString ModuleFileName() {
    return QStringLiteral("skv_avidecoder.so");
}

QStringList DefaultFolders() {
    return modules::DefaultFolders();
}

IAviDecoderFactory* Factory(QString* error) {
    QStringList folders;
    {
        std::lock_guard lock(TheState().mutex);
        if (TheState().given) return TheState().given;
        folders = TheState().folders;
    }
    QObject* root = modules::Load(ModuleFileName(), SKENVAR_AVI_DECODER_IID,
                                  QStringLiteral("clip decoder module"), folders, error);
    return qobject_cast<IAviDecoderFactory*>(root);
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
    return modules::Loaded(ModuleFileName());
}

}  // namespace avidecoder
