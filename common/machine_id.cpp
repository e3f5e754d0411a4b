/*
 * Reads the baseboard product through COM and WMI and tests it against the Kelvane models.
 * GetMachineID sets up and leaves COM, RunBaseboardQuery works in between, and IsKelvaneSystem
 * turns the text into 1 or 0. A failed step is logged with its HRESULT and ends as 0, so a machine
 * whose query failed counts as not Kelvane.
 */
#include "machine_id.h"

#define _WIN32_DCOM
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <wbemcli.h>

#include "baseboard_product.h"
#include "bounded_format.h"
#include "com_owners.h"
#include "log_entry.h"
#include "program_log.h"

// The casts between wchar_t* and char16_t* below rely on this.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide characters are UTF-16 units");

namespace {

// format must hold one conversion for an unsigned long, such as %lx: the HRESULT is the only
// argument passed.
void LogFailure(const char* format, HRESULT hr) {
  char message[kLogBufferSize];
  FormatBounded(message, sizeof message, format, static_cast<unsigned long>(hr));
  ProgramLog(message);
}

// Kept apart from GetMachineID so that the owners below release their interfaces on return, before
// CoUninitialize runs.
int RunBaseboardQuery(wchar_t* identifier) {
  // Released on every path, the enumerator first.
  OwnedBstr nameSpace(L"ROOT\\CIMV2");
  OwnedBstr language(L"WQL");
  OwnedBstr query(L"SELECT * FROM Win32_BaseBoard");
  ComRef<IWbemLocator> locator;
  ComRef<IWbemServices> services;
  ComRef<IEnumWbemClassObject> enumerator;

  HRESULT hr = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                locator.OutVoid());
  if (FAILED(hr)) {
    LogFailure("GetMachineID(): CoCreateInstance failed (%lx)\n", hr);
    return 0;
  }

  hr = locator->ConnectServer(nameSpace.Get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                              services.Out());
  if (FAILED(hr)) {
    LogFailure("GetMachineID(): IWbemLocator::ConnectServer failed (%lx)\n", hr);
    return 0;
  }

  // WMI acts with the caller's identity, so the proxy must permit impersonation before the query
  // is sent through it.
  hr = CoSetProxyBlanket(services.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                         RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
  if (FAILED(hr)) {
    LogFailure("GetMachineID(): CoSetProxyBlanket failed (%lx)\n", hr);
    return 0;
  }

  // The call returns at once and the waiting is done in Next; a forward-only enumerator cannot be
  // reset.
  hr = services->ExecQuery(language.Get(), query.Get(),
                           WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                           enumerator.Out());
  if (FAILED(hr)) {
    LogFailure("GetMachineID(): IWbemServices::ExecQuery failed (%lx)\n", hr);
    return 0;
  }

  for (;;) {
    IWbemClassObject* object = nullptr;
    ULONG returned = 0;
    enumerator->Next(WBEM_INFINITE, 1, &object, &returned);
    if (returned == 0) break;

    VARIANT value;
    VariantInit(&value);
    object->Get(L"Product", 0, &value, nullptr, nullptr);
    // A property without a value comes back as VT_NULL, so the type is tested before the union is
    // read as a string.
    const char16_t* product =
        value.vt == VT_BSTR ? reinterpret_cast<const char16_t*>(value.bstrVal) : nullptr;
    // product points into value's string, so it must be stored before VariantClear frees it.
    StoreMachineId(reinterpret_cast<char16_t*>(identifier), product);
    VariantClear(&value);
    object->Release();
  }
  return 1;
}

}  // namespace

int GetMachineID(wchar_t* identifier) {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // S_FALSE, COM already set up on this thread, passes as success. A single-threaded apartment
  // gives RPC_E_CHANGED_MODE and ends here; a failed call must not be paired with CoUninitialize.
  if (FAILED(hr)) {
    LogFailure("GetMachineID(): CoInitializeEx failed (%lx)\n", hr);
    return 0;
  }

  // This has to run before the process's COM security is fixed; after that it fails with
  // RPC_E_TOO_LATE and the query is not run.
  hr = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                            RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
  int result = 0;
  if (FAILED(hr)) {
    LogFailure("GetMachineID(): CoInitialSecurity failed (%lx)\n", hr);
  } else {
    result = RunBaseboardQuery(identifier);
  }
  // Pairs with the successful CoInitializeEx, whether or not the query ran.
  CoUninitialize();
  return result;
}

int IsKelvaneSystem() {
  wchar_t identifier[kMachineIdCapacity] = L"";
  if (GetMachineID(identifier) == 0) return 0;
  return IsKelvaneModel(reinterpret_cast<const char16_t*>(identifier)) ? 1 : 0;
}
