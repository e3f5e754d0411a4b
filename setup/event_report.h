// The Windows Application event log, source "Norvane Ambrisk Setup": why an
// install ended with 1603, readable on machines without the setup log's
// folder.
#pragma once

// Writes one error event whose text is message without its line end.
void ReportSetupEvent(const char* message);

// Writes one warning event whose text is message without its line end: what
// the removal had to do that it should not have had to (tray applications
// that had to be terminated, or could not be).
void ReportSetupWarning(const char* message);
