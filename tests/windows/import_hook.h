// Replaces one function that the test program imports, by rewriting its
// entry in the program's own import address table, for the life of the
// object. Code linked into the test program (the code under test) then calls
// the replacement; system DLLs and the simulator keep the real function.
// The tests use it to count calls and to give failures that Wine never gives.
#pragma once

class ImportHook {
 public:
  // dll as the program imports it ("ole32.dll"), letter case ignored.
  ImportHook(const char* dll, const char* function, void* replacement);
  ~ImportHook();
  ImportHook(const ImportHook&) = delete;
  ImportHook& operator=(const ImportHook&) = delete;

  bool Installed() const { return slot_ != nullptr; }
  // The function the entry held before.
  void* Original() const { return original_; }

 private:
  void** slot_ = nullptr;
  void* original_ = nullptr;
};
