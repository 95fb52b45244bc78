#pragma once
// The Trends form's registration with the item factory.

// Registers the creator of kind 202, so that records of trends (also those
// inside Objects of old bases) load into live forms.
void RegisterTrendForms();
