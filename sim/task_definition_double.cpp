// Firmware simulator: task definition and its parts (see task_definition_double.h).
//
// Getters of the parts follow the fault "tasks-get HR PART" and log
// "tasks get PART"; creating a trigger or an action follows
// "tasks-create-trigger HR" / "tasks-create-action HR"; asking a trigger for
// ILogonTrigger, or an action for IExecAction, follows "tasks-query HR
// INTERFACE". Only logon triggers and executable actions can be made; other
// types, XML texts, repetition patterns, network settings and replacing a
// part give E_NOTIMPL.
#include "task_definition_double.h"

#include <stdio.h>

#include <new>
#include <string>
#include <vector>

#include "simulator_sdk_gaps.h"
#include "sim_state.h"
#include "task_object.h"
#include "task_values.h"

namespace fwsim {

namespace {

// Answered by the double's definitions only, with their ITaskDefinition.
// {5A1C7E42-93B8-4F06-A7D1-2C84E0B95F13}
const IID IID_SimTaskDefinition = {
    0x5A1C7E42, 0x93B8, 0x4F06, {0xA7, 0xD1, 0x2C, 0x84, 0xE0, 0xB9, 0x5F, 0x13}};

// The fault and log line of a getter that hands out a part.
HRESULT BeginGet(const char* part) {
  // A fault line that names no part hits whichever part is asked for next. With a fault "tasks-get
  // 0x80004005 Settings", only get_Settings fails, and the log line is "tasks get Settings failed
  // 0x80004005".
  Fault fault;
  if (TakeFaultFor("tasks-get", part, &fault)) {
    LogLine(std::string("tasks get ") + part + " failed " + FormatHresult(fault.hr));
    return fault.hr;
  }
  LogLine(std::string("tasks get ") + part);
  return S_OK;
}

// Part is the concrete class and Interface the type the COM getter must return, so the pointer
// converts on assignment. The client receives the owner's own object, not a copy, which is why
// values put through it later turn up in Collect.
template <class Part, class Interface>
HRESULT GivePart(const char* name, Part* part, Interface** result) {
  // This check comes before BeginGet, so a call with a null result pointer neither uses up a fault
  // nor writes a log line.
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  HRESULT hr = BeginGet(name);
  if (FAILED(hr)) return hr;
  // The owner keeps its reference and this one belongs to the caller, who must release it. The
  // part must not be null here; CreateTaskDefinition guarantees that by handing out only
  // definitions that pass Complete.
  part->AddRef();
  *result = part;
  return S_OK;
}

// The fault of QueryInterface for a trigger's or action's own interface.
HRESULT OfferOwnInterface(const char* name) {
  // S_OK means the interface may be granted. Only a refusal is logged, so a successful query
  // leaves no trace in calls.log.
  Fault fault;
  if (!TakeFaultFor("tasks-query", name, &fault)) return S_OK;
  LogLine(std::string("tasks query ") + name + " failed " + FormatHresult(fault.hr));
  return fault.hr;
}

// A 1-based index of a collection, from a VARIANT that holds a number.
bool IndexOf(VARIANT index, size_t count, size_t* position) {
  // VariantChangeType clears its target before writing to it, so the target has to be initialised
  // first. The result is a plain VT_I4 that owns nothing and needs no VariantClear.
  VARIANT number;
  VariantInit(&number);
  if (FAILED(VariantChangeType(&number, &index, 0, VT_I4))) return false;
  // With a count of 3, the numbers 1 to 3 give positions 0 to 2, while 0 and 4 are refused. An
  // empty VARIANT converts to 0 and is refused too. The lower bound is tested before the
  // subtraction, and position is left untouched on failure.
  if (V_I4(&number) < 1 || (size_t)V_I4(&number) > count) return false;
  *position = (size_t)V_I4(&number) - 1;
  return true;
}

// ---- registration info ----

class SimRegistrationInfo final : public TaskObject<IRegistrationInfo> {
 public:
  SimRegistrationInfo() : bag_("info") {}
  void Collect(TaskValues* values) const { bag_.Collect("info", values); }

