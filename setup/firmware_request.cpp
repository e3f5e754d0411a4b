#include "firmware_request.h"

#include <oleauto.h>

#include "bounded_format.h"
#include "com_owners.h"

namespace {

// The mark that tells the firmware interface a request is meant for it.
const unsigned char kRequestSignature[4] = {'N', 'V', 'F', 'W'};

const long kThermalCommandType = 44;  // command type of the thermal-control block
const long kDataSize = 4;             // data bytes per request, also the method's number
const size_t kMethodNameCapacity = 30;
const long kInstanceTimeoutMs = 2000;

// {CB8555CC-9128-11D1-AD9B-00C04FD8FDFF}
const CLSID kAdministrativeLocator = {
    0xCB8555CC, 0x9128, 0x11D1, {0xAD, 0x9B, 0x00, 0xC0, 0x4F, 0xD8, 0xFD, 0xFF}};

void FormatMethodName(wchar_t (&name)[kMethodNameCapacity]) {
  FormatBoundedWide(name, kMethodNameCapacity, L"wrzBIOSInt%ld", kDataSize);
}

HRESULT GetClass(IWbemServices* services, const wchar_t* name, IWbemClassObject** object) {
  OwnedBstr path(name);
  if (path.Get() == nullptr) return E_OUTOFMEMORY;
  return services->GetObject(path.Get(), 0, nullptr, object, nullptr);
}

// Connects and fetches the classes, the method's input signature and the two
// instances the request is built in.
HRESULT OpenInterface(FirmwareCallContext* context) {
  HRESULT hr = S_OK;
  if (context->locator.Get() == nullptr) {
    hr = CoCreateInstance(kAdministrativeLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                          context->locator.OutVoid());
    if (FAILED(hr)) return hr;
  }
  if (context->services.Get() == nullptr) {
    OwnedBstr nameSpace(L"root\\wmi");
    if (nameSpace.Get() == nullptr) return E_OUTOFMEMORY;
    hr = context->locator->ConnectServer(nameSpace.Get(), nullptr, nullptr, nullptr, 0, nullptr,
                                         nullptr, context->services.Out());
    if (FAILED(hr)) return hr;
  }
  hr = GetClass(context->services.Get(), L"wrzBIntM", context->methodClass.Out());
  if (FAILED(hr)) return hr;

  wchar_t method[kMethodNameCapacity];
  FormatMethodName(method);
  hr = context->methodClass->GetMethod(method, 0, context->inParamsClass.Out(), nullptr);
  if (FAILED(hr)) return hr;
  hr = context->inParamsClass->SpawnInstance(0, context->inParams.Out());
  if (FAILED(hr)) return hr;

  hr = GetClass(context->services.Get(), L"wrzBDataIn", context->dataInClass.Out());
  if (FAILED(hr)) return hr;
  return context->dataInClass->SpawnInstance(0, context->dataIn.Out());
}

// Puts four bytes as a byte vector from index 0 (VT_ARRAY | VT_UI1).
HRESULT PutBytes(IWbemClassObject* object, const wchar_t* name, const unsigned char bytes[4]) {
  SAFEARRAY* vector = SafeArrayCreateVector(VT_UI1, 0, kDataSize);
  if (vector == nullptr) return E_OUTOFMEMORY;
  HRESULT hr = S_OK;
  for (LONG i = 0; i < kDataSize && SUCCEEDED(hr); ++i) {
    unsigned char byte = bytes[i];
    hr = SafeArrayPutElement(vector, &i, &byte);
  }
  if (SUCCEEDED(hr)) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_UI1;
    value.parray = vector;
    hr = object->Put(name, 0, &value, 0);
  }
  SafeArrayDestroy(vector);
  return hr;
}

HRESULT PutLong(IWbemClassObject* object, const wchar_t* name, long number) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = number;
  HRESULT hr = object->Put(name, 0, &value, 0);
  VariantClear(&value);
  return hr;
}

// Fills the request record and hands it to the input parameters. The first
// failure is the request's status; nothing after it is filled.
HRESULT FillRequest(FirmwareCallContext* context, long command, const unsigned char request[4]) {
  IWbemClassObject* dataIn = context->dataIn.Get();
  HRESULT hr = PutBytes(dataIn, L"Sign", kRequestSignature);
  if (SUCCEEDED(hr)) hr = PutLong(dataIn, L"Command", command);
  if (SUCCEEDED(hr)) hr = PutLong(dataIn, L"CommandType", kThermalCommandType);
  if (SUCCEEDED(hr)) hr = PutLong(dataIn, L"Size", kDataSize);
  if (SUCCEEDED(hr)) hr = PutBytes(dataIn, L"wrzBData", request);
  if (SUCCEEDED(hr)) {
    // The embedded object stays owned by the context; the variant takes no
    // reference and is not cleared.
    VARIANT embedded;
    VariantInit(&embedded);
    embedded.vt = VT_UNKNOWN;
    embedded.punkVal = dataIn;
    hr = context->inParams->Put(L"InData", 0, &embedded, 0);
  }
  return hr;
}

