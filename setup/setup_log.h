// The setup action's log: C:\Preloadbay\Logs\AmbriskSetup.log, written only on
// machines where that folder already exists (it is never created).
#pragma once

// Writes one entry. 1 when written, 0 when the folder is missing or the file
// could not be opened.
int WriteSetupLog(const char* message);
