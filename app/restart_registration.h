// Registration with the Restart Manager: an installer that closes the tray
// application to replace its file starts it again afterwards, with the
// switch it was started with: "/byrunkey" after a start by the logon task,
// nothing after a start by hand (which always shows the icon).
#pragma once

void RegisterRestartAfterUpdate(bool startedByLogon);
