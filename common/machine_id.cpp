/*
 * Reads the baseboard's "Product" value through WMI and tests it against the Kelvane models.
 * IsKelvaneSystem supplies the buffer and calls GetMachineID, which runs RunBaseboardQuery between
 * CoInitializeEx and CoUninitialize. The query goes from locator to services to enumerator, each
 * step needing the one before; a failed step is logged and gives 0.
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

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide characters are UTF-16 units");

namespace {

void LogFailure(MachineIdLog writeLog, const char* format, HRESULT hr) {
  char message[kLogBufferSize];
  // The cast matches %lx, which takes an unsigned long: E_ACCESSDENIED, for one, is logged as
  // 80070005.
  FormatBounded(message, sizeof message, format, static_cast<unsigned long>(hr));
  writeLog(message);
}

// Kept apart from GetMachineID so that the COM references held here are released on return, before
// the caller reaches CoUninitialize.
int RunBaseboardQuery(wchar_t* identifier, MachineIdLog writeLog) {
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
    LogFailure(writeLog, "GetMachineID(): CoCreateInstance failed (%lx)\n", hr);
    return 0;
  }

  hr = locator->ConnectServer(nameSpace.Get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                              services.Out());
  if (FAILED(hr)) {
    LogFailure(writeLog, "GetMachineID(): IWbemLocator::ConnectServer failed (%lx)\n", hr);
    return 0;
  }

  // Sets how calls through this proxy authenticate and lets WMI impersonate the caller; it has to
  // come before ExecQuery, which already uses the proxy.
  hr = CoSetProxyBlanket(services.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                         RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
  if (FAILED(hr)) {
    LogFailure(writeLog, "GetMachineID(): CoSetProxyBlanket failed (%lx)\n", hr);
    return 0;
  }

  // Forward-only: the enumerator can be walked once and not reset, which is all the loop below
  // needs.
  hr = services->ExecQuery(language.Get(), query.Get(),
                           WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                           enumerator.Out());
  if (FAILED(hr)) {
    LogFailure(writeLog, "GetMachineID(): IWbemServices::ExecQuery failed (%lx)\n", hr);
    return 0;
  }

  for (;;) {
    ComRef<IWbemClassObject> object;
    ULONG returned = 0;
    enumerator->Next(WBEM_INFINITE, 1, object.Out(), &returned);
    if (returned == 0) break;

    OwnedVariant value;  // cleared before the object is released
    object->Get(L"Product", 0, value.Get(), nullptr, nullptr);
    // A Product that is null or could not be read leaves the variant without VT_BSTR; null is then
    // passed on, which empties the identifier.
    const char16_t* product = value.Value().vt == VT_BSTR
                                  ? reinterpret_cast<const char16_t*>(value.Value().bstrVal)
                                  : nullptr;
    // Each instance overwrites the one before, so the last one decides, even when its value is
    // unusable and empties the identifier.
    StoreMachineId(reinterpret_cast<char16_t*>(identifier), product);
  }
  return 1;
}

}  // namespace

int GetMachineID(wchar_t* identifier, MachineIdLog writeLog) {
  // S_FALSE, COM already initialized on this thread, counts as success and is balanced below.
  // RPC_E_CHANGED_MODE, a thread already in a single-threaded apartment, fails and must not be
  // balanced.
  HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(hr)) {
    LogFailure(writeLog, "GetMachineID(): CoInitializeEx failed (%lx)\n", hr);
    return 0;
  }

  // This setting holds for the whole process: if COM security is already set, the call fails with
  // RPC_E_TOO_LATE and the query is not run.
  hr = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                            RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
  int result = 0;
  if (FAILED(hr)) {
    LogFailure(writeLog, "GetMachineID(): CoInitialSecurity failed (%lx)\n", hr);
  } else {
    result = RunBaseboardQuery(identifier, writeLog);
  }
  CoUninitialize();
  return result;
}

int IsKelvaneSystem(MachineIdLog writeLog) {
  // Starts empty because a query without instances gives 1 and leaves the buffer untouched.
  wchar_t identifier[kMachineIdCapacity] = L"";
  if (GetMachineID(identifier, writeLog) == 0) return 0;
  return IsKelvaneModel(reinterpret_cast<const char16_t*>(identifier)) ? 1 : 0;
}
