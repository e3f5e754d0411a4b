// Paths are built in fixed buffers of MAX_PATH (260) wide characters. A path
// that does not fit is refused whole: callers treat it as not found or not
// writable instead of using a truncated path.
#pragma once

#include <cstddef>

constexpr size_t kPathCapacity = 260;

// Appends suffix to the terminated string in buffer. Gives false and leaves
// buffer unchanged when the result (with its terminator) would not fit.
bool AppendToPath(wchar_t* buffer, size_t capacity, const wchar_t* suffix);

// Copies source into buffer; false (buffer emptied) when it does not fit.
bool CopyPath(wchar_t* buffer, size_t capacity, const wchar_t* source);

// Cuts the path just behind its last backslash (the backslash stays). A path
// without a backslash becomes empty.
void CutAfterLastBackslash(wchar_t* path);
