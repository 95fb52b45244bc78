/*
 * Passes connection attempts to a remote Channel Base Server on to a connector from a loadable
 * module, with one process-wide slot behind every function here.
 */
#include "suite/remotelink.h"

#include "platform/io/modules.h"

namespace remotelink {
namespace {

modules::Slot<IRemoteLinkConnector>& TheSlot() {
    // Allocated once and never deleted, so the slot outlives static destruction and can still be
    // used late in the exit.
    static auto* slot = new modules::Slot<IRemoteLinkConnector>(
        QStringLiteral("skv_linkclient.so"), SKENVAR_LINK_CLIENT_IID,
        QStringLiteral("link client module"));
    return *slot;
}

}  // namespace

QString ModuleFileName() {
    return TheSlot().FileName();
}

IRemoteLinkConnector* Connector(QString* error) {
    return TheSlot().Get(error);
}

HRESULT Connect(const QString& host, const RemoteLinkOptions& options, ComPtr<IChannelValue>* out,
                QString* why) {
    if (!out) return E_POINTER;
    // Emptied first, so that a failure below leaves no earlier object with the caller.
    out->Reset();
    QString error;
    IRemoteLinkConnector* connector = Connector(&error);
    if (!connector) {
        if (why) *why = error;
        return CHANNELBASE_E_LINKFAILED;
    }
    return connector->Connect(host, options, out, why);
}

void SetConnector(IRemoteLinkConnector* connector) {
    TheSlot().Give(connector);
}

void SetFolders(const QStringList& folders) {
    TheSlot().SetFolders(folders);
}

bool ModuleLoaded() {
    return modules::Loaded(ModuleFileName());
}

}  // namespace remotelink
