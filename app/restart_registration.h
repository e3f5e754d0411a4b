// Registration with the Restart Manager: an installer that closes the tray
// application to replace its file starts it again afterwards, as the logon
// task would ("/byrunkey").
#pragma once

void RegisterRestartAfterUpdate();
