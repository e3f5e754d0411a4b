// The tray applications that run while the product's files are removed or
// replaced, one or more per logged-on user, in every session: told to end
// through the removal marker (removal_marker.h), waited for, and ended by
// force when they do not end in time. After an upgrade the program starts
// again where copies were ended, through the logon task.
#pragma once

// How long the setup action waits for every running tray application to end.
constexpr unsigned kTrayEndWaitMs = 20000;

// "-uninstall": creates the removal marker, then takes the list of running
// copies of the product's program (a copy that starts later finds the marker
// and ends at once), waits up to kTrayEndWaitMs for all of them to end and
// terminates the ones left. The marker stays; the installer removes it with
// the folder's files. Copies that had to be terminated, or could not be, go
// to the setup log and, as warnings, to the event log.
void EndTrayApplications();

// "-endapps", ahead of an upgrade: as EndTrayApplications, and keeps the
// sessions where copies were ended for RestartTrayApplications.
void EndTrayApplicationsForUpgrade();

// "-install": removes the removal marker, and runs the logon task in each
// session that "-endapps" kept, so that the icon is back without a logon.
void RestartTrayApplications();
