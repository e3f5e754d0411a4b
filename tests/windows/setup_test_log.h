// The setup action's log in the tests: C:\Preloadbay\Logs\AmbriskSetup.log,
// which is written only while its folder exists.
#pragma once

#include <string>
#include <vector>

// Makes C:\Preloadbay\Logs with an empty log, so that the setup action logs.
void StartSetupLog();

// Removes C:\Preloadbay again.
void StopSetupLog();

// The log's messages, each time stamp checked and stripped, split at their
// "\r\n" line ends; a message without a line end runs into the next one.
std::vector<std::string> SetupLogLines();
