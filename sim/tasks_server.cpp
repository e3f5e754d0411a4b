// Firmware simulator: in-process server of the Task Scheduler 2.0 service
// (CLSID_TaskScheduler), registered in a test prefix in place of the
// system's. It keeps folders and registered tasks in the state folder's
// tasks tree (tasks_store.h) and logs every call to calls.log.
#include <windows.h>
#include <ole2.h>
#include <taskschd.h>

#include <new>
#include <string>

#include "class_factory.h"
#include "runtime_release.h"
#include "sim_state.h"
#include "task_definition_double.h"
#include "task_folder.h"
#include "task_object.h"
#include "task_values.h"

using namespace fwsim;

namespace {

// Task Scheduler 1.3, as on the platform version the programs target.
const DWORD kHighestVersion = (1 << 16) | 3;

std::wstring ComputerName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = L"";
  // The size passed in counts the terminating null, hence the extra element.
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  GetComputerNameW(name, &size);
  return name;
}

// An empty variant, an empty string or this computer's name: the local
// machine.
bool IsLocalServer(const VARIANT& server) {
  if (V_VT(&server) == VT_EMPTY || V_VT(&server) == VT_NULL) return true;
  if (V_VT(&server) != VT_BSTR) return false;
  BSTR name = V_BSTR(&server);
  // A null BSTR counts as an empty string and has to be caught before the dereference. The name
  // comparison ignores case.
  return name == nullptr || *name == L'\0' || _wcsicmp(name, ComputerName().c_str()) == 0;
}

// The caller owns the string and frees it with SysFreeString.
HRESULT GiveText(const std::wstring& text, BSTR* result) {
  if (result == nullptr) return E_POINTER;
  *result = SysAllocString(text.c_str());
  return *result != nullptr ? S_OK : E_OUTOFMEMORY;
}

// The service's one piece of state is connected_. Connect sets it and nothing clears it, so a
// later Connect that fails leaves an earlier connection usable. Until it is set, GetFolder,
// NewTask and the getters for server, user, domain and version answer ERROR_ONLY_IF_CONNECTED,
// while get_Connected can be asked at any time.
class SimTaskService final : public TaskObject<ITaskService> {
 public:
  SimTaskService() : connected_(false) {}

  STDMETHODIMP Connect(VARIANT server, VARIANT user, VARIANT domain, VARIANT password) override {
    Fault fault;
    // The fault is taken before the arguments are described, so a forced failure logs its HRESULT
    // without them.
    if (TakeFault("tasks-connect", &fault)) {
      LogLine("tasks connect failed " + FormatHresult(fault.hr));
      return fault.hr;
    }
    // Logged ahead of the server check, so a refused remote server leaves this line and then the
    // refusal. Only the password is described as secret, which logs its length instead of its
    // text.
    LogLine("tasks connect server=" + DescribeArgument(server, false) + " user=" +
            DescribeArgument(user, false) + " domain=" + DescribeArgument(domain, false) +
            " password=" + DescribeArgument(password, true));
    if (!IsLocalServer(server)) {
      LogLine("tasks connect remote server unsupported");
      return HRESULT_FROM_WIN32(ERROR_BAD_NETPATH);
    }
    connected_ = true;
    return S_OK;
  }

  STDMETHODIMP GetFolder(BSTR path, ITaskFolder** folder) override {
    if (folder == nullptr) return E_POINTER;
    *folder = nullptr;
    if (!connected_) return NotConnected("get-folder");
    // With the root as base, "Vendor" and "\Vendor" open the same folder.
    return OpenTaskFolder(L"\\", path, folder);
  }

  STDMETHODIMP NewTask(DWORD flags, ITaskDefinition** definition) override {
    if (definition == nullptr) return E_POINTER;
    *definition = nullptr;
    if (!connected_) return NotConnected("new-task");
    Fault fault;
    // Checks run in the order connection, fault, flags: a configured fault is not used up by an
    // unconnected call, and its HRESULT wins over E_INVALIDARG.
    if (TakeFault("tasks-new-task", &fault)) {
      LogLine("tasks new-task failed " + FormatHresult(fault.hr));
      return fault.hr;
    }
    if (flags != 0) {
      LogLine("tasks new-task failed " + FormatHresult(E_INVALIDARG));
      return E_INVALIDARG;
    }
    *definition = CreateTaskDefinition();
    if (*definition == nullptr) return E_OUTOFMEMORY;
    LogFormat("tasks new-task flags=%lu", (unsigned long)flags);
    return S_OK;
  }

  STDMETHODIMP GetRunningTasks(LONG, IRunningTaskCollection**) override { return E_NOTIMPL; }

  STDMETHODIMP get_Connected(VARIANT_BOOL* connected) override {
    if (connected == nullptr) return E_POINTER;
    *connected = connected_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP get_TargetServer(BSTR* server) override {
    // The connection is tested before the pointer; GiveText then answers a null pointer with
    // E_POINTER.
    if (!connected_) return HRESULT_FROM_WIN32(ERROR_ONLY_IF_CONNECTED);
    return GiveText(ComputerName(), server);
  }
  STDMETHODIMP get_ConnectedUser(BSTR* user) override {
    if (!connected_) return HRESULT_FROM_WIN32(ERROR_ONLY_IF_CONNECTED);
    wchar_t name[256] = L"";
    DWORD size = 256;
    GetUserNameW(name, &size);
    return GiveText(name, user);
  }
  STDMETHODIMP get_ConnectedDomain(BSTR* domain) override {
    if (!connected_) return HRESULT_FROM_WIN32(ERROR_ONLY_IF_CONNECTED);
    return GiveText(ComputerName(), domain);
  }
  STDMETHODIMP get_HighestVersion(DWORD* version) override {
    if (version == nullptr) return E_POINTER;
    if (!connected_) return HRESULT_FROM_WIN32(ERROR_ONLY_IF_CONNECTED);
    *version = kHighestVersion;
    return S_OK;
  }

 private:
  // QueryInterface has already accepted IUnknown and IDispatch before it asks here.
  HRESULT Offer(REFIID riid) override { return riid == IID_ITaskService ? S_OK : E_NOINTERFACE; }

  // Folders and definitions need a connection first.
  static HRESULT NotConnected(const char* call) {
    HRESULT hr = HRESULT_FROM_WIN32(ERROR_ONLY_IF_CONNECTED);
    LogLine(std::string("tasks ") + call + " failed " + FormatHresult(hr));
    return hr;
  }

  bool connected_;
};

// The object starts with one reference, set by TaskObject's constructor, and that reference passes
// to the caller. Null means the allocation failed.
IUnknown* CreateService() {
  SimTaskService* service = new (std::nothrow) SimTaskService();
  return service ? static_cast<ITaskService*>(service) : nullptr;
}

SimClassFactory ServiceFactory("tasks create", "tasks-create", "", CreateService);
const ServedClass kServiceClass = {&CLSID_TaskScheduler, &ServiceFactory};

}  // namespace

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* object) {
  // The 1 is the number of entries behind kServiceClass; serving another class takes an array and
  // a matching count.
  return GetServedClassObject(&kServiceClass, 1, rclsid, riid, object);
}

// S_FALSE tells COM to keep the DLL loaded. TaskObject's constructor and destructor take and give
// back the module reference.
STDAPI DllCanUnloadNow(void) { return ModuleCanUnload() ? S_OK : S_FALSE; }

// Gives back at unload what the runtime took at load.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  // Windows passes a null reserved on FreeLibrary and a non-null one when the process is ending,
  // so it is handed on together with the reason.
  ReleaseRuntimeOnUnload(reason, reserved);
  return TRUE;
}
