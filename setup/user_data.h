// Removal of the uninstalling user's data of the tray application.
#pragma once

// Deletes Ambrisk.ini, its temporary file and Ambrisk.log from
// LocalAppData\Norvane\Norvane Ambrisk, removes that folder when it is then
// empty, and LocalAppData\Norvane when nothing else is left in it. Silent.
void RemoveUserData();
