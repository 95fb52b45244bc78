#include "shell/screenwindowstyle.h"

#include "platform/core/winstyle.h"

Qt::WindowFlags ScreenWindowFlags(uint32_t nodeStyle) {
    const uint32_t style = nodeStyle | kScreenWindowBaseStyle;
    Qt::WindowFlags flags = Qt::SubWindow | Qt::CustomizeWindowHint;
    // A caption needs both of its bits; without one the window keeps its
    // frame but shows no title bar.
    if ((style & WS_CAPTION) != WS_CAPTION) return flags;
    flags |= Qt::WindowTitleHint;
    if (style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
    if (style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}
