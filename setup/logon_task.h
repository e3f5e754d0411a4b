// The scheduled task that starts the tray application at every user's logon:
// \Norvane\Norvane Ambrisk\Norvane Ambrisk Start at Logon. Each operation
// enters and leaves COM itself and logs its failures to the setup log.
#pragma once

// Registers (or replaces) the task. 0 on success, nonzero on failure; folders
// made before a failure stay.
int AddTaskScheduler();

// Removes the task from the maker folder "Norvane" (currentFolder 1) or from
// the former maker folder "Corvanta" (0), and the product and maker folders
// when nothing else is left in them. 0 when done as far as the folders exist,
// 1 when a step failed.
int DeleteTaskScheduler(int currentFolder);

// Runs the registered task now in the given session, as the user logged on
// there (the program starts again there after an upgrade). 0 on success, 1
// on failure (logged).
int RunLogonTaskInSession(unsigned long session);
