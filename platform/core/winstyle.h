#pragma once
// Window styles as the stored records keep them (style and extended style
// words), and what they mean for a framed child window of our own drawing:
// which parts its frame has and how much room the frame takes around the
// client area. One set of metrics, the same on every machine, so that the
// sizes stored in records do not depend on the desktop theme.

#include <cstdint>

#include "platform/core/rect.h"

// Style bits.
constexpr uint32_t WS_OVERLAPPED = 0x00000000;
constexpr uint32_t WS_MAXIMIZEBOX = 0x00010000;
constexpr uint32_t WS_MINIMIZEBOX = 0x00020000;
constexpr uint32_t WS_THICKFRAME = 0x00040000;
constexpr uint32_t WS_SYSMENU = 0x00080000;
constexpr uint32_t WS_HSCROLL = 0x00100000;
constexpr uint32_t WS_VSCROLL = 0x00200000;
constexpr uint32_t WS_DLGFRAME = 0x00400000;
constexpr uint32_t WS_BORDER = 0x00800000;
constexpr uint32_t WS_CAPTION = 0x00C00000;  // WS_BORDER | WS_DLGFRAME
constexpr uint32_t WS_MAXIMIZE = 0x01000000;
constexpr uint32_t WS_CLIPCHILDREN = 0x02000000;
constexpr uint32_t WS_CLIPSIBLINGS = 0x04000000;
constexpr uint32_t WS_DISABLED = 0x08000000;
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t WS_MINIMIZE = 0x20000000;
constexpr uint32_t WS_CHILD = 0x40000000;

// Extended style bits.
constexpr uint32_t WS_EX_DLGMODALFRAME = 0x00000001;
constexpr uint32_t WS_EX_TOOLWINDOW = 0x00000080;
constexpr uint32_t WS_EX_WINDOWEDGE = 0x00000100;
constexpr uint32_t WS_EX_CLIENTEDGE = 0x00000200;
constexpr uint32_t WS_EX_STATICEDGE = 0x00020000;

// System commands.
constexpr uint32_t SC_MINIMIZE = 0xF020;  // 61472
constexpr uint32_t SC_MAXIMIZE = 0xF030;
constexpr uint32_t SC_CLOSE = 0xF060;
constexpr uint32_t SC_RESTORE = 0xF120;  // 61728

// The parts of a framed window that its styles give it.
struct WindowFrameLook {
    bool caption = false;         // a caption bar with the window text
    bool toolWindow = false;      // the small caption bar, without minimise and maximise
    bool systemMenu = false;      // the Close button (and the system menu it stands for)
    bool minimizeButton = false;  // shown when either box bit is set, outside tool windows
    bool maximizeButton = false;
    bool minimizeEnabled = false;
    bool maximizeEnabled = false;
    bool minimized = false;   // starts as its caption bar only
    bool raisedEdge = false;  // the outer frame drawn raised (window edge)
    bool clientEdge = false;  // a sunken edge around the client area
    int frame = 0;            // width of the outer frame, each side
    int edge = 0;             // width of the client edge, each side
    int captionHeight = 0;    // height of the caption bar, 0 without one
    // Room the frame takes: from the window's outer edge to the client area.
    int Left() const { return frame + edge; }
    int Right() const { return frame + edge; }
    int Top() const { return frame + captionHeight + edge; }
    int Bottom() const { return frame + edge; }
    friend bool operator==(const WindowFrameLook&, const WindowFrameLook&) = default;
};

// Metrics of the frame parts, in pixels.
constexpr int kBorderWidth = 1;       // WS_BORDER alone
constexpr int kDialogFrameWidth = 3;  // WS_DLGFRAME, and the modal frame
constexpr int kThickFrameWidth = 4;   // WS_THICKFRAME
constexpr int kClientEdgeWidth = 2;   // WS_EX_CLIENTEDGE
constexpr int kStaticEdgeWidth = 1;   // WS_EX_STATICEDGE
constexpr int kCaptionHeight = 18;
constexpr int kMenuHeight = 19;
constexpr int kToolCaptionHeight = 15;
// A minimised child window: its caption bar, this wide.
constexpr int kMinimizedWidth = 160;

WindowFrameLook DescribeWindowFrame(uint32_t style, uint32_t exStyle);

// Grows a client rectangle (y down) into the window rectangle of a window of
// these styles, with a menu bar above the client area when menu is set.
void AdjustWindowRectEx(RECT& rect, uint32_t style, bool menu, uint32_t exStyle);
