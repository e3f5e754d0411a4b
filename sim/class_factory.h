// Firmware simulator: the class factory both COM servers hand out. It is a
// static object; a "create" fault refuses creation, and each creation, or
// its refusal, goes to the call log.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <stddef.h>

namespace fwsim {

class SimClassFactory final : public IClassFactory {
 public:
  // Makes a new object holding one reference, or null when out of memory.
  typedef IUnknown* (*CreateFn)();

  // logName begins the call-log lines ("create", "wmi create"); faultVerb is
  // the fault that refuses creation ("create", "wmi-create"), and
  // faultSubject the name by which such a fault may single this class out
  // among those of the verb ("" when there is only one).
  SimClassFactory(const char* logName, const char* faultVerb, const char* faultSubject,
                  CreateFn create)
      : logName_(logName), faultVerb_(faultVerb), faultSubject_(faultSubject), create_(create) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
  // The factory is static; it only keeps the DLL loaded while referenced.
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** object) override;
  STDMETHODIMP LockServer(BOOL lock) override;

 private:
  const char* logName_;
  const char* faultVerb_;
  const char* faultSubject_;
  CreateFn create_;
};

// A class a server hands out, and the factory that makes its objects.
struct ServedClass {
  const CLSID* clsid;
  SimClassFactory* factory;
};

// What a server's DllGetClassObject answers: the factory of the requested
// class among the count it serves, or CLASS_E_CLASSNOTAVAILABLE.
HRESULT GetServedClassObject(const ServedClass* classes, size_t count, REFCLSID rclsid, REFIID riid,
                             void** object);

}  // namespace fwsim
