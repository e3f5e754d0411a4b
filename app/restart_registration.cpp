#include "restart_registration.h"

#include <windows.h>

void RegisterRestartAfterUpdate(bool startedByLogon) {
  // Only a restart that an update asked for: not after a crash or a hang
  // (the program would start again and again) and not after a reboot (the
  // logon task starts it then).
  // Without arguments (null) the program starts again as by hand.
  RegisterApplicationRestart(startedByLogon ? L"/byrunkey" : nullptr,
                             RESTART_NO_CRASH | RESTART_NO_HANG | RESTART_NO_REBOOT);
}
