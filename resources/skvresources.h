#pragma once
// Registers the compiled-in resources (strings, menus, toolbars, icons,
// cursors). Safe to call any number of times; the readers call it first, so
// that a static link keeps the resource data.
void SkvInitResources();
