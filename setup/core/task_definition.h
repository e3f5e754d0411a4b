// The logon task that starts the tray application, as data: where it lives in
// the Task Scheduler and every value of its definition. The Windows side only
// hands these values to the Task Scheduler.
#pragma once

#include <cstddef>

#include "bounded_path.h"
#include "product_names.h"

// The task lives in kProductName inside a maker folder (kMakerFolder, or
// kFormerMakerFolder for older versions), relative to the root folder "\".
extern const wchar_t kTaskName[];  // "Norvane Ambrisk Start at Logon"

// The maker folder to work on: the current one for a nonzero flag, the former
// one for 0.
const wchar_t* TaskMakerFolder(int currentFolder);

// Task Scheduler 2.0 constants the definition uses, with their platform values.
constexpr int kTaskInstancesParallel = 0;  // TASK_INSTANCES_PARALLEL
constexpr int kTaskTriggerLogon = 9;       // TASK_TRIGGER_LOGON
constexpr int kTaskActionExec = 0;         // TASK_ACTION_EXEC
constexpr int kTaskCreateOrUpdate = 6;     // TASK_CREATE_OR_UPDATE
constexpr int kTaskLogonGroup = 4;         // TASK_LOGON_GROUP

struct TaskDefinition {
  // Registration info.
  const wchar_t* author;
  const wchar_t* date;
  const wchar_t* description;
  // Settings and their idle settings.
  int multipleInstances;
  bool disallowStartIfOnBatteries;
  bool stopIfGoingOnBatteries;
  const wchar_t* executionTimeLimit;
  bool stopOnIdleEnd;
  // The one trigger; a null user id means a logon of any user.
  int triggerType;
  const wchar_t* triggerUserId;
  const wchar_t* triggerDelay;
  // The one action.
  int actionType;
  wchar_t actionPath[kPathCapacity];
  const wchar_t* actionArguments;
  // Principal.
  const wchar_t* principalId;
  // Registration in the product folder; no password.
  int registrationFlags;
  const wchar_t* registrationUser;  // a group's security identifier
  int logonType;
  const wchar_t* securityDescriptor;  // empty: the default security
};

// Fills definition for a tray application installed under programFiles.
// Gives false when programFiles is missing or the program's path would not fit
// its buffer; the definition must then not be registered.
bool BuildTaskDefinition(const wchar_t* programFiles, TaskDefinition* definition);
