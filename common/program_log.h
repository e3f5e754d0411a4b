// Code shared by both programs writes its log lines through ProgramLog, which
// each program defines with its own log writer.
#pragma once

// Writes one log entry; gives 1 when written, 0 when the entry was dropped.
int ProgramLog(const char* message);
