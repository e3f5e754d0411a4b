// Firmware simulator: runtime memory and handles given back at unload (see
// runtime_release.h).
#include "runtime_release.h"

#if defined(__GLIBCXX__)
// libstdc++ allocates its emergency pool for exception objects (about 70 KB)
// when the DLL starts and frees it only through this hook, which it keeps
// for leak checkers; without it every load of the DLL leaves the pool
// behind in the host process.
namespace __gnu_cxx {
void __freeres() noexcept;
}
#endif

namespace fwsim {
namespace {

// The win32 thread model's mutexes (libgcc's gthr-win32) each wait on a
// semaphore that is made when the mutex is set up and that nothing closes:
// the emergency pool's mutex is set up when the DLL starts, so every load
// left one semaphore handle behind. The runtime makes its semaphores
// through the import below, which this file defines for the DLL: each one
// is noted here and closed when the DLL is unloaded, when no code of the
// DLL can wait on it any more.
HANDLE RuntimeSemaphores[32];
LONG RuntimeSemaphoreCount = 0;

HANDLE WINAPI NotedCreateSemaphoreW(LPSECURITY_ATTRIBUTES attributes, LONG initial, LONG maximum,
                                    LPCWSTR name) {
  using Create = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LONG, LONG, LPCWSTR);
  // Looked up on each call: a guarded local static would take a runtime
  // mutex, which would come here again.
  const Create create = reinterpret_cast<Create>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CreateSemaphoreW")));
  if (create == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  HANDLE semaphore = create(attributes, initial, maximum, name);
  if (semaphore != nullptr) {
    LONG slot = InterlockedIncrement(&RuntimeSemaphoreCount) - 1;
    // More than the runtime ever makes; one beyond them stays open.
    if (slot < LONG(sizeof(RuntimeSemaphores) / sizeof(RuntimeSemaphores[0]))) {
      RuntimeSemaphores[slot] = semaphore;
    }
  }
  return semaphore;
}

}  // namespace
}  // namespace fwsim

#if defined(__MINGW32__) && defined(__i386__)
// The import slot that the runtime's code calls through, filled here instead
// of from kernel32's import library.
extern "C" {
extern decltype(&CreateSemaphoreW) const ImportedCreateSemaphoreW asm("__imp__CreateSemaphoreW@16");
decltype(&CreateSemaphoreW) const ImportedCreateSemaphoreW = &fwsim::NotedCreateSemaphoreW;
}
#endif

namespace fwsim {

void ReleaseRuntimeOnUnload(DWORD reason, LPVOID reserved) {
  if (reason != DLL_PROCESS_DETACH || reserved != nullptr) return;
#if defined(__GLIBCXX__)
  __gnu_cxx::__freeres();
#endif
  LONG count = RuntimeSemaphoreCount;
  for (LONG i = 0; i < count && i < LONG(sizeof(RuntimeSemaphores) / sizeof(RuntimeSemaphores[0]));
       ++i) {
    CloseHandle(RuntimeSemaphores[i]);
  }
}

}  // namespace fwsim
