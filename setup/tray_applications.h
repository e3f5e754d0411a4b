// The tray applications that run at removal, one per logged-on user: told
// to end through the removal event, and waited for.
#pragma once

// How long "-uninstall" waits for every running tray application to end.
constexpr unsigned kTrayEndWaitMs = 20000;

// Sets the removal event, waits up to kTrayEndWaitMs for every running
// Ambrisk.exe to end, then resets the event, so that a later installation's
// tray applications are not told to end. Logs the copies that did not end.
void EndTrayApplications();
