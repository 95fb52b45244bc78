#pragma once
// An icon whose pictures are made when it is first drawn or measured, not
// when it is made: most icons of the bars and menus are never shown in a
// session, and making them all slowed the start. Once made it answers as
// the icon made.

#include <QIcon>
#include <functional>

// make runs once, on first use, for the icon and all its copies. With
// mayBeNull the icon counts as null once make gave a null one; without it,
// it never does (menus ask before they show an icon).
QIcon LazyIcon(std::function<QIcon()> make, bool mayBeNull);
