/*
 * Works only while emulating with channels present. A cancelled or empty answer writes nothing;
 * otherwise the text goes out with operator id and time.
 */
#include "forms/commentcommand.h"

#include "items/commandhost.h"
#include "items/ctl.h"

void CCommentCommand::Execute(CCtl& form) {
    IItemContext& ctx = form.Context();
    ICommandHost* host = ctx.CommandHost();
    if (!host || !ctx.IsEmulating() || !ctx.Channels()) return;
    const std::optional<QString> text = host->AskComment(form.OwnerWnd());
    if (!text || text->isEmpty()) return;
    host->WriteChannelComment(ctx.OperatorId(), host->CurrentTime(), *text);
}
