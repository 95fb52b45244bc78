// The editor.
#include "shell/svapp.h"

int main(int argc, char** argv) {
    return CSvApp::Run(argc, argv);
}
