// Firmware simulator: in-process server of the platform automation object
// ("quillonutils.QuillonCommand"). The object answers the property
// "Diags.ThermalControl" from the state folder's "block" file and follows the
// faults of the "faults" file; every event goes to "calls.log".
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <new>
#include <string>

#include "quillon_command.h"
#include "class_factory.h"
#include "runtime_release.h"
#include "sim_state.h"

using namespace fwsim;

namespace {

// Longest array that the fault "get-length" makes.
const ULONG kMaxLength = 65536;

bool IsThermalProperty(BSTR name) {
  return name != nullptr && wcscmp(name, SIM_THERMAL_PROPERTY) == 0;
}

// Sets the thread's error object that a failing call leaves behind.
void SetSimulatedErrorInfo() {
  ICreateErrorInfo* create = nullptr;
  if (FAILED(CreateErrorInfo(&create))) return;
  create->SetGUID(IID_SimQuillonCommand);
  create->SetSource(const_cast<LPOLESTR>(L"quillonutils.QuillonCommand"));
  create->SetDescription(const_cast<LPOLESTR>(L"simulated firmware failure"));
  IErrorInfo* info = nullptr;
  if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, (void**)&info))) {
    SetErrorInfo(0, info);
    info->Release();
  }
  create->Release();
}

// A 4-element vector of the element type, filled with the block's bytes
// where the byte converts to that type.
HRESULT MakeFourElementArray(VARTYPE elementType, const BYTE block[kBlockSize],
                             SAFEARRAY** result) {
  SAFEARRAY* array = SafeArrayCreateVector(elementType, 0, kBlockSize);
  if (array == nullptr) return E_INVALIDARG;
  for (LONG i = 0; i < (LONG)kBlockSize; ++i) {
    VARIANT byte;
    VariantInit(&byte);
    V_VT(&byte) = VT_UI1;
    V_UI1(&byte) = block[i];
    if (elementType == VT_VARIANT) {
      SafeArrayPutElement(array, &i, &byte);
    } else if (elementType != VT_UNKNOWN && elementType != VT_DISPATCH &&
               SUCCEEDED(VariantChangeType(&byte, &byte, 0, elementType))) {
      // For BSTR elements the element itself is passed, else its address.
      SafeArrayPutElement(array, &i,
                          elementType == VT_BSTR ? (void*)V_BSTR(&byte) : (void*)&V_UI1(&byte));
    }
    VariantClear(&byte);
  }
  *result = array;
  return S_OK;
}

// The answer of the fault "get-vt <vt>": a scalar holds zero in that type,
// an array type gives a 4-element vector.
HRESULT MakeValueOfType(VARTYPE vt, const BYTE block[kBlockSize], VARIANT* value) {
  VariantInit(value);
  if (vt & VT_ARRAY) {
    if (vt & ~(VT_ARRAY | VT_TYPEMASK)) return E_INVALIDARG;
    SAFEARRAY* array = nullptr;
    HRESULT hr = MakeFourElementArray((VARTYPE)(vt & VT_TYPEMASK), block, &array);
    if (FAILED(hr)) return hr;
    V_VT(value) = vt;
    V_ARRAY(value) = array;
    return S_OK;
  }
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_ERROR:
    case VT_UNKNOWN:
    case VT_DISPATCH:
      V_VT(value) = vt;  // zero scode or null interface pointer
      return S_OK;
    default: {
      V_VT(value) = VT_I4;
      V_I4(value) = 0;
      HRESULT hr = VariantChangeType(value, value, 0, vt);
      if (FAILED(hr)) VariantInit(value);
      return FAILED(hr) ? E_INVALIDARG : S_OK;
    }
  }
}

// A vector of VT_UI1 with the given bytes.
HRESULT MakeByteArray(const BYTE* bytes, ULONG count, VARIANT* value) {
  VariantInit(value);
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, count);
  if (array == nullptr) return E_OUTOFMEMORY;
  if (count > 0) {
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data))) {
      SafeArrayDestroy(array);
      return E_OUTOFMEMORY;
    }
    memcpy(data, bytes, count);
    SafeArrayUnaccessData(array);
  }
  V_VT(value) = VT_ARRAY | VT_UI1;
  V_ARRAY(value) = array;
  return S_OK;
}

