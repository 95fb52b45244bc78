#pragma once
// Registers every form class, dynamic and command list with the item
// factory, as the editor reads its files: the static forms and the Object,
// the moving, scaling and rotating dynamics, the value, shape and button
// forms, the Trends, Screens Reference and Video forms, the hosted
// controls, and the command lists.
void RegisterEditorForms();
