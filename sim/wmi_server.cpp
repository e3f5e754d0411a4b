// Firmware simulator: in-process server of the WMI locators. Registered in a
// test prefix in place of the system's CLSID_WbemLocator and
// CLSID_WbemAdministrativeLocator, it connects to the simulated namespaces of
// wmi_services.cpp.
#include <windows.h>
#include <ole2.h>
#include <wbemcli.h>

#include <new>

#include "class_factory.h"
#include "runtime_release.h"
#include "sim_state.h"
#include "wmi_services.h"

using namespace fwsim;

namespace {

// CLSID_WbemLocator {4590F811-1D3A-11D0-891F-00AA004B2E24}
const CLSID kClsidWbemLocator = {
    0x4590F811, 0x1D3A, 0x11D0, {0x89, 0x1F, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};

// CLSID_WbemAdministrativeLocator {CB8555CC-9128-11D1-AD9B-00C04FD8FDFF}
const CLSID kClsidWbemAdministrativeLocator = {
    0xCB8555CC, 0x9128, 0x11D1, {0xAD, 0x9B, 0x00, 0xC0, 0x4F, 0xD8, 0xFD, 0xFF}};

class SimLocator final : public IWbemLocator {
 public:
  SimLocator() : refs_(1) { ModuleAddRef(); }

  STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IWbemLocator) {
      *object = static_cast<IWbemLocator*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG refs = InterlockedDecrement(&refs_);
    if (refs == 0) delete this;
    return refs;
  }

  // User, password, locale, authority and context are accepted and ignored.
  STDMETHODIMP ConnectServer(const BSTR resource, const BSTR, const BSTR, const BSTR, LONG,
                             const BSTR, IWbemContext*, IWbemServices** services) override {
    if (services == nullptr) return WBEM_E_INVALID_PARAMETER;
    *services = nullptr;
    const SimNamespace* ns = FindNamespace(resource);
    Fault fault;
    if (TakeFaultFor("wmi-connect", ToUtf8(ns != nullptr ? ns->name : resource), &fault)) {
      LogLine("wmi connect failed " + FormatHresult(fault.hr));
      return fault.hr;
    }
    if (ns == nullptr) {
      LogLine("wmi connect unknown namespace " + ToUtf8(resource));
      return WBEM_E_INVALID_NAMESPACE;
    }
    *services = CreateServices(ns);
    if (*services == nullptr) return WBEM_E_OUT_OF_MEMORY;
    LogLine("wmi connect " + ToUtf8(resource));
    return WBEM_S_NO_ERROR;
  }

 private:
  ~SimLocator() { ModuleRelease(); }
  LONG refs_;
};

IUnknown* CreateLocator() {
  SimLocator* locator = new (std::nothrow) SimLocator();
  return locator ? static_cast<IWbemLocator*>(locator) : nullptr;
}

SimClassFactory LocatorFactory("wmi create", "wmi-create", "locator", CreateLocator);
SimClassFactory AdministrativeFactory("wmi create administrative", "wmi-create", "administrative",
                                      CreateLocator);

// The locator classes that this server stands in for; each gives the same
// locator over the same namespaces, and its own line in the call log.
const ServedClass kLocatorClasses[] = {
    {&kClsidWbemLocator, &LocatorFactory},
    {&kClsidWbemAdministrativeLocator, &AdministrativeFactory},
};

}  // namespace

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* object) {
  return GetServedClassObject(kLocatorClasses, ARRAYSIZE(kLocatorClasses), rclsid, riid, object);
}

STDAPI DllCanUnloadNow(void) { return ModuleCanUnload() ? S_OK : S_FALSE; }

// Gives back at unload what the runtime took at load.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  ReleaseRuntimeOnUnload(reason, reserved);
  return TRUE;
}
