#include "platform/core/winstyle.h"

WindowFrameLook DescribeWindowFrame(uint32_t style, uint32_t exStyle) {
    WindowFrameLook look;
    look.caption = (style & WS_CAPTION) == WS_CAPTION;
    look.toolWindow = look.caption && (exStyle & WS_EX_TOOLWINDOW);
    look.systemMenu = look.caption && (style & WS_SYSMENU);
    // Either box bit shows both buttons, the other one greyed; tool windows
    // have neither.
    const bool boxes =
        look.systemMenu && !look.toolWindow && (style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    look.minimizeButton = look.maximizeButton = boxes;
    look.minimizeEnabled = boxes && (style & WS_MINIMIZEBOX);
    look.maximizeEnabled = boxes && (style & WS_MAXIMIZEBOX);
    look.minimized = style & WS_MINIMIZE;
    if (style & WS_THICKFRAME)
        look.frame = kThickFrameWidth;
    else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        look.frame = kDialogFrameWidth;
    else if (style & WS_BORDER)
        look.frame = kBorderWidth;
    look.raisedEdge = look.frame > kBorderWidth && (exStyle & WS_EX_WINDOWEDGE);
    look.clientEdge = exStyle & WS_EX_CLIENTEDGE;
    if (look.clientEdge)
        look.edge = kClientEdgeWidth;
    else if (exStyle & WS_EX_STATICEDGE)
        look.edge = kStaticEdgeWidth;
    if (look.caption) look.captionHeight = look.toolWindow ? kToolCaptionHeight : kCaptionHeight;
    return look;
}

void AdjustWindowRectEx(RECT& rect, uint32_t style, bool menu, uint32_t exStyle) {
    const WindowFrameLook look = DescribeWindowFrame(style, exStyle);
    rect.left = SatSub(rect.left, look.Left());
    rect.right = SatAdd(rect.right, look.Right());
    rect.top = SatSub(rect.top, look.Top() + (menu ? kMenuHeight : 0));
    rect.bottom = SatAdd(rect.bottom, look.Bottom());
}
