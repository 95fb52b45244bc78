/*
 * Keeps one shared slot for the clip decoder module, through which the factory is fetched or
 * replaced and the search folders are changed.
 */
#include "platform/avi/avidecoder.h"

#include "platform/io/modules.h"

namespace avidecoder {
namespace {

// Made on first use and never deleted, so destructors run at exit can still reach it.
modules::Slot<IAviDecoderFactory>& TheSlot() {
    static auto* slot = new modules::Slot<IAviDecoderFactory>(
        QStringLiteral("skv_avidecoder.so"), SKENVAR_AVI_DECODER_IID,
        QStringLiteral("clip decoder module"));
    return *slot;
}

}  // namespace

QString ModuleFileName() {
    return TheSlot().FileName();
}

QStringList DefaultFolders() {
    return modules::DefaultFolders();
}

IAviDecoderFactory* Factory(QString* error) {
    return TheSlot().Get(error);
}

void SetFactory(IAviDecoderFactory* factory) {
    TheSlot().Give(factory);
}

void SetFolders(const QStringList& folders) {
    TheSlot().SetFolders(folders);
}

bool ModuleLoaded() {
    return modules::Loaded(ModuleFileName());
}

}  // namespace avidecoder
