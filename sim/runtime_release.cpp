// Firmware simulator: runtime memory given back at unload (see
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

void ReleaseRuntimeOnUnload(DWORD reason, LPVOID reserved) {
  if (reason != DLL_PROCESS_DETACH || reserved != nullptr) return;
#if defined(__GLIBCXX__)
  __gnu_cxx::__freeres();
#endif
}

}  // namespace fwsim
