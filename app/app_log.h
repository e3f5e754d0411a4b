// The tray application's log: LocalAppData\Norvane\Norvane Ambrisk\Ambrisk.log.
#pragma once

#include <cstdarg>

// Writes one entry (time stamp, then message exactly as passed). Gives 1 when
// written, 0 when the file could not be opened.
int WriteLog(const char* message);

// Formats a message with bounded printf-style formatting into a 512-byte
// buffer and writes it.
int WriteLogF(const char* format, ...);
int WriteLogV(const char* format, va_list args);
