// DLLs of System32 that are not on Windows' KnownDLLs list, loaded for one
// operation and their functions looked up at run time. A static import of
// such a DLL is resolved before the program runs, from the program's own
// folder first, where anybody who could write the download folder may have
// put a DLL of that name; loaded here, it comes from System32 only.
#pragma once

#include <windows.h>

class System32Library {
 public:
  explicit System32Library(const wchar_t* name)
      : module_(LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {}
  ~System32Library() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  System32Library(const System32Library&) = delete;
  System32Library& operator=(const System32Library&) = delete;

  // The function, or null when the library or the function is missing.
  template <typename Fn>
  Fn Find(const char* name) const {
    if (module_ == nullptr) return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }

 private:
  HMODULE module_;
};
