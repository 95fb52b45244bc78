#pragma once
// What the editor program gives its application object from the blocks
// layer: the style bar and the operator's value and comment dialogs.

struct SvAppOptions;

void AttachEditorBlocks(SvAppOptions& options);
