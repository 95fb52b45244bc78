#pragma once
// Registration of the Button form and the user menu form with the item
// factory. The application and the tests call it once.

void RegisterButtonForms();
