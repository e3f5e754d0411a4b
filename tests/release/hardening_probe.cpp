// A program with the faults the hardening check is there to find, linked with
// the shipped programs' options: a section that is writable and executable,
// an SEH handler put on the thread's chain, and an import from a DLL of its
// own. It is never run.
#include <windows.h>

extern "C" __declspec(dllimport) int ProbeValue();

// Code in a section that may also be written to.
asm(".section .wx,\"awx\"\n"
    ".globl _ProbePatchable\n"
    "_ProbePatchable:\n"
    "  ret\n"
    ".text\n");
extern "C" void ProbePatchable();

namespace {

EXCEPTION_DISPOSITION __cdecl ProbeHandler(EXCEPTION_RECORD*, void*, CONTEXT*, void*) {
  return ExceptionContinueSearch;
}

// Registers ProbeHandler as the innermost SEH frame, then takes it off again.
void __attribute__((noinline)) WithHandler() {
  void* frame[2] = {nullptr, reinterpret_cast<void*>(ProbeHandler)};
  asm volatile(
      "movl %%fs:0, %%eax\n"
      "movl %%eax, (%0)\n"
      "movl %0, %%fs:0\n"
      "movl (%0), %%eax\n"
      "movl %%eax, %%fs:0\n"
      :
      : "r"(frame)
      : "eax", "memory");
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  WithHandler();
  ProbePatchable();
  return ProbeValue();
}
