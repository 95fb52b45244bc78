/*
 * Copies settings between the records and the plain structs that the dialogs edit. The From
 * functions read a screen or node into a struct; the Apply functions write one back and return
 * which changes an open view must follow. Each Apply reads the old size before it writes a new
 * one, because the size flag comes from comparing the two. The screen and object paths mark their
 * owner changed on every call, while the node path does so only when a value differs.
 */
#include "project/screensettings.h"

#include "project/node.h"
#include "project/projecttree.h"
#include "project/treerules.h"

ScreenSettings ScreenSettings::From(const CScreen& screen) {
    ScreenSettings s;
    const CObjectCtl& root = screen.Root();
    // The record holds the opposite sense, an own size, so the flag is turned round here and
    // turned back in ApplyScreenSettings.
    s.useNodeSize = !root.HasOwnSize();
    const CSize size = screen.GetScreenSize();
    s.width = size.cx;
    s.height = size.cy;
    s.useNodeBackground = root.UsesNodeBackground();
    s.useWallpaper = root.UsesOwnBackground();
    s.background = root.GetColorIndex(false);
    s.wallpaper = root.Background();
    s.access = screen.Access();
    s.alarms = screen.Alarms();
    s.hotKey = screen.HotKey();
    s.jumpTarget = screen.GetJumpTarget();
    s.start = screen.IsStartScreen();
    return s;
}

SettingsEffect ApplyScreenSettings(CNode& node, CScreen& screen, const ScreenSettings& s) {
    SettingsEffect effect;
    const CSize before = screen.GetScreenSize();
    if (s.start != screen.IsStartScreen()) CProjectTree::SetStartScreen(node, screen, s.start);
    CObjectCtl& root = screen.Root();
    root.SetUsesNodeBackground(s.useNodeBackground);
    root.SetUsesOwnBackground(s.useWallpaper);
    root.SetColorIndex(false, s.background, false);
    root.SetBackground(s.wallpaper);
    screen.SetAccess(s.access);
    screen.SetHotKey(s.hotKey);
    screen.SetJumpTarget(s.jumpTarget);
    root.SetOwnSize(!s.useNodeSize);
    const auto inRange = [](int32_t v) { return v >= 1 && v <= ScreenSettings::kMaxSide; };
    // Both sides must be in range or neither is written: 40000 x 600 leaves the size as it was,
    // the valid 600 included. With the node's size in use, the spins' numbers are ignored.
    if (s.useNodeSize)
        root.SetObjectSize(CSize(node.Width(), node.Height()));
    else if (inRange(s.width) && inRange(s.height))
        root.SetObjectSize(CSize(s.width, s.height));
    screen.SetAlarms(s.alarms);
    effect.sizeChanged = !(screen.GetScreenSize() == before);
    effect.redraw = true;
    node.SetModified(true);
    return effect;
}

SettingsEffect ApplyObjectSettings(CNode& library, CScreen& object, const ScreenSettings& s,
                                   bool analog) {
    SettingsEffect effect;
    CObjectCtl& root = object.Root();
    if (object.Kind() == CScreen::kKindBlock) root.SetDiscrete(!analog);
    // Read before SetOwnSize, since this size is written back when a side is out of range. The
    // useNodeSize field plays no part for objects.
    const CSize before = object.GetScreenSize();
    root.SetOwnSize(true);
    const auto inRange = [](int32_t v) { return v >= 1 && v <= ScreenSettings::kMaxSide; };
    root.SetObjectSize(inRange(s.width) && inRange(s.height) ? CSize(s.width, s.height) : before);
    effect.sizeChanged = !(object.GetScreenSize() == before);
    if (s.useWallpaper != root.UsesOwnBackground() || s.background != root.GetColorIndex(false) ||
        s.wallpaper != root.Background()) {
        root.SetUsesOwnBackground(s.useWallpaper);
        root.SetColorIndex(false, s.background, false);
        root.SetBackground(s.wallpaper);
    }
    effect.redraw = true;
    library.SetModified(true);
    return effect;
}

NodeSettings NodeSettings::From(const CNode& node) {
    NodeSettings s;
    s.background = node.BackgroundColorIndex();
    s.wallpaper = node.Wallpaper();
    const CSize size(node.Width(), node.Height());
    s.sizeChoice = SizeChoiceOf(size);
    // Holds the present size even when it matches a listed resolution, so the custom fields start
    // from real numbers.
    s.customSize = size;
    s.windowStyle = node.WindowStyle();
    s.usesWallpaper = node.UsesSharedBackground();
    s.alarmWindow = node.HasAlarmWindow();
    return s;
}

SettingsEffect ApplyNodeSettings(CNode& node, const NodeSettings& s) {
    SettingsEffect effect;
    bool changed = false;
    if (s.alarmWindow != node.HasAlarmWindow()) {
        node.SetAlarmWindow(s.alarmWindow);
        changed = true;
    }
    const CSize size = SizeOfChoice(s.sizeChoice, s.customSize);
    // A side below 1 drops the whole size change; no upper limit is applied here.
    if (size.cx >= 1 && size.cy >= 1 && !(size == CSize(node.Width(), node.Height()))) {
        node.SetSize(size.cx, size.cy);
        effect.sizeChanged = true;
        changed = true;
    }
    if (s.windowStyle != node.WindowStyle()) {
        node.SetWindowStyle(s.windowStyle);
        effect.styleChanged = true;
        changed = true;
    }
    // The three values are one group: a difference in any of them writes all three and asks for
    // one redraw.
    if (s.background != node.BackgroundColorIndex() ||
        s.usesWallpaper != node.UsesSharedBackground() || s.wallpaper != node.Wallpaper()) {
        node.SetBackgroundColorIndex(s.background);
        node.SetWallpaper(s.wallpaper);
        node.SetUsesSharedBackground(s.usesWallpaper);
        effect.redraw = true;
        changed = true;
    }
    if (changed) node.SetModified(true);
    return effect;
}
