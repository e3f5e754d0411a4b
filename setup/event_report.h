// The Windows Application event log, source "Norvane Ambrisk Setup": why an
// install ended with 1603 and what a removal could not do, readable on
// machines without the setup log's folder.
#pragma once

// Writes one error event (id 1603) whose text is message without its line
// end.
void ReportSetupEvent(const char* message);

// Writes one warning event (id 2) for a failure of a removal or of its undo,
// or for what it had to do that it should not have had to (tray applications
// that had to be terminated, or could not be), whose text is message without
// its line end.
void ReportRemovalWarning(const char* message);
