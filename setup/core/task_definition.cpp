/*
 * Supplies the logon task's name, folder choice and definition values as plain data, without
 * calling the Task Scheduler. Only the program path is computed and can fail; the other values are
 * constants.
 */
#include "task_definition.h"

// Adding and removing both find the task by this name, so changing it would strand tasks
// registered under the old one.
const wchar_t kTaskName[] = L"Norvane Ambrisk Start at Logon";

const wchar_t* TaskMakerFolder(int currentFolder) {
  return currentFolder != 0 ? kMakerFolder : kFormerMakerFolder;
}

bool BuildTaskDefinition(const wchar_t* programFiles, TaskDefinition* definition) {
  definition->author = L"Norvane Inc.";
  definition->date = L"2013-05-01T02:10:00";
  definition->description = L"Start Norvane Ambrisk at Logon";

  definition->multipleInstances = kTaskInstancesParallel;
  definition->disallowStartIfOnBatteries = false;
  definition->stopIfGoingOnBatteries = false;
  // A zero duration means no time limit, so the tray program may run for the whole session.
  definition->executionTimeLimit = L"PT0S";
  definition->stopOnIdleEnd = false;

  definition->triggerType = kTaskTriggerLogon;
  definition->triggerUserId = nullptr;
  definition->triggerDelay = L"PT30S";

  definition->actionType = kTaskActionExec;
  definition->actionArguments = L"/byrunkey";

  definition->principalId = L"AllUsers";

  definition->registrationFlags = kTaskCreateOrUpdate;
  // The built-in Users group, given by identifier because its display name varies with the Windows
  // language.
  definition->registrationUser = L"S-1-5-32-545";
  definition->logonType = kTaskLogonGroup;
  definition->securityDescriptor = L"";

  // A path that does not fit is refused whole, never cut short.
  bool built = programFiles != nullptr && programFiles[0] != L'\0' &&
               CopyPath(definition->actionPath, kPathCapacity, programFiles) &&
               AppendToPath(definition->actionPath, kPathCapacity, L"\\") &&
               AppendToPath(definition->actionPath, kPathCapacity, kMakerFolder) &&
               AppendToPath(definition->actionPath, kPathCapacity, L"\\") &&
               AppendToPath(definition->actionPath, kPathCapacity, kProductName) &&
               AppendToPath(definition->actionPath, kPathCapacity, L"\\") &&
               AppendToPath(definition->actionPath, kPathCapacity, kTrayProgramFileName);
  // A failed append can follow successful ones, so the partial path is cleared.
  if (!built) definition->actionPath[0] = L'\0';
  return built;
}
