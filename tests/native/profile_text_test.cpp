/*
 * Checks how on/off settings are read from a profile and which lines are written for them. Parse
 * sends text through a temporary stream into ParseProfileFile, starting from -1 for both settings,
 * so a key that was not found stays visible in the result. One table covers order, repeats,
 * blanks, line ends and long lines. The tests after it cover kept starting values and the fixed
 * output lines.
 */
#include "profile_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Parses text as the program parses a file, through a real stdio stream.
ProfileSettings Parse(const std::string& text, ProfileSettings start = {-1, -1}) {
  FILE* f = tmpfile();
  EXPECT_NE(f, nullptr);
  fwrite(text.data(), 1, text.size(), f);
  // Writing leaves the position at the end of the stream; without the rewind the parser would find
  // nothing to read.
  rewind(f);
  ProfileSettings s = start;
  ParseProfileFile(f, &s);
  fclose(f);
  return s;
}

struct Case {
  const char* name;
  std::string text;
  int32_t autostart;
  int32_t mode;
};

// Keys count only at the start of a piece of at most 99 characters. After 95 x's, "mode" fills the
// first piece and "=off" starts the next, so neither piece holds the whole key.
const Case kCases[] = {
    {"as written", "autostart=on\nmode=on\n", 1, 1},
    {"off values", "autostart=off\nmode=off\n", 0, 0},
    {"capital letters", "AUTOSTART=OFF\r\nMODE=OFF\r\n", 0, 0},
    {"keys in any order", "mode=off\nautostart=on\n", 1, 0},
    {"empty file", "", -1, -1},
    {"only mode", "mode=off\n", -1, 0},
    {"only autostart", "autostart=off\n", 0, -1},
    {"later line wins", "mode=off\nmode=on\nautostart=on\nautostart=off\n", 0, 1},
    {"leading blank matches nothing", " mode=off\n", -1, -1},
    {"blanks around = match nothing", "mode = off\nautostart =on\n", -1, -1},
    {"text behind the key", "mode=onion\nautostart=offline\n", 0, 1},
    {"no final line end", "autostart=on\nmode=off", 1, 0},
    {"unrelated lines", "[settings]\n# mode=off\nmodel=x\n", -1, -1},
    // 99 characters, then the rest of the line is a piece of its own
    {"long line read in pieces", std::string(99, 'x') + "mode=off\n", -1, 0},
    {"key cut by the piece boundary", std::string(95, 'x') + "mode=off\n", -1, -1},
    {"long key line counts once", "mode=on" + std::string(200, 'z') + "\n", -1, 1},
};

}  // namespace

TEST(ProfileText, ReadsKeysByPrefixInPiecesOf99) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ProfileSettings s = Parse(c.text);
    EXPECT_EQ(s.autostart, c.autostart);
    EXPECT_EQ(s.mode, c.mode);
  }
}

TEST(ProfileText, KeysNotFoundKeepTheStartingValues) {
  ProfileSettings s = Parse("autostart=off\n", {1, 1});
  EXPECT_EQ(s.autostart, 0);
  EXPECT_EQ(s.mode, 1);
}

TEST(ProfileText, WrittenLines) {
  EXPECT_STREQ(AutostartLine(1), "autostart=on\n");
  EXPECT_STREQ(AutostartLine(-3), "autostart=on\n");
  EXPECT_STREQ(AutostartLine(0), "autostart=off\n");
  EXPECT_STREQ(ModeLine(1), "mode=on\n");
  EXPECT_STREQ(ModeLine(0), "mode=off\n");
  // Only 1 writes mode=on, whereas autostart takes any nonzero value as on, as -3 shows.
  EXPECT_STREQ(ModeLine(2), "mode=off\n");
}
