// The animated forms of the emulated screens (blinking, running lines):
// the views collect them when their screens start emulation, the emulation
// timer draws a step of them and stopping lets them go.

#include "shell/svframe.h"

void CSvFrame::CollectAnimatedForms(CScreen& screen) {
    if (CSvView* view = FindView(screen.ViewId())) view->CollectAnimatedForms();
}

void CSvFrame::DrawAnimatedForms(CScreen& screen) {
    // Nothing while a screen is being opened: its view is not drawn yet.
    if (m_closing || m_openingScreen) return;
    if (CSvView* view = FindView(screen.ViewId())) view->DrawAnimatedForms();
}

void CSvFrame::FreeAnimatedForms(CScreen& screen) {
    if (CSvView* view = FindView(screen.ViewId())) view->FreeAnimatedForms();
}
