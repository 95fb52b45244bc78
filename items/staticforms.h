#pragma once
// Registers the classes of the static forms with the item registry, so that
// CreateItemByKind makes them. Called once by the factory; harmless again.

void RegisterStaticForms();
