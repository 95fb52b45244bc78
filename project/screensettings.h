#pragma once
// What the screen settings and the node settings take from their records
// and give back to them: the state of the two dialogs, filled from a record
// and applied to it after OK. Applying says what an open view must follow.

#include <optional>

#include "items/objectctl.h"
#include "project/screen.h"

class CNode;

struct ScreenSettings {
    static constexpr int32_t kMaxSide = 32000;

    bool useNodeSize = true;
    int32_t width = CScreen::kDefaultWidth;
    int32_t height = CScreen::kDefaultHeight;
    bool useNodeBackground = true;
    bool useWallpaper = false;
    uint16_t background = 0;
    std::optional<ObjectBackground> wallpaper;
    uint8_t access = CScreen::kDefaultAccess;
    CScreen::AlarmReport alarms;
    uint32_t hotKey = 0;
    // -1 for none.
    int32_t jumpTarget = -1;
    bool start = false;

    static ScreenSettings From(const CScreen& screen);
};

struct SettingsEffect {
    // The screens' size changed: views are resized and laid out again.
    bool sizeChanged = false;
    // Views are drawn again.
    bool redraw = false;
    // Node settings: the window style of the screen windows changed.
    bool styleChanged = false;
};

// Applies the settings to the screen of the node; the node is marked
// changed. A side outside 1 .. 32000 keeps the screen's own size.
SettingsEffect ApplyScreenSettings(CNode& node, CScreen& screen, const ScreenSettings& s);

// The settings of a library object or block: its own size (1 .. 32000 a
// side; a side outside keeps the size), its colour and wallpaper, and for
// a block whether its channel is analog. The library is marked changed.
SettingsEffect ApplyObjectSettings(CNode& library, CScreen& object, const ScreenSettings& s,
                                   bool analog);

struct NodeSettings {
    uint16_t background = 0;
    std::optional<ObjectBackground> wallpaper;
    int sizeChoice = 1;
    CSize customSize{CScreen::kDefaultWidth, CScreen::kDefaultHeight};
    uint32_t windowStyle = 0;
    bool usesWallpaper = false;
    bool alarmWindow = false;

    static NodeSettings From(const CNode& node);
};

// Applies the node settings; the node is marked changed when anything did.
// The uses-wallpaper bit is stored whenever it changed, whatever screens the
// node has.
SettingsEffect ApplyNodeSettings(CNode& node, const NodeSettings& s);
