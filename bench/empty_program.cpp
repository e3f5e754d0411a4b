// A program that does nothing: what starting any Windows program costs under
// Wine, the floor for tools/bench-setup.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return 0; }
