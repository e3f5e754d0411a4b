/*
 * Plain functions over the caller's buffers, with no state kept between calls. Paths are matched
 * first, the sessions of the matches are then reduced to a distinct list, and that list goes to
 * text and back so a later run can use it.
 */
#include "tray_sessions.h"

#include "ascii_text.h"

namespace {

constexpr wchar_t kLongPathPrefix[] = L"\\\\?\\";

}  // namespace

bool IsProductProgram(const wchar_t* imagePath, const wchar_t* productProgram) {
  if (imagePath == nullptr || productProgram == nullptr || productProgram[0] == L'\0') {
    return false;
  }
  // Skips the four characters of the prefix, so "\\?\C:\a.exe" is compared from "C:".
  if (BeginsWithIgnoringCase(imagePath, kLongPathPrefix)) imagePath += 4;
  size_t i = 0;
  for (; imagePath[i] != L'\0' && productProgram[i] != L'\0'; ++i) {
    if (FoldAscii(imagePath[i]) != FoldAscii(productProgram[i])) return false;
  }
  // Both strings must end together; otherwise one is merely a prefix of the other.
  return imagePath[i] == L'\0' && productProgram[i] == L'\0';
}

size_t SessionsToRestart(const uint32_t* endedSessions, size_t count, uint32_t* out,
                         size_t capacity) {
  size_t written = 0;
  for (size_t i = 0; i < count; ++i) {
    uint32_t session = endedSessions[i];
    if (session == 0) continue;
    bool seen = false;
    for (size_t j = 0; j < written && !seen; ++j) seen = out[j] == session;
    // Sessions 2, 0, 3, 2 give 2, 3. Once out is full, further new sessions are dropped.
    if (!seen && written < capacity) out[written++] = session;
  }
  return written;
}

size_t FormatSessionList(const uint32_t* sessions, size_t count, char* text, size_t capacity) {
  size_t length = 0;
  for (size_t i = 0; i < count; ++i) {
    // Ten digits hold the largest uint32_t, 4294967295. They come out last digit first and are
    // copied back in reverse.
    char digits[10];
    size_t n = 0;
    uint32_t value = sessions[i];
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    // Room for the digits, "\r\n" and the terminator: session 12 needs capacity 5, since 0 + 2 + 2
    // >= 4 would refuse it.
    if (length + n + 2 >= capacity) return 0;
    while (n > 0) text[length++] = digits[--n];
    text[length++] = '\r';
    text[length++] = '\n';
  }
  if (length >= capacity) return 0;
  text[length] = '\0';
  return length;
}

size_t ParseSessionList(const char* text, size_t size, uint32_t* out, size_t capacity) {
  size_t written = 0;
  size_t i = 0;
  while (i < size && written < capacity) {
    size_t start = i;
    while (i < size && text[i] != '\n') ++i;
    size_t end = i;
    if (i < size) ++i;  // the line end
    if (end > start && text[end - 1] == '\r') --end;
    // Nine digits reach at most 999999999, so value cannot overflow.
    if (end == start || end - start > 9) continue;
    uint32_t value = 0;
    bool number = true;
    for (size_t k = start; k < end && number; ++k) {
      number = text[k] >= '0' && text[k] <= '9';
      value = value * 10 + static_cast<uint32_t>(text[k] - '0');
    }
    if (number) out[written++] = value;
  }
  return written;
}
