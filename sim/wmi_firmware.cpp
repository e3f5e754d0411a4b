// Firmware simulator: namespace root\wmi, the firmware's WMI interface. The
// class "wrzBIntM" has one instance and carries the method "wrzBIOSInt4";
// its input "InData" takes a "wrzBDataIn" request record, and its output
// "OutData" is a reply record. Command 1 reads the state folder's "block",
// command 2 writes it: the same block that the automation object serves.
#include <new>
#include <vector>

#include "firmware_wmi.h"
#include "sim_state.h"
#include "wmi_object.h"
#include "wmi_services.h"

namespace fwsim {

namespace {

// Longest "Data" that the fault "fw-data-length" makes.
const unsigned long kMaxDataLength = 65536;

bool SameName(const wchar_t* a, const wchar_t* b) { return _wcsicmp(a, b) == 0; }

// A method signature: an object of the parameters class with one embedded
// object parameter.
SimClassObject* MakeSignature(const wchar_t* parameter) {
  SimClassObject* signature = SimClassObject::Create(SIM_PARAMETERS_CLASS);
  if (signature == nullptr) return nullptr;
  if (FAILED(signature->Declare(parameter, CIM_OBJECT))) {
    signature->Release();
    return nullptr;
  }
  signature->FixSchema();
  return signature;
}

// Adds the method wrzBIOSInt4 to the class or its instance.
HRESULT AddMethod(SimClassObject* object) {
  SimClassObject* in = MakeSignature(L"InData");
  SimClassObject* out = MakeSignature(L"OutData");
  HRESULT hr = WBEM_E_OUT_OF_MEMORY;
  if (in != nullptr && out != nullptr) hr = object->PutMethod(SIM_FIRMWARE_METHOD, 0, in, out);
  if (in != nullptr) in->Release();
  if (out != nullptr) out->Release();
  return hr;
}

// The class wrzBIntM, or its one instance.
SimClassObject* MakeMethodObject(bool instance) {
  SimClassObject* object = SimClassObject::Create(SIM_METHOD_CLASS);
  if (object == nullptr) return nullptr;
  HRESULT hr;
  if (instance) {
    VARIANT active;
    VariantInit(&active);
    V_VT(&active) = VT_BOOL;
    V_BOOL(&active) = VARIANT_TRUE;
    hr = object->SetString(L"InstanceName", L"ACPI\\PNP0C14\\0_0");
    if (SUCCEEDED(hr)) hr = object->SetProperty(L"Active", &active, CIM_BOOLEAN);
    if (SUCCEEDED(hr)) hr = object->SetString(L"__PATH", SIM_METHOD_INSTANCE_PATH);
  } else {
    hr = object->Declare(L"InstanceName", CIM_STRING);
    if (SUCCEEDED(hr)) hr = object->Declare(L"Active", CIM_BOOLEAN);
  }
  if (SUCCEEDED(hr)) hr = AddMethod(object);
  if (FAILED(hr)) {
    object->Release();
    return nullptr;
  }
  object->FixSchema();
  return object;
}

// The class wrzBDataIn: the request record's properties, without values.
SimClassObject* MakeRequestClass() {
  SimClassObject* object = SimClassObject::Create(SIM_REQUEST_CLASS);
  if (object == nullptr) return nullptr;
  const struct {
    const wchar_t* name;
    CIMTYPE type;
  } properties[] = {
      {L"Sign", CIM_UINT8 | CIM_FLAG_ARRAY},
      {L"Command", CIM_UINT32},
      {L"CommandType", CIM_UINT32},
      {L"Size", CIM_UINT32},
      {L"wrzBData", CIM_UINT8 | CIM_FLAG_ARRAY},
  };
  for (const auto& p : properties) {
    if (FAILED(object->Declare(p.name, p.type))) {
      object->Release();
      return nullptr;
    }
  }
  object->FixSchema();
  return object;
}

HRESULT GetFirmwareObject(const wchar_t* path, IWbemClassObject** result) {
  SimClassObject* object = nullptr;
  if (SameName(path, SIM_METHOD_CLASS)) {
    object = MakeMethodObject(false);
  } else if (SameName(path, SIM_REQUEST_CLASS)) {
    object = MakeRequestClass();
  } else if (SameName(path, SIM_METHOD_INSTANCE_PATH) ||
             SameName(path, SIM_METHOD_INSTANCE_RELPATH)) {
    object = MakeMethodObject(true);
  } else {
    LogLine("wmi get-object unknown " + ToUtf8(path));
    return WBEM_E_NOT_FOUND;
  }
  if (object == nullptr) return WBEM_E_OUT_OF_MEMORY;
  LogLine("wmi get-object " + ToUtf8(path));
  *result = object;
  return WBEM_S_NO_ERROR;
}

HRESULT EnumerateFirmwareInstances(const wchar_t* className, IEnumWbemClassObject** result) {
  std::vector<SimClassObject*> instances;
  if (SameName(className, SIM_METHOD_CLASS)) {
    Fault fault;
    if (TakeFault("fw-no-instance", &fault)) {
      LogLine("wmi instances " + ToUtf8(className) + " none");
    } else {
      SimClassObject* instance = MakeMethodObject(true);
      if (instance == nullptr) return WBEM_E_OUT_OF_MEMORY;
      instances.push_back(instance);
      LogLine("wmi instances " + ToUtf8(className));
    }
  } else if (SameName(className, SIM_REQUEST_CLASS)) {
    LogLine("wmi instances " + ToUtf8(className));
  } else {
    LogLine("wmi instances unknown " + ToUtf8(className));
    return WBEM_E_INVALID_CLASS;
  }
  *result = SimObjectEnum::Create(instances);
  for (SimClassObject* object : instances) object->Release();
  return *result != nullptr ? WBEM_S_NO_ERROR : WBEM_E_OUT_OF_MEMORY;
}

// ---- the request ----

// Logs every property of the request record, in the record's order, as
// "wmi method in InData.NAME <typed value>".
void LogRequest(IWbemClassObject* request) {
  if (FAILED(request->BeginEnumeration(WBEM_FLAG_NONSYSTEM_ONLY))) return;
  for (;;) {
    BSTR name = nullptr;
    VARIANT value;
    VariantInit(&value);
    if (request->Next(0, &name, &value, nullptr, nullptr) != WBEM_S_NO_ERROR) {
      SysFreeString(name);
      break;
    }
    if (name != nullptr && wcsncmp(name, L"__", 2) != 0) {
      LogLine("wmi method in InData." + ToUtf8(name) + " " + DescribeTypedValue(&value));
    }
    SysFreeString(name);
    VariantClear(&value);
  }
  request->EndEnumeration();
}

// A property of the request as a number, when it holds one.
bool GetNumber(IWbemClassObject* request, const wchar_t* name, long* number) {
  VARIANT value;
  VariantInit(&value);
  bool ok = SUCCEEDED(request->Get(name, 0, &value, nullptr, nullptr)) && V_VT(&value) != VT_NULL &&
            V_VT(&value) != VT_EMPTY && !(V_VT(&value) & VT_ARRAY) &&
            SUCCEEDED(VariantChangeType(&value, &value, 0, VT_I4));
  if (ok) *number = V_I4(&value);
  VariantClear(&value);
  return ok;
}

// A property of the request as exactly four bytes, when it holds them: a
// one-dimensional byte array of four elements, whatever its lower bound.
bool GetFourBytes(IWbemClassObject* request, const wchar_t* name, BYTE bytes[kBlockSize]) {
  VARIANT value;
  VariantInit(&value);
  bool ok = false;
  if (SUCCEEDED(request->Get(name, 0, &value, nullptr, nullptr)) &&
      V_VT(&value) == (VT_ARRAY | VT_UI1) && V_ARRAY(&value) != nullptr &&
      SafeArrayGetDim(V_ARRAY(&value)) == 1) {
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(V_ARRAY(&value), 1, &lower);
    SafeArrayGetUBound(V_ARRAY(&value), 1, &upper);
    BYTE* data = nullptr;
    if (upper - lower + 1 == (LONG)kBlockSize &&
        SUCCEEDED(SafeArrayAccessData(V_ARRAY(&value), (void**)&data))) {
      memcpy(bytes, data, kBlockSize);
      SafeArrayUnaccessData(V_ARRAY(&value));
      ok = true;
    }
  }
  VariantClear(&value);
  return ok;
}

// What the firmware does with a request: fills the reply's return code and
// four bytes, and logs "fw read ...", "fw write ..." or "fw refused WHY".
void Serve(IWbemClassObject* request, long* returnCode, BYTE reply[kBlockSize]) {
  memset(reply, 0, kBlockSize);
  *returnCode = kSimReturnRefused;
  Fault fault;
  BYTE sign[kBlockSize];
  long command = 0, commandType = 0, size = 0;
  if (TakeFault("fw-refuse", &fault)) {
    LogLine("fw refused (fw-refuse)");
  } else if (!GetFourBytes(request, L"Sign", sign) ||
             memcmp(sign, SIM_FIRMWARE_SIGNATURE, kBlockSize) != 0) {
    LogLine("fw refused signature");
  } else if (!GetNumber(request, L"Command", &command) ||
             (command != kSimCommandRead && command != kSimCommandWrite)) {
    LogFormat("fw refused command %ld", command);
  } else if (!GetNumber(request, L"CommandType", &commandType) ||
             commandType != kSimThermalCommandType) {
    LogFormat("fw refused command type %ld", commandType);
  } else if (!GetNumber(request, L"Size", &size) || size != kSimBlockRequestSize) {
    LogFormat("fw refused size %ld", size);
  } else if (command == kSimCommandRead) {
    ReadBlock(reply);
    *returnCode = kSimReturnDone;
    LogLine("fw read " + FormatBytes(reply, kBlockSize));
  } else {
    BYTE block[kBlockSize];
    if (!GetFourBytes(request, L"wrzBData", block)) {
      LogLine("fw refused data");
      return;
    }
    HRESULT hr = WriteBlock(block);
    if (FAILED(hr)) {
      *returnCode = kSimReturnWriteFailed;
      LogLine("fw write failed " + FormatHresult(hr));
      return;
    }
    ReadBlock(reply);
    *returnCode = kSimReturnDone;
    LogLine("fw write " + FormatBytes(block, kBlockSize));
  }
}

// ---- the reply ----

// The output parameters: "OutData" holding a wrzBDataOut object with
// "rwReturnCode" and "Data" (the four reply bytes, or as many as the fault
// "fw-data-length" asks for, zeros beyond four). Logs the reply. The faults
// "fw-no-outparams" and "fw-no-outdata" leave out the parameters object or
// its "OutData".
HRESULT MakeReply(long returnCode, const BYTE reply[kBlockSize], IWbemClassObject** out) {
  Fault fault;
  if (TakeFault("fw-no-outparams", &fault)) {
    LogLine("wmi method reply no output parameters");
    return WBEM_S_NO_ERROR;  // *out stays null
  }
  if (TakeFault("fw-no-outdata", &fault)) {
    LogLine("wmi method reply no OutData");
    if (out == nullptr) return WBEM_S_NO_ERROR;
    *out = SimClassObject::Create(SIM_PARAMETERS_CLASS);
    return *out != nullptr ? WBEM_S_NO_ERROR : WBEM_E_OUT_OF_MEMORY;
  }
  unsigned long length = kBlockSize;
  if (TakeFault("fw-data-length", &fault)) length = fault.value;
  if (length > kMaxDataLength) length = kMaxDataLength;

  std::vector<BYTE> bytes(length, 0);
  memcpy(bytes.data(), reply, length < kBlockSize ? length : kBlockSize);
  LogFormat("wmi method reply rwReturnCode=%ld Data=[%s]", returnCode,
            FormatBytes(bytes.data(), bytes.size()).c_str());
  if (out == nullptr) return WBEM_S_NO_ERROR;

  HRESULT hr = WBEM_E_OUT_OF_MEMORY;
  SimClassObject* record = SimClassObject::Create(SIM_REPLY_CLASS);
  SimClassObject* parameters = SimClassObject::Create(SIM_PARAMETERS_CLASS);
  SAFEARRAY* data = SafeArrayCreateVector(VT_UI1, 0, length);
  if (record != nullptr && parameters != nullptr && data != nullptr) {
    BYTE* target = nullptr;
    hr = length > 0 ? SafeArrayAccessData(data, (void**)&target) : S_OK;
    if (SUCCEEDED(hr) && length > 0) {
      memcpy(target, bytes.data(), length);
      SafeArrayUnaccessData(data);
    }
    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = VT_I4;
    V_I4(&value) = returnCode;
    if (SUCCEEDED(hr)) hr = record->SetProperty(L"rwReturnCode", &value, CIM_UINT32);
    V_VT(&value) = VT_ARRAY | VT_UI1;
    V_ARRAY(&value) = data;
    if (SUCCEEDED(hr)) hr = record->SetProperty(L"Data", &value, CIM_UINT8 | CIM_FLAG_ARRAY);
    V_VT(&value) = VT_UNKNOWN;
    V_UNKNOWN(&value) = static_cast<IWbemClassObject*>(record);
    if (SUCCEEDED(hr)) hr = parameters->SetProperty(L"OutData", &value, CIM_OBJECT);
  }
  if (data != nullptr) SafeArrayDestroy(data);
  if (record != nullptr) record->Release();
  if (SUCCEEDED(hr)) {
    *out = parameters;
  } else if (parameters != nullptr) {
    parameters->Release();
  }
  return hr;
}

HRESULT ExecFirmwareMethod(const wchar_t* path, const wchar_t* method, IWbemClassObject* in,
                           IWbemClassObject** out) {
  if (!SameName(method, SIM_FIRMWARE_METHOD)) {
    LogLine("wmi method unknown " + ToUtf8(method));
    return WBEM_E_INVALID_METHOD;
  }
  LogLine("wmi method " + ToUtf8(method) + " path=" + ToUtf8(path));
  // The method works on the instance: an empty path or the class is refused.
  if (!SameName(path, SIM_METHOD_INSTANCE_PATH) && !SameName(path, SIM_METHOD_INSTANCE_RELPATH)) {
    LogLine("wmi method invalid path");
    return WBEM_E_INVALID_OBJECT_PATH;
  }
  if (in == nullptr) {
    LogLine("wmi method no input parameters");
    return WBEM_E_INVALID_PARAMETER;
  }

  VARIANT inData;
  VariantInit(&inData);
  IWbemClassObject* request = nullptr;
  HRESULT hr = in->Get(L"InData", 0, &inData, nullptr, nullptr);
  if (SUCCEEDED(hr)) {
    LogLine("wmi method in InData " + DescribeTypedValue(&inData));
    if ((V_VT(&inData) == VT_UNKNOWN || V_VT(&inData) == VT_DISPATCH) &&
        V_UNKNOWN(&inData) != nullptr) {
      hr = V_UNKNOWN(&inData)->QueryInterface(IID_IWbemClassObject, (void**)&request);
    } else {
      hr = WBEM_E_INVALID_METHOD_PARAMETERS;
    }
  }
  if (FAILED(hr)) {
    LogLine("wmi method invalid InData");
    VariantClear(&inData);
    return WBEM_E_INVALID_METHOD_PARAMETERS;
  }
  LogRequest(request);

  long returnCode = kSimReturnRefused;
  BYTE reply[kBlockSize];
  Serve(request, &returnCode, reply);
  request->Release();
  VariantClear(&inData);
  return MakeReply(returnCode, reply, out);
}

}  // namespace

const SimNamespace kFirmwareNamespace = {
    SIM_FIRMWARE_NAMESPACE,
    nullptr,  // ExecQuery
    GetFirmwareObject,
    EnumerateFirmwareInstances,
    ExecFirmwareMethod,
};

}  // namespace fwsim