  SIM_TEXT_PROPERTY(Description)
  SIM_TEXT_PROPERTY(Author)
  SIM_TEXT_PROPERTY(Version)
  SIM_TEXT_PROPERTY(Date)
  SIM_TEXT_PROPERTY(Documentation)
  SIM_TEXT_PROPERTY(URI)
  SIM_TEXT_PROPERTY(Source)
  STDMETHODIMP get_XmlText(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP put_XmlText(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_SecurityDescriptor(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_SecurityDescriptor(VARIANT) override { return E_NOTIMPL; }

 private:
  HRESULT Offer(REFIID riid) override {
    return riid == IID_IRegistrationInfo ? S_OK : E_NOINTERFACE;
  }
  TaskValueBag bag_;
};

// ---- settings ----

class SimIdleSettings final : public TaskObject<IIdleSettings> {
 public:
  SimIdleSettings() : bag_("idle") {}
  void Collect(TaskValues* values) const { bag_.Collect("idle", values); }

  SIM_TEXT_PROPERTY(IdleDuration)
  SIM_TEXT_PROPERTY(WaitTimeout)
  SIM_BOOL_PROPERTY(StopOnIdleEnd, VARIANT_TRUE)
  SIM_BOOL_PROPERTY(RestartOnIdle, VARIANT_FALSE)

 private:
  HRESULT Offer(REFIID riid) override { return riid == IID_IIdleSettings ? S_OK : E_NOINTERFACE; }
  TaskValueBag bag_;
};

// Owns the idle settings for its whole life. A constructor cannot report a failed allocation, so
// Complete tells whether idle_ was made, and Collect, which uses idle_ unchecked, may run only
// when it was.
class SimTaskSettings final : public TaskObject<ITaskSettings> {
 public:
  SimTaskSettings() : bag_("settings"), idle_(new (std::nothrow) SimIdleSettings()) {}
  bool Complete() const { return idle_ != nullptr; }
  void Collect(TaskValues* values) const {
    bag_.Collect("settings", values);
    idle_->Collect(values);
  }

  SIM_BOOL_PROPERTY(AllowDemandStart, VARIANT_TRUE)
  SIM_TEXT_PROPERTY(RestartInterval)
  SIM_NUMBER_PROPERTY(RestartCount, INT, 0)
  SIM_NUMBER_PROPERTY(MultipleInstances, TASK_INSTANCES_POLICY, TASK_INSTANCES_IGNORE_NEW)
  SIM_BOOL_PROPERTY(StopIfGoingOnBatteries, VARIANT_TRUE)
  SIM_BOOL_PROPERTY(DisallowStartIfOnBatteries, VARIANT_TRUE)
  SIM_BOOL_PROPERTY(AllowHardTerminate, VARIANT_TRUE)
  SIM_BOOL_PROPERTY(StartWhenAvailable, VARIANT_FALSE)
  SIM_BOOL_PROPERTY(RunOnlyIfNetworkAvailable, VARIANT_FALSE)
  SIM_TEXT_PROPERTY(ExecutionTimeLimit)
  SIM_BOOL_PROPERTY(Enabled, VARIANT_TRUE)
  SIM_TEXT_PROPERTY(DeleteExpiredTaskAfter)
  SIM_NUMBER_PROPERTY(Priority, INT, 7)
  SIM_NUMBER_PROPERTY(Compatibility, TASK_COMPATIBILITY, TASK_COMPATIBILITY_V2)
  SIM_BOOL_PROPERTY(Hidden, VARIANT_FALSE)
  SIM_BOOL_PROPERTY(RunOnlyIfIdle, VARIANT_FALSE)
  SIM_BOOL_PROPERTY(WakeToRun, VARIANT_FALSE)
  STDMETHODIMP get_XmlText(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP put_XmlText(BSTR) override { return E_NOTIMPL; }
  // Follows the same fault and log path as the definition's parts, with "IdleSettings" as the
  // fault's subject.
  STDMETHODIMP get_IdleSettings(IIdleSettings** settings) override {
    return GivePart("IdleSettings", idle_, settings);
  }
  STDMETHODIMP put_IdleSettings(IIdleSettings*) override { return E_NOTIMPL; }
  STDMETHODIMP get_NetworkSettings(INetworkSettings**) override { return E_NOTIMPL; }
  STDMETHODIMP put_NetworkSettings(INetworkSettings*) override { return E_NOTIMPL; }

 private:
  ~SimTaskSettings() {
    // The pointer is null when its allocation failed, and CreateTaskDefinition releases such
    // half-made objects, so the test is needed. A client that still holds the idle settings keeps
    // them alive after this release.
    if (idle_ != nullptr) idle_->Release();
  }
  HRESULT Offer(REFIID riid) override { return riid == IID_ITaskSettings ? S_OK : E_NOINTERFACE; }
  TaskValueBag bag_;
  SimIdleSettings* idle_;
};

// ---- triggers ----

class SimLogonTrigger final : public TaskObject<ISimLogonTrigger> {
 public:
  // The type is recorded at once, so even a trigger on which the client sets nothing appears in
  // the collected values, as "trigger1.Type" with the value 9.
  SimLogonTrigger() : bag_("trigger") {
    bag_.Record("Type", std::to_string((int)TASK_TRIGGER_LOGON));
  }
  // The prefix comes from the collection, because a trigger's number depends on its current
  // position and not on when it was created.
  void Collect(const std::string& prefix, TaskValues* values) const {
    bag_.Collect(prefix, values);
  }

  STDMETHODIMP get_Type(TASK_TRIGGER_TYPE2* type) override {
    if (type == nullptr) return E_POINTER;
    *type = TASK_TRIGGER_LOGON;
    return S_OK;
  }
  SIM_TEXT_PROPERTY(Id)
  STDMETHODIMP get_Repetition(IRepetitionPattern**) override { return E_NOTIMPL; }
  STDMETHODIMP put_Repetition(IRepetitionPattern*) override { return E_NOTIMPL; }
  SIM_TEXT_PROPERTY(ExecutionTimeLimit)
  SIM_TEXT_PROPERTY(StartBoundary)
  SIM_TEXT_PROPERTY(EndBoundary)
  SIM_BOOL_PROPERTY(Enabled, VARIANT_TRUE)
  SIM_TEXT_PROPERTY(Delay)
  SIM_TEXT_PROPERTY(UserId)

 private:
  HRESULT Offer(REFIID riid) override {
    // Create hands out an ITrigger pointer, and that interface is granted without looking at
    // faults. A client has to query for the logon interface to reach Delay and UserId, and that
    // query is where a "tasks-query" fault takes effect. IID_SimLogonTrigger has the value of the
    // platform's ILogonTrigger, so a client asking for the real one is answered here.
    if (riid == IID_ITrigger) return S_OK;
    if (riid == IID_SimLogonTrigger) return OfferOwnInterface("ILogonTrigger");
    return E_NOINTERFACE;
  }
  TaskValueBag bag_;
};

// Each pointer in triggers_ stands for one reference held by the collection. Remove, Clear and the
// destructor give those references back; whatever else takes a pointer out of the vector must do
// the same.
class SimTriggerCollection final : public TaskObject<ITriggerCollection> {
 public:
  void Collect(TaskValues* values) const {
    // Numbers are given at the time of collecting, so they have no gaps: after the second of three
    // triggers is removed, the former third is written as "trigger2".
    for (size_t i = 0; i < triggers_.size(); ++i) {
      triggers_[i]->Collect("trigger" + std::to_string(i + 1), values);
    }
  }

  STDMETHODIMP get_Count(LONG* count) override {
    if (count == nullptr) return E_POINTER;
    *count = (LONG)triggers_.size();
    return S_OK;
  }
  STDMETHODIMP get_Item(LONG index, ITrigger** trigger) override {
    if (trigger == nullptr) return E_POINTER;
    *trigger = nullptr;
    // The index counts from 1, as in the Task Scheduler's own collections. With two triggers, 1
    // and 2 give elements 0 and 1, while 0 and 3 fail and leave the result null.
    if (index < 1 || (size_t)index > triggers_.size()) return E_INVALIDARG;
    triggers_[index - 1]->AddRef();
    *trigger = triggers_[index - 1];
    return S_OK;
  }
  STDMETHODIMP get__NewEnum(IUnknown**) override { return E_NOTIMPL; }
  STDMETHODIMP Create(TASK_TRIGGER_TYPE2 type, ITrigger** trigger) override {
    if (trigger == nullptr) return E_POINTER;
    *trigger = nullptr;
    Fault fault;
    // The fault is taken before the type is looked at, so a call with an unsupported type uses it
    // up as well.
    if (TakeFault("tasks-create-trigger", &fault)) {
      LogLine("tasks create-trigger failed " + FormatHresult(fault.hr));
      return fault.hr;
    }
    if (type != TASK_TRIGGER_LOGON) {
      LogFormat("tasks create-trigger type=%d unsupported", (int)type);
      return E_NOTIMPL;
    }
    SimLogonTrigger* created = new (std::nothrow) SimLogonTrigger();
    if (created == nullptr) return E_OUTOFMEMORY;
    // The new object starts with one reference, which the vector takes over; the AddRef after it
    // is for the caller. When the client releases its pointer, the count falls from 2 to 1 and the
    // trigger stays in the definition.
    triggers_.push_back(created);
    created->AddRef();
    *trigger = created;
    LogFormat("tasks create-trigger type=%d", (int)type);
    return S_OK;
  }
  STDMETHODIMP Remove(VARIANT index) override {
    size_t position = 0;
    if (!IndexOf(index, triggers_.size(), &position)) return E_INVALIDARG;
    // Only the collection's reference goes, so a client still holding this trigger can go on using
    // it, but its values are no longer collected. Later triggers move down by one index.
    triggers_[position]->Release();
    triggers_.erase(triggers_.begin() + position);
    return S_OK;
  }
  STDMETHODIMP Clear() override {
    for (SimLogonTrigger* trigger : triggers_) trigger->Release();
    triggers_.clear();
    return S_OK;
  }

 private:
  // The class is final, so this virtual call from the destructor reaches the Clear above.
  ~SimTriggerCollection() { Clear(); }
  HRESULT Offer(REFIID riid) override {
    return riid == IID_ITriggerCollection ? S_OK : E_NOINTERFACE;
  }
  std::vector<SimLogonTrigger*> triggers_;
};

// ---- actions ----

class SimExecAction final : public TaskObject<IExecAction> {
 public:
  // The recorded type does more than describe the action: registering looks for "action1.Type" to
  // learn whether the definition has an action at all. Without this entry every definition would
  // be refused as incomplete.
  SimExecAction() : bag_("action") { bag_.Record("Type", std::to_string((int)TASK_ACTION_EXEC)); }
  void Collect(const std::string& prefix, TaskValues* values) const {
    bag_.Collect(prefix, values);
  }

  SIM_TEXT_PROPERTY(Id)
  STDMETHODIMP get_Type(TASK_ACTION_TYPE* type) override {
    if (type == nullptr) return E_POINTER;
    *type = TASK_ACTION_EXEC;
    return S_OK;
  }
  SIM_TEXT_PROPERTY(Path)
  SIM_TEXT_PROPERTY(Arguments)
  SIM_TEXT_PROPERTY(WorkingDirectory)

 private:
  HRESULT Offer(REFIID riid) override {
    // As with triggers, the base interface that Create returns is granted freely, and the fault
    // applies to the query for IExecAction, which a client needs for Path, Arguments and
    // WorkingDirectory.
    if (riid == IID_IAction) return S_OK;
    if (riid == IID_IExecAction) return OfferOwnInterface("IExecAction");
    return E_NOINTERFACE;
  }
  TaskValueBag bag_;
};

// Holds one reference per action, under the same rules as the trigger collection. Its own bag
// keeps Context, which belongs to the collection and not to a single action.
class SimActionCollection final : public TaskObject<IActionCollection> {
 public:
  SimActionCollection() : bag_("actions") {}
  void Collect(TaskValues* values) const {
    // The first action must come out as "action1", since registering checks for that key.
    // Numbering by position ensures it even after earlier actions were removed.
    for (size_t i = 0; i < actions_.size(); ++i) {
      actions_[i]->Collect("action" + std::to_string(i + 1), values);
    }
    bag_.Collect("actions", values);
  }
  size_t Count() const { return actions_.size(); }

  STDMETHODIMP get_Count(LONG* count) override {
    if (count == nullptr) return E_POINTER;
    *count = (LONG)actions_.size();
    return S_OK;
  }
  STDMETHODIMP get_Item(LONG index, IAction** action) override {
    if (action == nullptr) return E_POINTER;
    *action = nullptr;
    if (index < 1 || (size_t)index > actions_.size()) return E_INVALIDARG;
    actions_[index - 1]->AddRef();
    *action = actions_[index - 1];
    return S_OK;
  }
  STDMETHODIMP get__NewEnum(IUnknown**) override { return E_NOTIMPL; }
  STDMETHODIMP get_XmlText(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP put_XmlText(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP Create(TASK_ACTION_TYPE type, IAction** action) override {
    if (action == nullptr) return E_POINTER;
    *action = nullptr;
    Fault fault;
    if (TakeFault("tasks-create-action", &fault)) {
      LogLine("tasks create-action failed " + FormatHresult(fault.hr));
      return fault.hr;
    }
    if (type != TASK_ACTION_EXEC) {
      LogFormat("tasks create-action type=%d unsupported", (int)type);
      return E_NOTIMPL;
    }
    SimExecAction* created = new (std::nothrow) SimExecAction();
    if (created == nullptr) return E_OUTOFMEMORY;
    // The vector keeps the initial reference and the caller gets a second one, as for triggers.
    actions_.push_back(created);
    created->AddRef();
    *action = created;
    LogFormat("tasks create-action type=%d", (int)type);
    return S_OK;
  }
  STDMETHODIMP Remove(VARIANT index) override {
    size_t position = 0;
    if (!IndexOf(index, actions_.size(), &position)) return E_INVALIDARG;
    // The release comes before the erase because the erase drops the only pointer the collection
    // has to the action.
    actions_[position]->Release();
    actions_.erase(actions_.begin() + position);
    return S_OK;
  }
  STDMETHODIMP Clear() override {
    for (SimExecAction* action : actions_) action->Release();
    actions_.clear();
    return S_OK;
  }
  SIM_TEXT_PROPERTY(Context)

 private:
  ~SimActionCollection() { Clear(); }
  HRESULT Offer(REFIID riid) override {
    return riid == IID_IActionCollection ? S_OK : E_NOINTERFACE;
  }
  TaskValueBag bag_;
  std::vector<SimExecAction*> actions_;
};

// ---- principal ----

class SimPrincipal final : public TaskObject<IPrincipal> {
 public:
  SimPrincipal() : bag_("principal") {}
  void Collect(TaskValues* values) const { bag_.Collect("principal", values); }

  SIM_TEXT_PROPERTY(Id)
  SIM_TEXT_PROPERTY(DisplayName)
  SIM_TEXT_PROPERTY(UserId)
  SIM_NUMBER_PROPERTY(LogonType, TASK_LOGON_TYPE, TASK_LOGON_NONE)
  SIM_TEXT_PROPERTY(GroupId)
  SIM_NUMBER_PROPERTY(RunLevel, TASK_RUNLEVEL_TYPE, TASK_RUNLEVEL_LUA)

 private:
  HRESULT Offer(REFIID riid) override { return riid == IID_IPrincipal ? S_OK : E_NOINTERFACE; }
  TaskValueBag bag_;
};

// ---- the definition ----

class SimTaskDefinition final : public TaskObject<ITaskDefinition> {
 public:
  // Each allocation may give null without stopping the others, so an object can exist with some
  // parts missing. Complete must be asked before any other use.
  SimTaskDefinition()
      : bag_("definition"),
        info_(new (std::nothrow) SimRegistrationInfo()),
        settings_(new (std::nothrow) SimTaskSettings()),
        triggers_(new (std::nothrow) SimTriggerCollection()),
        actions_(new (std::nothrow) SimActionCollection()),
        principal_(new (std::nothrow) SimPrincipal()) {}

  // The null test on settings_ has to stand before the call through it; the nested Complete covers
  // the idle settings, which are allocated separately.
  bool Complete() const {
    return info_ != nullptr && settings_ != nullptr && settings_->Complete() &&
           triggers_ != nullptr && actions_ != nullptr && principal_ != nullptr;
  }
  // Goes straight to the stored parts instead of through the getters, so registering uses up no
  // "tasks-get" fault and adds no "tasks get" lines. The pointers are not checked, so the
  // definition must be complete. The order here is the order in which the values are appended.
  void Collect(TaskValues* values) const {
    info_->Collect(values);
    settings_->Collect(values);
    triggers_->Collect(values);
    actions_->Collect(values);
    principal_->Collect(values);
    bag_.Collect("definition", values);
  }

  STDMETHODIMP get_RegistrationInfo(IRegistrationInfo** info) override {
    return GivePart("RegistrationInfo", info_, info);
  }
  STDMETHODIMP put_RegistrationInfo(IRegistrationInfo*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Triggers(ITriggerCollection** triggers) override {
    return GivePart("Triggers", triggers_, triggers);
  }
  STDMETHODIMP put_Triggers(ITriggerCollection*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Settings(ITaskSettings** settings) override {
    return GivePart("Settings", settings_, settings);
  }
  STDMETHODIMP put_Settings(ITaskSettings*) override { return E_NOTIMPL; }
  SIM_TEXT_PROPERTY(Data)
  STDMETHODIMP get_Principal(IPrincipal** principal) override {
    return GivePart("Principal", principal_, principal);
  }
  STDMETHODIMP put_Principal(IPrincipal*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Actions(IActionCollection** actions) override {
    return GivePart("Actions", actions_, actions);
  }
  STDMETHODIMP put_Actions(IActionCollection*) override { return E_NOTIMPL; }
  STDMETHODIMP get_XmlText(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP put_XmlText(BSTR) override { return E_NOTIMPL; }

 private:
  ~SimTaskDefinition() {
    // Parts can be null here when CreateTaskDefinition gives up on an incomplete definition. Each
    // release drops only the definition's reference, so parts that a client still holds live on.
    if (info_ != nullptr) info_->Release();
    if (settings_ != nullptr) settings_->Release();
    if (triggers_ != nullptr) triggers_->Release();
    if (actions_ != nullptr) actions_->Release();
    if (principal_ != nullptr) principal_->Release();
  }
  HRESULT Offer(REFIID riid) override {
    // The private identifier gives access to the same object; it serves CollectTaskDefinition as
    // proof of the concrete class.
    return (riid == IID_ITaskDefinition || riid == IID_SimTaskDefinition) ? S_OK : E_NOINTERFACE;
  }

  TaskValueBag bag_;
  SimRegistrationInfo* info_;
  SimTaskSettings* settings_;
  SimTriggerCollection* triggers_;
  SimActionCollection* actions_;
  SimPrincipal* principal_;
};

}  // namespace

ITaskDefinition* CreateTaskDefinition() {
  SimTaskDefinition* definition = new (std::nothrow) SimTaskDefinition();
  // Releasing the half-made definition runs its destructor, which frees the parts that did get
  // allocated. The caller sees just null, whether the definition or one of its parts failed.
  if (definition != nullptr && !definition->Complete()) {
    definition->Release();
    definition = nullptr;
  }
  return definition;
}

bool CollectTaskDefinition(ITaskDefinition* definition, TaskValues* values) {
  if (definition == nullptr) return false;
  ITaskDefinition* ours = nullptr;
  // An ITaskDefinition from elsewhere does not know the private identifier and fails here. The
  // cast below relies on this: without the query it would treat a foreign object as a
  // SimTaskDefinition.
  if (FAILED(definition->QueryInterface(IID_SimTaskDefinition, (void**)&ours))) return false;
  // Only SimTaskDefinition answers this interface, with itself.
  static_cast<SimTaskDefinition*>(ours)->Collect(values);
  // Balances the reference that QueryInterface added; the caller's own reference is untouched.
  ours->Release();
  return true;
}

}  // namespace fwsim
