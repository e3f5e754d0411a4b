// The one entry writer behind both programs' logs.
#pragma once

// Appends "[time stamp] message" to the file at path. A file above the restart
// size is deleted first. The file is opened, appended to and closed for every
// entry; no line end is added. Gives 1 when written, 0 when it could not be
// opened (the entry is then dropped).
int AppendLogEntry(const wchar_t* path, const char* message);
