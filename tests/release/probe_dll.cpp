// The hardening probe's own DLL: an import from outside System32.
extern "C" __declspec(dllexport) int ProbeValue() { return 0; }
