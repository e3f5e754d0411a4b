// printf-style formatting into a fixed buffer by the C runtime's own bounded
// formatters (_vsnprintf_s and _vsnwprintf_s with _TRUNCATE): text that does
// not fit is cut, and the buffer is always terminated.
#pragma once

#include <cstdarg>
#include <cstddef>

// Formats into buffer (capacity bytes, terminator included; capacity > 0).
// Gives false when the text was cut to fit.
bool FormatBounded(char* buffer, size_t capacity, const char* format, ...);
bool FormatBoundedV(char* buffer, size_t capacity, const char* format, va_list args);

// The same for UTF-16 text (_vsnwprintf_s); capacity in characters.
bool FormatBoundedWide(wchar_t* buffer, size_t capacity, const wchar_t* format, ...);
