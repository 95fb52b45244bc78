/*
 * Fills the application options with three callbacks, which attach the style bar and run the value
 * and comment dialogs modally on the prompts they are handed.
 */
#include "blocks/editorblocks.h"

#include "blocks/commentdlg.h"
#include "blocks/toolstylebar.h"
#include "blocks/valuedlg.h"
#include "platform/ui/prompts.h"
#include "shell/svapp.h"

void AttachEditorBlocks(SvAppOptions& options) {
    options.attachStyleBar = [](CSvFrame& frame, IPrompts& prompts, const CStringTable& strings) {
        AttachStyleBar(frame, prompts, strings);
    };
    options.askValue = [](IPrompts& prompts, const QString& title,
                          bool integerMode) -> std::optional<uint32_t> {
        CValueDlg dialog(&prompts);
        dialog.SetTitle(title);
        dialog.SetIntegerMode(integerMode);
        // A cancelled dialog gives nullopt, so the caller can tell it from an accepted value of 0.
        if (!prompts.RunModal(dialog)) return std::nullopt;
        return dialog.RawValue();
    };
    options.askComment = [](IPrompts& prompts) -> std::optional<QString> {
        CCommentDlg dialog;
        if (!prompts.RunModal(dialog)) return std::nullopt;
        return dialog.Comment();
    };
}
