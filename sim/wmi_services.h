// Firmware simulator: the WMI connection (IWbemServices) and the table of
// simulated namespaces. ConnectServer finds a namespace here; the services
// object hands each call to that namespace's handler.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <wbemcli.h>

namespace fwsim {

// One simulated namespace. A null handler makes its call give
// WBEM_E_NOT_SUPPORTED. Handlers log their own outcome to calls.log.
struct SimNamespace {
  const wchar_t* name;  // matched without regard to letter case
  HRESULT (*execQuery)(const wchar_t* query, IEnumWbemClassObject** result);
  HRESULT (*getObject)(const wchar_t* path, IWbemClassObject** result);
  HRESULT (*createInstanceEnum)(const wchar_t* className, IEnumWbemClassObject** result);
  HRESULT (*execMethod)
  (const wchar_t* path, const wchar_t* method, IWbemClassObject* in, IWbemClassObject** out);
};

// The namespaces that ConnectServer knows.
extern const SimNamespace kCimv2Namespace;     // "ROOT\CIMV2", wmi_cimv2.cpp
extern const SimNamespace kFirmwareNamespace;  // "root\wmi", wmi_firmware.cpp

// The namespace of that name (a leading "\\.\" or "//./" is allowed), or null.
const SimNamespace* FindNamespace(const wchar_t* name);

// A services object for the namespace, reference count 1, or null.
IWbemServices* CreateServices(const SimNamespace* ns);

}  // namespace fwsim
