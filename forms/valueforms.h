#pragma once
// The value forms (Dynamic Text, Bars, Multilevel bar, Devices): their
// registration with the item factory, and what they share.

#include <cstdint>
#include <vector>

#include "items/channelbinding.h"

class CCtl;

// Registers the creators of the value forms' kinds, so that records of those
// kinds load into live forms.
void RegisterValueForms();

// Adds a form to the binding group of one channel attribute: the group of
// that key among the first count, or a new one at count (the array grows
// when it is full). Forms with several bindings join once per binding.
// Returns the index of the group joined.
int JoinBindingGroup(std::vector<BindingGroup>& groups, int& count, CCtl* form, uint16_t channel,
                      uint8_t attribute);
