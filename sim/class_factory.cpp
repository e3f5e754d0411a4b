/*
 * Finds a requested class in a server's table and creates its objects through the factory's
 * function pointer. References and server locks on a factory go to the module's count, since the
 * factory itself is static and keeps none.
 */
#include "class_factory.h"

#include <string>

#include "sim_state.h"

namespace fwsim {

STDMETHODIMP SimClassFactory::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IClassFactory) {
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) SimClassFactory::AddRef() {
  ModuleAddRef();
  // A fixed value, as there is no count of its own to return.
  return 2;
}

STDMETHODIMP_(ULONG) SimClassFactory::Release() {
  ModuleRelease();
  return 1;
}

STDMETHODIMP SimClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  const std::string failed = std::string(logName_) + " failed ";
  if (outer != nullptr) {
    LogLine(failed + FormatHresult(CLASS_E_NOAGGREGATION));
    return CLASS_E_NOAGGREGATION;
  }
  Fault fault;
  // Asked after the aggregation check, so an aggregated request does not use up a pending fault.
  if (TakeFaultFor(faultVerb_, faultSubject_, &fault)) {
    LogLine(failed + FormatHresult(fault.hr));
    return fault.hr;
  }
  IUnknown* created = create_();
  if (created == nullptr) return E_OUTOFMEMORY;
  LogLine(logName_);
  // The new object starts with one reference. On success the count goes 1, 2, 1 and the caller
  // holds the last one; if the interface is refused, Release takes it from 1 to 0 and the object
  // ends, although its creation was logged.
  HRESULT hr = created->QueryInterface(riid, object);
  created->Release();
  return hr;
}

STDMETHODIMP SimClassFactory::LockServer(BOOL lock) {
  if (lock) {
    ModuleAddRef();
  } else {
    ModuleRelease();
  }
  return S_OK;
}

HRESULT GetServedClassObject(const ServedClass* classes, size_t count, REFCLSID rclsid, REFIID riid,
                             void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  for (size_t i = 0; i < count; ++i) {
    if (rclsid == *classes[i].clsid) return classes[i].factory->QueryInterface(riid, object);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace fwsim
