#pragma once
// The example's screens of channel-bound forms and the Tanks node's user
// menu: every form kind the editor makes, each bound to a channel of the
// example's channel base that moves in emulation.

class CNode;
class CScreen;
class IItemContext;

namespace plantexample {

// The group of these screens in the Tanks node and their numbers.
inline constexpr const char* kFormsGroup = "Panels";
inline constexpr unsigned kAlarmsScreen = 5;
inline constexpr unsigned kGaugesScreen = 6;

// "Alarms": Color Alarms of the temperature and of the pump, a Multicolor
// Alarm and range and threshold Graphic Alarms of the level and the
// temperature, and a Running Line along a pipe that runs with the pump.
void FillAlarmsScreen(CScreen& screen, IItemContext* ctx);
// "Gauges": a Dynamic Text, a bar, a Free Shaped Bar, a Multilevel bar, a
// slider, a button, and the free forms that hide a text while the pump runs
// and switch a text between the temperature and the level.
void FillGaugesScreen(CScreen& screen, IItemContext* ctx);
// The node's user menu: entries that open the tank farm and the gauges.
void AddUserMenu(CNode& node, IItemContext* ctx);

}  // namespace plantexample
