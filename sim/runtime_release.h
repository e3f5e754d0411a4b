// Firmware simulator: what a server DLL gives back when it is unloaded.
// The programs under test load and unload each server thousands of times
// in one process (COM is left after every operation), so whatever the
// DLL's C++ runtime takes at load and keeps would pile up there.
#pragma once

#include <windows.h>

namespace fwsim {

// For the DLL's DllMain: on DLL_PROCESS_DETACH through FreeLibrary
// (reserved null), frees what the runtime allocated when the DLL started.
// At the end of the process nothing needs to be done.
void ReleaseRuntimeOnUnload(DWORD reason, LPVOID reserved);

}  // namespace fwsim
