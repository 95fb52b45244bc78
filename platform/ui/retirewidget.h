#pragma once
// Taking a widget away while Qt may still be delivering an event to it or
// to one of its children: a key, a click or a command handled by a filter
// or a slot can rebuild the panel its own control sits in. The widget is
// hidden (the focus moves on), leaves its parent at once, so that lookups
// by name and layouts no longer see it, reports nothing more through its
// signals and its child widgets', and is deleted once the event loop is back.

class QWidget;

void RetireWidget(QWidget* widget);