class SimCommand final : public ISimQuillonCommand,
                         public ISupportErrorInfo,
                         public IRunnableObject {
 public:
  SimCommand() : refs_(1), offersErrorInfo_(false) { ModuleAddRef(); }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (riid == IID_IUnknown) {
      *object = static_cast<ISimQuillonCommand*>(this);
    } else if (riid == IID_SimQuillonCommand) {
      Fault fault;
      if (TakeFault("nointerface", &fault)) {
        LogLine("nointerface");
        return E_NOINTERFACE;
      }
      *object = static_cast<ISimQuillonCommand*>(this);
    } else if (riid == IID_ISupportErrorInfo && offersErrorInfo_) {
      *object = static_cast<ISupportErrorInfo*>(this);
    } else if (riid == IID_IRunnableObject) {
      Fault fault;
      if (!PeekFault("run", &fault)) return E_NOINTERFACE;
      *object = static_cast<IRunnableObject*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
  // The object's end goes to the call log next to its creation, so that a
  // reference the program never gives back shows as a "create" without its
  // "release".
  STDMETHODIMP_(ULONG) Release() override {
    LONG refs = InterlockedDecrement(&refs_);
    if (refs == 0) {
      LogLine("release");
      delete this;
    }
    return refs;
  }

  // ISimQuillonCommand
  STDMETHODIMP GetProperty(BSTR name, VARIANT* value) override {
    offersErrorInfo_ = false;
    if (value == nullptr) {
      LogLine("get failed " + FormatHresult(E_POINTER));
      return E_POINTER;
    }
    VariantInit(value);
    if (!IsThermalProperty(name)) {
      LogLine("get unknown property " + ToUtf8(name));
      return DISP_E_UNKNOWNNAME;
    }

    Fault fault;
    if (TakeFault("get", &fault)) return Fail("get", fault);

    BYTE block[kBlockSize];
    ReadBlock(block);

    if (TakeFault("get-vt", &fault)) {
      VARTYPE vt = (VARTYPE)fault.value;
      if (FAILED(MakeValueOfType(vt, block, value))) {
        LogFormat("get vt=0x%X unsupported", (unsigned)vt);
        return E_INVALIDARG;
      }
      LogFormat("get vt=0x%X", (unsigned)vt);
      return S_OK;
    }

    if (TakeFault("get-length", &fault)) {
      ULONG length = fault.value;
      if (length > kMaxLength) {
        LogFormat("get length=%lu unsupported", length);
        return E_INVALIDARG;
      }
      BYTE* bytes = new (std::nothrow) BYTE[length + 1]();
      if (bytes == nullptr) return E_OUTOFMEMORY;
      memcpy(bytes, block, length < kBlockSize ? length : kBlockSize);
      HRESULT hr = MakeByteArray(bytes, length, value);
      delete[] bytes;
      if (FAILED(hr)) return hr;
      LogFormat("get length=%lu", length);
      return S_OK;
    }

    HRESULT hr = MakeByteArray(block, kBlockSize, value);
    if (FAILED(hr)) return hr;
    LogLine("get " + FormatBytes(block, kBlockSize));
    return S_OK;
  }

  STDMETHODIMP PutProperty(BSTR name, VARIANT value) override {
    offersErrorInfo_ = false;
    if (!IsThermalProperty(name)) {
      LogLine("put unknown property " + ToUtf8(name));
      return DISP_E_UNKNOWNNAME;
    }

    Fault fault;
    if (TakeFault("put", &fault)) return Fail("put", fault);

    if (V_VT(&value) != (VT_ARRAY | VT_UI1) || V_ARRAY(&value) == nullptr) {
      LogFormat("put vt=0x%X", (unsigned)V_VT(&value));
      return DISP_E_TYPEMISMATCH;
    }
    SAFEARRAY* array = V_ARRAY(&value);
    UINT dims = SafeArrayGetDim(array);
    if (dims != 1) {
      LogFormat("put vt=0x%X dims=%u", (unsigned)V_VT(&value), dims);
      return DISP_E_TYPEMISMATCH;
    }
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    ULONG count = (ULONG)(upper - lower + 1);

    const BYTE* data = nullptr;
    if (count > 0 && FAILED(SafeArrayAccessData(array, (void**)&data))) {
      LogLine("put failed " + FormatHresult(E_UNEXPECTED));
      return E_UNEXPECTED;
    }
    std::string received = FormatBytes(data, count);
    BYTE block[kBlockSize] = {};
    if (count >= kBlockSize) memcpy(block, data, kBlockSize);
    if (count > 0) SafeArrayUnaccessData(array);

    if (count < kBlockSize) {
      LogFormat("put length=%lu", count);
      return E_INVALIDARG;
    }
    LogLine("put " + received);
    HRESULT hr = WriteBlock(block);
    if (FAILED(hr)) {
      LogLine("put failed " + FormatHresult(hr));
      return hr;
    }
    return S_OK;
  }

  // ISupportErrorInfo
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == IID_SimQuillonCommand ? S_OK : S_FALSE;
  }

  // IRunnableObject, offered only while a "run" fault is present.
  STDMETHODIMP GetRunningClass(LPCLSID clsid) override {
    if (clsid == nullptr) return E_POINTER;
    *clsid = CLSID_SimQuillonCommand;
    return S_OK;
  }
  STDMETHODIMP Run(LPBINDCTX) override {
    Fault fault;
    if (TakeFault("run", &fault)) {
      LogLine("run failed " + FormatHresult(fault.hr));
      return fault.hr;
    }
    LogLine("run");
    return S_OK;
  }
  STDMETHODIMP_(BOOL) IsRunning() override { return TRUE; }
  STDMETHODIMP LockRunning(BOOL, BOOL) override { return S_OK; }
  STDMETHODIMP SetContainedObject(BOOL) override { return S_OK; }

 private:
  ~SimCommand() { ModuleRelease(); }

  // A "get"/"put" fault: logs it, sets the error object when asked to.
  HRESULT Fail(const char* call, const Fault& fault) {
    std::string line = std::string(call) + " failed " + FormatHresult(fault.hr);
    if (fault.errorInfo) {
      SetSimulatedErrorInfo();
      offersErrorInfo_ = true;
      line += " errorinfo";
    }
    LogLine(line);
    return fault.hr;
  }

  LONG refs_;
  // Whether the last property call failed with error information; only
  // then the object answers ISupportErrorInfo.
  bool offersErrorInfo_;
};

IUnknown* CreateCommand() {
  SimCommand* command = new (std::nothrow) SimCommand();
  return command ? static_cast<ISimQuillonCommand*>(command) : nullptr;
}

SimClassFactory CommandFactory("create", "create", "", CreateCommand);
const ServedClass kCommandClass = {&CLSID_SimQuillonCommand, &CommandFactory};

}  // namespace

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* object) {
  return GetServedClassObject(&kCommandClass, 1, rclsid, riid, object);
}

STDAPI DllCanUnloadNow(void) { return ModuleCanUnload() ? S_OK : S_FALSE; }

// Gives back at unload what the runtime took at load.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  ReleaseRuntimeOnUnload(reason, reserved);
  return TRUE;
}
