#pragma once
// The window of a screen in the screen pane takes its frame from the
// style word of its node ("window style of screen windows"), combined with
// the style every screen window has.

#include <QFlags>
#include <Qt>
#include <cstdint>

// What every screen window has: child, visible, clipping, both scroll bars,
// system menu, sizing frame and maximise box.
constexpr uint32_t kScreenWindowBaseStyle = 0x563D0000;

// The sub-window flags of a screen window whose node has the style word.
Qt::WindowFlags ScreenWindowFlags(uint32_t nodeStyle);
