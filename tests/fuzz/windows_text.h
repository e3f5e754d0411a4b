// What a program on Windows reads from a file it opened in the C runtime's
// text mode ("rt"): CR LF becomes LF, a CR without LF behind it stays, and
// Ctrl-Z (0x1A) ends the file. Every other byte, NUL included, passes as it
// is. The targets translate the raw bytes this way and then hand the text to
// the parser through a real stdio stream.
#pragma once

#include <cstdio>
#include <string>

std::string ReadAsWindowsText(const std::string& raw);

// What a write in text mode ("wt") puts on disk: every LF becomes CR LF.
std::string WriteAsWindowsText(const std::string& text);

// A stream that reads exactly text (the caller closes it). text must outlive
// the stream. Gives null only when the C library cannot make one.
FILE* OpenReadStream(const std::string& text);
