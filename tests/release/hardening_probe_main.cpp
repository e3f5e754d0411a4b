// The load-configuration probe's program: a function with a buffer, which
// the stack protector would guard, built without it.
#include <windows.h>

#include <cstring>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR arguments, int) {
  char buffer[64];
  std::strncpy(buffer, reinterpret_cast<const char*>(arguments), sizeof buffer - 1);
  buffer[sizeof buffer - 1] = '\0';
  return buffer[0];
}
