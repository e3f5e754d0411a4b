// The decisions of machine identification that need no platform: how a
// baseboard "Product" value becomes the machine identifier, and which
// identifiers belong to the sibling product Kelvane.
#pragma once

#include <cstddef>

// Capacity of the machine identifier buffer, terminator included.
constexpr size_t kMachineIdCapacity = 10;

// Stores a "Product" value as the machine identifier. A value that is not a
// string (value null) or does not fit (10 or more characters) gives the empty
// identifier.
void StoreMachineId(char16_t identifier[kMachineIdCapacity], const char16_t* value);

// True when the identifier is one of the Kelvane models "9D41", "9E07",
// "9E5C", compared without regard to letter case.
bool IsKelvaneModel(const char16_t* identifier);
