// Firmware simulator: namespace ROOT\CIMV2. It knows one query,
// "SELECT * FROM Win32_BaseBoard", answered from the state folder's
// "baseboard" file (one Win32_BaseBoard instance per line).
#include <vector>

#include "sim_state.h"
#include "wmi_object.h"
#include "wmi_services.h"

namespace fwsim {

namespace {

HRESULT QueryBaseboards(IEnumWbemClassObject** result) {
  std::vector<SimClassObject*> instances;
  HRESULT hr = S_OK;
  for (const BaseboardInstance& board : ReadBaseboard()) {
    SimClassObject* object = SimClassObject::Create(L"Win32_BaseBoard");
    if (object == nullptr) {
      hr = WBEM_E_OUT_OF_MEMORY;
      break;
    }
    instances.push_back(object);
    hr = object->SetString(L"Product", board.productIsNull ? nullptr : board.product.c_str());
    if (FAILED(hr)) break;
  }
  if (SUCCEEDED(hr)) {
    *result = SimObjectEnum::Create(instances);
    if (*result == nullptr) hr = WBEM_E_OUT_OF_MEMORY;
  }
  for (SimClassObject* object : instances) object->Release();
  return hr;
}

HRESULT ExecCimv2Query(const wchar_t* query, IEnumWbemClassObject** result) {
  if (_wcsicmp(query, L"SELECT * FROM Win32_BaseBoard") != 0) {
    LogLine("wmi query unsupported " + ToUtf8(query));
    return WBEM_E_INVALID_QUERY;
  }
  LogLine("wmi query " + ToUtf8(query));
  return QueryBaseboards(result);
}

}  // namespace

const SimNamespace kCimv2Namespace = {
    L"ROOT\\CIMV2", ExecCimv2Query,
    nullptr,  // GetObject
    nullptr,  // CreateInstanceEnum
    nullptr,  // ExecMethod
};

}  // namespace fwsim
