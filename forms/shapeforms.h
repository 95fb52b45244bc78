#pragma once
// Registers the shape forms (Free Shaped Bar, Color and Multicolor Alarms,
// Running Line), the Graphic Alarms and the free forms with the item
// factory, so that their records load into live forms.
void RegisterShapeForms();
