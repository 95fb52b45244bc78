// The editor.
#include "blocks/editorblocks.h"
#include "shell/svapp.h"

// Hands the editor's blocks to the application through its options.
int main(int argc, char** argv) {
    SvAppOptions options;
    AttachEditorBlocks(options);
    return CSvApp::Run(argc, argv, std::move(options));
}
