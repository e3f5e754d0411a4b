// AmbriskCustomAct: the installer's custom action. "-install" checks that
// this machine may have the product and registers the Control Panel item and
// the logon task; "-uninstall" ends the running tray applications, sets the
// firmware mode Off and removes what install and the tray application left;
// "-rollback" removes the Control Panel item and the logon task of an
// install the installer undoes; "-endapps" ends the running tray
// applications ahead of an upgrade. The exit code goes to the installer.
#include <windows.h>

#include "control_panel.h"
#include "error_box.h"
#include "event_report.h"
#include "firmware_calls.h"
#include "image_state.h"
#include "logon_task.h"
#include "machine_id.h"
#include "setup_flow.h"
#include "setup_log.h"
#include "smbios_read.h"
#include "smbios_walk.h"
#include "tray_applications.h"
#include "user_data.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
  // This program runs elevated and is started from the installer's folder,
  // where a DLL named like a system one may lie. Every DLL loaded from here
  // on comes from System32 only.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);

  static const SetupOperations operations = {
      EnterFirmwareApartment,
      LeaveFirmwareApartment,
      RequestFirmware,
      ReleaseFirmwareContext,
      IsKelvaneSystem,
      ReadSmbiosTable,
      IsFanlessSystem,
      FreeSmbiosBlock,
      InPinProcess,
      WriteSetupLog,
      ShowSetupError,
      SetRegKeyForControlPanel,
      DeleteRegKeyForControlPanel,
      DeleteTaskScheduler,
      AddTaskScheduler,
      RemoveUserData,
      ReportSetupEvent,
      InServiceSession,
      SendSessionMessage,
      EndTrayApplications,
      EndTrayApplicationsForUpgrade,
      RestartTrayApplications,
  };
  return RunSetup(operations, commandLine);
}
