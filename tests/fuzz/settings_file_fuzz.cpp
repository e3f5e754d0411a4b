// Ambrisk.ini as the program reads it: the raw bytes of the file go through
// the text-mode translation and then, through a real stream, to the parser.
// The result must equal a reference reading of the same text: pieces of at
// most 99 characters (a line end closes a piece), each piece read up to its
// first NUL, case-insensitive key prefixes, a later piece overriding an
// earlier one. Values are only ever -1, 0 or 1.
#include <cstdint>
#include <string>

#include "exact_buffer.h"
#include "fuzz_check.h"
#include "profile_text.h"
#include "settings_stream.h"
#include "windows_text.h"

namespace {

std::string Lower(const std::string& s) {
  std::string out = s;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The pieces fgets gives with a 100-byte buffer.
template <typename Visit>
void ForEachPiece(const std::string& text, Visit visit) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = pos;
    while (end < text.size() && end - pos < kProfileLineBuffer - 1) {
      if (text[end++] == '\n') break;
    }
    visit(text.substr(pos, end - pos));
    pos = end;
  }
}

ProfileSettings ReferenceParse(const std::string& text, ProfileSettings s) {
  ForEachPiece(text, [&s](const std::string& piece) {
    std::string line = Lower(piece.substr(0, piece.find('\0')));
    if (StartsWith(line, "autostart=on")) {
      s.autostart = 1;
    } else if (StartsWith(line, "autostart=off")) {
      s.autostart = 0;
    }
    if (StartsWith(line, "mode=on")) {
      s.mode = 1;
    } else if (StartsWith(line, "mode=off")) {
      s.mode = 0;
    }
  });
  return s;
}

bool IsStoredValue(int32_t v) { return v == -1 || v == 0 || v == 1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text =
      ReadAsWindowsText(std::string(reinterpret_cast<const char*>(data), size));

  // As ReadProfile reads it: both values absent to begin with.
  const ProfileSettings read = ParseSettingsText(text, ProfileSettings{-1, -1});
  const ProfileSettings expected = ReferenceParse(text, ProfileSettings{-1, -1});
  FUZZ_CHECK(read.autostart == expected.autostart);
  FUZZ_CHECK(read.mode == expected.mode);
  FUZZ_CHECK(IsStoredValue(read.autostart));
  FUZZ_CHECK(IsStoredValue(read.mode));

  // As the former installation's file is read: keys not found keep 1.
  const ProfileSettings legacy = ParseSettingsText(text, ProfileSettings{1, 1});
  FUZZ_CHECK(legacy.autostart == (read.autostart == -1 ? 1 : read.autostart));
  FUZZ_CHECK(legacy.mode == (read.mode == -1 ? 1 : read.mode));

  // Each piece on its own, in a buffer that ends at its terminator: the key
  // tests never read beyond it.
  ProfileSettings pieces = {-1, -1};
  ForEachPiece(text, [&pieces](const std::string& piece) {
    auto line = ExactString(piece.substr(0, piece.find('\0')));
    ApplyProfileLine(line.get(), &pieces);
  });
  FUZZ_CHECK(pieces.autostart == read.autostart);
  FUZZ_CHECK(pieces.mode == read.mode);

  // Whatever the file held, the two lines the program writes (in text mode)
  // read back as the values they were written from.
  const int32_t autostart = read.autostart;
  const int32_t mode = read.mode;
  const std::string written = std::string(AutostartLine(autostart)) + ModeLine(mode);
  const ProfileSettings back =
      ParseSettingsText(ReadAsWindowsText(WriteAsWindowsText(written)), ProfileSettings{-1, -1});
  FUZZ_CHECK(back.autostart == (autostart != 0 ? 1 : 0));
  FUZZ_CHECK(back.mode == (mode == 1 ? 1 : 0));
  return 0;
}
