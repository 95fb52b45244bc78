// The editor.
#include "blocks/toolstylebar.h"
#include "shell/svapp.h"

int main(int argc, char** argv) {
    SvAppOptions options;
    options.attachStyleBar = [](CSvFrame& frame, IPrompts& prompts, const CStringTable& strings) {
        AttachStyleBar(frame, prompts, strings);
    };
    return CSvApp::Run(argc, argv, std::move(options));
}
