// Firmware simulator: IWbemServices over the simulated namespaces.
//
// The services object also answers IClientSecurity, as a real WMI proxy does,
// so that CoSetProxyBlanket succeeds on it (or fails with the fault
// "wmi-blanket"). Query language and faults are handled here, once for all
// namespaces; what a query, class or method gives is the namespace's affair.
// A fault of GetObject, CreateInstanceEnum or ExecMethod is logged as
// "wmi get-object|instances|method NAME failed HR".
#include "wmi_services.h"

#include <new>

#include "sim_state.h"

namespace fwsim {

namespace {

// Resolves a namespace name to one of the handler tables listed here and wraps that table in a COM
// object whose main calls run its handlers. FindNamespace comes first, and its non-null result
// goes to CreateServices, which hands back the object with one reference. The object holds just
// its reference count and the table pointer, so a call leaves nothing behind in it for the next
// one. On the way to a handler a call clears its result pointer, may be ended by an injected
// fault, and has null strings replaced by empty ones.
const SimNamespace* const kNamespaces[] = {
    &kCimv2Namespace,
    &kFirmwareNamespace,
};

// Both interfaces share one reference count and one lifetime, so a reference taken through either
// keeps the whole object alive.
class SimServices final : public IWbemServices, public IClientSecurity {
 public:
  // The count starts at 1 for the creator, who must not add a reference of its own. ModuleAddRef
  // is paired with ModuleRelease in the destructor, so the module stays counted as in use while
  // the object lives.
  explicit SimServices(const SimNamespace* ns) : refs_(1), ns_(ns) { ModuleAddRef(); }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    // IUnknown is reachable through both bases, so one has to be chosen. COM compares IUnknown
    // pointers to tell whether two interfaces belong to the same object; answering through the
    // IWbemServices base from either side keeps that pointer the same.
    if (riid == IID_IUnknown || riid == IID_IWbemServices) {
      *object = static_cast<IWbemServices*>(this);
    } else if (riid == IID_IClientSecurity) {
      *object = static_cast<IClientSecurity*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
  STDMETHODIMP_(ULONG) Release() override {
    // The new count is kept in a local because refs_ no longer exists once the object has deleted
    // itself.
    LONG refs = InterlockedDecrement(&refs_);
    if (refs == 0) delete this;
    return refs;
  }

  // IClientSecurity
  STDMETHODIMP QueryBlanket(IUnknown*, DWORD*, DWORD*, OLECHAR**, DWORD*, DWORD*, void**,
                            DWORD*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP SetBlanket(IUnknown*, DWORD authnService, DWORD authzService, OLECHAR*,
                          DWORD authnLevel, DWORD impLevel, void*, DWORD capabilities) override {
    Fault fault;
    if (TakeFault("wmi-blanket", &fault)) {
      LogLine("wmi blanket failed " + FormatHresult(fault.hr));
      return fault.hr;
    }
    // The settings are logged, not stored, and have no effect on later calls. For example,
    // authentication service 10, authorization 0, level 3, impersonation 3 and no capabilities
    // give "wmi blanket authn=10 authz=0 level=3 imp=3 caps=0x0".
    LogFormat("wmi blanket authn=%lu authz=%lu level=%lu imp=%lu caps=0x%lX", authnService,
              authzService, authnLevel, impLevel, capabilities);
    return S_OK;
  }
  STDMETHODIMP CopyProxy(IUnknown*, IUnknown**) override { return E_NOTIMPL; }

  // IWbemServices: the calls that namespaces can handle.
  STDMETHODIMP GetObject(const BSTR path, LONG, IWbemContext*, IWbemClassObject** object,
                         IWbemCallResult** callResult) override {
    // The call has finished when it returns, so there is no call result object to hand out; the
    // optional pointer is cleared even when the next check refuses the call.
    if (callResult != nullptr) *callResult = nullptr;
    if (object == nullptr) return WBEM_E_INVALID_PARAMETER;
    *object = nullptr;
    // The handler is checked before the fault, so a namespace without one does not use up a fault
    // meant for this call.
    if (ns_->getObject == nullptr) return NotSupported("get-object", path);
    HRESULT hr;
    if (Faulted("wmi-get-object", "get-object", path, &hr)) return hr;
    return ns_->getObject(path ? path : L"", object);
  }

  STDMETHODIMP CreateInstanceEnum(const BSTR className, LONG, IWbemContext*,
                                  IEnumWbemClassObject** result) override {
    if (result == nullptr) return WBEM_E_INVALID_PARAMETER;
    *result = nullptr;
    if (ns_->createInstanceEnum == nullptr) return NotSupported("instances", className);
    HRESULT hr;
    if (Faulted("wmi-instances", "instances", className, &hr)) return hr;
    return ns_->createInstanceEnum(className ? className : L"", result);
  }

  STDMETHODIMP ExecQuery(const BSTR language, const BSTR query, LONG, IWbemContext*,
                         IEnumWbemClassObject** result) override {
    if (result == nullptr) return WBEM_E_INVALID_PARAMETER;
    *result = nullptr;
    Fault fault;
    // Unlike in the other three calls, the fault is tied to no name and is taken first, so even a
    // query in a wrong language or to a namespace without a handler uses it up.
    if (TakeFault("wmi-query", &fault)) {
      LogLine("wmi query failed " + FormatHresult(fault.hr));
      return fault.hr;
    }
    // Letter case does not matter: "wql" passes as well as "WQL", while a null language is
    // refused.
    if (language == nullptr || _wcsicmp(language, L"WQL") != 0) {
      LogLine("wmi query unsupported language " + ToUtf8(language));
      return WBEM_E_INVALID_QUERY_TYPE;
    }
    if (ns_->execQuery == nullptr) return NotSupported("query", query);
    return ns_->execQuery(query ? query : L"", result);
  }

  STDMETHODIMP ExecMethod(const BSTR path, const BSTR method, LONG, IWbemContext*,
                          IWbemClassObject* in, IWbemClassObject** out,
                          IWbemCallResult** callResult) override {
    if (callResult != nullptr) *callResult = nullptr;
    // The output object is optional here, so a handler can receive a null out, and in is passed on
    // unchecked.
    if (out != nullptr) *out = nullptr;
    if (ns_->execMethod == nullptr) return NotSupported("method", method);
    HRESULT hr;
    // The fault is matched against the method name alone; the object path plays no part.
    if (Faulted("wmi-method", "method", method, &hr)) return hr;
    return ns_->execMethod(path ? path : L"", method ? method : L"", in, out);
  }

  // IWbemServices: the rest is not simulated.
  STDMETHODIMP OpenNamespace(const BSTR, LONG, IWbemContext*, IWbemServices**,
                             IWbemCallResult**) override {
    // This call and the others down to ExecMethodAsync write no log line and take no fault.
    return WBEM_E_NOT_SUPPORTED;
  }
  STDMETHODIMP CancelAsyncCall(IWbemObjectSink*) override { return WBEM_E_NOT_SUPPORTED; }
  STDMETHODIMP QueryObjectSink(LONG, IWbemObjectSink**) override { return WBEM_E_NOT_SUPPORTED; }
  STDMETHODIMP GetObjectAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  STDMETHODIMP PutClass(IWbemClassObject*, LONG, IWbemContext*, IWbemCallResult**) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  STDMETHODIMP PutClassAsync(IWbemClassObject*, LONG, IWbemContext*, IWbemObjectSink*) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  STDMETHODIMP DeleteClass(const BSTR, LONG, IWbemContext*, IWbemCallResult**) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  STDMETHODIMP DeleteClassAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  STDMETHODIMP CreateClassEnum(const BSTR, LONG, IWbemContext*, IEnumWbemClassObject**) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  STDMETHODIMP CreateClassEnumAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  STDMETHODIMP PutInstance(IWbemClassObject*, LONG, IWbemContext*, IWbemCallResult**) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  STDMETHODIMP PutInstanceAsync(IWbemClassObject*, LONG, IWbemContext*, IWbemObjectSink*) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  STDMETHODIMP DeleteInstance(const BSTR, LONG, IWbemContext*, IWbemCallResult**) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  STDMETHODIMP DeleteInstanceAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  STDMETHODIMP CreateInstanceEnumAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  STDMETHODIMP ExecQueryAsync(const BSTR, const BSTR, LONG, IWbemContext*,
                              IWbemObjectSink*) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  STDMETHODIMP ExecNotificationQuery(const BSTR, const BSTR, LONG, IWbemContext*,
                                     IEnumWbemClassObject**) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  STDMETHODIMP ExecNotificationQueryAsync(const BSTR, const BSTR, LONG, IWbemContext*,
                                          IWbemObjectSink*) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  STDMETHODIMP ExecMethodAsync(const BSTR, const BSTR, LONG, IWbemContext*, IWbemClassObject*,
                               IWbemObjectSink*) override {
    return WBEM_E_NOT_SUPPORTED;
  }

 private:
  // Private, so the object can be destroyed only through Release and cannot be created on the
  // stack.
  ~SimServices() { ModuleRelease(); }

  // Uses up a fault of the verb for this name, if there is one, and logs it.
  bool Faulted(const char* verb, const char* call, const wchar_t* name, HRESULT* hr) {
    Fault fault;
    // The verb selects the fault, while call is the word used in the log. Without a matching
    // fault, hr stays unwritten, so callers may read it only after true.
    if (!TakeFaultFor(verb, ToUtf8(name ? name : L""), &fault)) return false;
    LogLine(std::string("wmi ") + call + " " + ToUtf8(name) + " failed " + FormatHresult(fault.hr));
    *hr = fault.hr;
    return true;
  }

  HRESULT NotSupported(const char* call, const wchar_t* what) {
    LogLine(std::string("wmi ") + call + " unsupported " + ToUtf8(what));
    return WBEM_E_NOT_SUPPORTED;
  }

  LONG refs_;
  // Borrowed and never freed here; it must be non-null and outlive the object, which the constant
  // tables do.
  const SimNamespace* ns_;
};

}  // namespace

const SimNamespace* FindNamespace(const wchar_t* name) {
  if (name == nullptr) return nullptr;
  // Each escaped literal is four characters long, so adding 4 skips exactly the prefix:
  // "\\.\root\cimv2" becomes "root\cimv2", which then matches "ROOT\CIMV2". The remainder must
  // equal a table name in full.
  if (wcsncmp(name, L"\\\\.\\", 4) == 0 || wcsncmp(name, L"//./", 4) == 0) name += 4;
  for (const SimNamespace* ns : kNamespaces) {
    if (_wcsicmp(ns->name, name) == 0) return ns;
  }
  return nullptr;
}

// A failed allocation gives null instead of an exception, and ConnectServer turns that into
// WBEM_E_OUT_OF_MEMORY. The namespace is not checked here, so callers must rule out null first.
IWbemServices* CreateServices(const SimNamespace* ns) { return new (std::nothrow) SimServices(ns); }

}  // namespace fwsim
