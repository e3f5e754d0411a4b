// The road to the firmware's thermal-control record: the platform automation
// object "quillonutils.QuillonCommand" and its property "Diags.ThermalControl".
// Each call looks the object up, creates it, makes one property call and
// releases it; nothing is held between calls. COM must be initialised on the
// calling thread.
#pragma once

#include <windows.h>
#include <oaidl.h>

// Fills value (initialised and empty; the caller clears it) with the
// property's value. An object without the command interface gives success and
// leaves value empty.
HRESULT GetThermalProperty(VARIANT* value);

// Writes a copy of value to the property. An object without the command
// interface gives E_NOINTERFACE: nothing reached the firmware.
HRESULT PutThermalProperty(VARIANT value);