// The object path of the first wrzBIntM instance, the one the method runs on.
HRESULT FindInstancePath(IWbemServices* services, VARIANT* path) {
  OwnedBstr className(L"wrzBIntM");
  if (className.Get() == nullptr) return E_OUTOFMEMORY;
  ComRef<IEnumWbemClassObject> instances;
  HRESULT hr = services->CreateInstanceEnum(className.Get(),
                                            WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                                            nullptr, instances.Out());
  if (FAILED(hr)) return hr;

  ComRef<IWbemClassObject> instance;
  ULONG returned = 0;
  instances->Next(kInstanceTimeoutMs, 1, instance.Out(), &returned);
  instances.Reset();
  if (returned != 1 || instance.Get() == nullptr) return WBEM_E_NOT_FOUND;

  instance->Get(L"__PATH", 0, path, nullptr, nullptr);
  instance.Reset();
  if (path->vt != VT_BSTR || path->bstrVal == nullptr) {
    VariantClear(path);
    return WBEM_E_NOT_FOUND;
  }
  return S_OK;
}

// Takes the four data bytes from the reply record's "Data" when it is a byte
// vector of exactly four elements; anything else leaves the reply zero.
void CopyReplyBytes(const VARIANT& data, unsigned char reply[4]) {
  if (data.vt != (VT_ARRAY | VT_UI1) || data.parray == nullptr) return;
  SAFEARRAY* array = data.parray;
  LONG lower = 0;
  LONG upper = -1;
  if (SafeArrayGetDim(array) != 1 || SafeArrayGetElemsize(array) != 1 ||
      FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
      FAILED(SafeArrayGetUBound(array, 1, &upper)) || upper - lower + 1 != kDataSize) {
    return;
  }
  for (LONG i = 0; i < kDataSize; ++i) {
    unsigned char byte = 0;
    if (SUCCEEDED(SafeArrayGetElement(array, &i, &byte))) reply[i] = byte;
  }
}

HRESULT ReadReply(FirmwareCallContext* context, unsigned char reply[4]) {
  for (int i = 0; i < kDataSize; ++i) reply[i] = 0;
  if (context->outParams.Get() == nullptr) return WBEM_E_NOT_FOUND;  // the method gave no output

  OwnedVariant outData;
  HRESULT hr = context->outParams->Get(L"OutData", 0, outData.Get(), nullptr, nullptr);
  context->outParams.Reset();
  if (FAILED(hr)) return hr;
  if ((outData.Value().vt != VT_UNKNOWN && outData.Value().vt != VT_DISPATCH) ||
      outData.Value().punkVal == nullptr) {
    return WBEM_E_TYPE_MISMATCH;
  }

  ComRef<IWbemClassObject> record;
  hr = outData.Value().punkVal->QueryInterface(IID_IWbemClassObject, record.OutVoid());
  if (FAILED(hr)) return hr;

  OwnedVariant returnCode;  // read for the record's sake; its value is the firmware's own
  hr = record->Get(L"rwReturnCode", 0, returnCode.Get(), nullptr, nullptr);
  if (SUCCEEDED(hr)) {
    OwnedVariant data;
    hr = record->Get(L"Data", 0, data.Get(), nullptr, nullptr);
    if (SUCCEEDED(hr)) {
      CopyReplyBytes(data.Value(), reply);
      hr = S_OK;
    }
  }
  return hr;
}

HRESULT Execute(FirmwareCallContext* context, const VARIANT& path, unsigned char reply[4]) {
  wchar_t method[kMethodNameCapacity];
  FormatMethodName(method);
  OwnedBstr methodName(method);
  if (methodName.Get() == nullptr) return E_OUTOFMEMORY;
  HRESULT hr =
      context->services->ExecMethod(path.bstrVal, methodName.Get(), 0, nullptr,
                                    context->inParams.Get(), context->outParams.Out(), nullptr);
  if (FAILED(hr)) return hr;
  return ReadReply(context, reply);
}

}  // namespace

HRESULT CallFirmwareInterface(FirmwareCallContext* context, long command,
                              const unsigned char request[4], unsigned char reply[4]) {
  if (!context->securityDone) {
    // A failure is not fatal: the call goes on, and the next one tries again.
    HRESULT security =
        CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_CONNECT,
                             RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
    if (SUCCEEDED(security)) context->securityDone = 1;
  }

  OwnedVariant path;
  HRESULT hr = OpenInterface(context);
  if (SUCCEEDED(hr)) hr = FillRequest(context, command, request);
  if (SUCCEEDED(hr)) hr = FindInstancePath(context->services.Get(), path.Get());
  if (SUCCEEDED(hr)) hr = Execute(context, path.Value(), reply);

  ReleaseFirmwareCallContext(context);
  return hr;
}

void ReleaseFirmwareCallContext(FirmwareCallContext* context) {
  context->dataIn.Reset();
  context->dataInClass.Reset();
  context->inParams.Reset();
  context->outParams.Reset();
  context->methodClass.Reset();
  context->inParamsClass.Reset();
  context->services.Reset();
  context->locator.Reset();
}
