#pragma once
// The application's style, with the pictures of the menu bar's and the
// toolbars' extension buttons (the arrows shown when a bar is too narrow for
// its buttons) read when one is first drawn. The style reads them, PNG files
// looked up through every image format plugin, when each bar is made,
// although a session rarely shows them; everything else is the style's own.

// Wraps the application's style once; later calls do nothing. Call it
// before the first menu bar or toolbar is made.
void DeferBarExtensionIcons();
