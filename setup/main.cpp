// AmbriskCustomAct: the installer's custom action. "-install" checks that
// this machine may have the product and registers the Control Panel item and
// the logon task; "-uninstall" ends the running tray applications, sets the
// firmware mode Off and removes what install and the tray application left;
// "-rollback" removes the Control Panel item and the logon task of an
// install the installer undoes; "-restore" brings back what "-uninstall"
// removed when the installer undoes a removal, and "-commit" forgets what
// that would need once the removal is final; "-endapps" ends the running
// tray applications ahead of an upgrade. The exit code goes to the installer.
#include <windows.h>

#include "control_panel.h"
#include "error_box.h"
#include "event_report.h"
#include "firmware_calls.h"
#include "image_state.h"
#include "logon_task.h"
#include "machine_id.h"
#include "removal_block.h"
#include "session_message.h"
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
      .enterApartment = EnterFirmwareApartment,
      .leaveApartment = LeaveFirmwareApartment,
      .callFirmware = RequestFirmware,
      .releaseFirmwareContext = ReleaseFirmwareContext,
      .isKelvaneSystem = [] { return IsKelvaneSystem(WriteSetupLog) != 0; },
      .readSmbiosTable = ReadSmbiosTable,
      .isFanlessSystem = IsFanlessSystem,
      .freeSmbiosBlock = FreeSmbiosBlock,
      .inPinProcess = [] { return InPinProcess() != 0; },
      .writeLog = WriteSetupLog,
      .showError = ShowSetupError,
      .setRegKeyForControlPanel = SetRegKeyForControlPanel,
      .deleteRegKeyForControlPanel = DeleteRegKeyForControlPanel,
      .deleteTaskScheduler = DeleteTaskScheduler,
      .addTaskScheduler = AddTaskScheduler,
      .removeUserData = RemoveUserData,
      .reportError = ReportSetupEvent,
      .reportWarning = ReportRemovalWarning,
      .inServiceSession = InServiceSession,
      .listSessions = ListSessions,
      .sendSessionMessage = SendSessionMessage,
      .endTrayApplications = EndTrayApplications,
      .keepRemovalBlock = KeepRemovalBlock,
      .takeRemovalBlock = TakeRemovalBlock,
      .endTrayApplicationsForUpgrade = EndTrayApplicationsForUpgrade,
      .restartTrayApplications = RestartTrayApplications,
  };
  FirmwareLink firmware = {};  // zero before the first request
  return RunSetup(operations, &firmware, commandLine);
}
