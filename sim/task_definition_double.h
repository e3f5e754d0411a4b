// Firmware simulator: the task definition of the Task Scheduler double
// (ITaskService::NewTask) and its parts: registration info, settings with
// idle settings, the trigger collection with logon triggers, the action
// collection with executable actions, and the principal. The parts keep what
// the client puts (task_values.h); registering the definition writes it to
// the task's file in the form that CollectTaskDefinition gives.
#pragma once

#include <windows.h>
#include <taskschd.h>

#include "tasks_store.h"

namespace fwsim {

// A new, empty definition, reference count 1, or null.
ITaskDefinition* CreateTaskDefinition();

// The definition's values under the file's keys ("info.Author",
// "settings.Hidden", "idle.StopOnIdleEnd", "trigger1.Delay", "action1.Path",
// "principal.Id", ...), when it is a definition of this double; false for
// any other object.
bool CollectTaskDefinition(ITaskDefinition* definition, TaskValues* values);

}  // namespace fwsim
