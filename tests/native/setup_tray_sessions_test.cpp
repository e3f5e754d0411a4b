#include "tray_sessions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kProgram[] = L"C:\\Program Files\\Norvane\\Norvane Ambrisk\\Ambrisk.exe";

TEST(TraySessions, WhichProcessesAreTheProductsProgram) {
  const struct {
    const wchar_t* image;
    bool ours;
  } rows[] = {
      {L"C:\\Program Files\\Norvane\\Norvane Ambrisk\\Ambrisk.exe", true},
      {L"c:\\PROGRAM FILES\\norvane\\NORVANE AMBRISK\\ambrisk.EXE", true},
      {L"\\\\?\\C:\\Program Files\\Norvane\\Norvane Ambrisk\\Ambrisk.exe", true},
      // The same file name elsewhere: a user's copy, a build.
      {L"C:\\Users\\ann\\Downloads\\Ambrisk.exe", false},
      {L"C:\\Program Files\\Norvane\\Ambrisk.exe", false},
      {L"Ambrisk.exe", false},
      // A prefix of the program's path, and the program's path with more.
      {L"C:\\Program Files\\Norvane\\Norvane Ambrisk\\Ambrisk", false},
      {L"C:\\Program Files\\Norvane\\Norvane Ambrisk\\Ambrisk.exe.bak", false},
      {L"C:\\Program Files\\Norvane\\Norvane Ambrisk\\Ambrisk.exe\\", false},
      {L"", false},
      {nullptr, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(IsProductProgram(row.image, kProgram), row.ours)
        << (row.image != nullptr ? std::wstring(row.image) : L"(null)").size();
  }
  // Without a program path nothing is ours.
  EXPECT_FALSE(IsProductProgram(L"", L""));
  EXPECT_FALSE(IsProductProgram(kProgram, nullptr));
}

TEST(TraySessions, WhereTheProgramStartsAgain) {
  const struct {
    std::vector<uint32_t> ended;
    size_t capacity;
    std::vector<uint32_t> restart;
  } rows[] = {
      {{}, 8, {}},
      {{1}, 8, {1}},
      // Two copies in one session (one by hand, one by the task): once.
      {{2, 2}, 8, {2}},
      {{3, 1, 3, 2}, 8, {3, 1, 2}},
      // Session 0 runs services: no one to start it for.
      {{0}, 8, {}},
      {{0, 4, 0}, 8, {4}},
      // More sessions than room: the first ones.
      {{5, 6, 7}, 2, {5, 6}},
  };
  for (const auto& row : rows) {
    std::vector<uint32_t> out(row.capacity, 99);
    size_t n = SessionsToRestart(row.ended.data(), row.ended.size(), out.data(), row.capacity);
    out.resize(n);
    EXPECT_EQ(out, row.restart) << row.ended.size();
  }
}

TEST(TraySessions, SessionListWrittenAndReadBack) {
  const std::vector<uint32_t> sessions = {1, 12, 4294967295u};
  char text[64];
  size_t length = FormatSessionList(sessions.data(), sessions.size(), text, sizeof text);
  EXPECT_EQ(std::string(text, length), "1\r\n12\r\n4294967295\r\n");
  // A number of ten digits is refused when read back: only what a session
  // of up to nine digits can be is taken.
  uint32_t back[8];
  size_t n = ParseSessionList(text, length, back, 8);
  EXPECT_EQ(std::vector<uint32_t>(back, back + n), (std::vector<uint32_t>{1, 12}));
  // Too small a buffer gives nothing, not a cut list.
  EXPECT_EQ(FormatSessionList(sessions.data(), sessions.size(), text, 8), 0u);
}

TEST(TraySessions, SessionListReadFromWhatIsThere) {
  const struct {
    const char* text;
    size_t capacity;
    std::vector<uint32_t> sessions;
  } rows[] = {
      {"", 8, {}},
      {"3\r\n", 8, {3}},
      {"3\n5", 8, {3, 5}},             // no CR, no final line end
      {"3\r\n\r\n5\r\n", 8, {3, 5}},   // an empty line
      {"3x\r\n-1\r\n 4\r\n7\r\n", 8, {7}},  // what is not a number is skipped
      {"1\r\n2\r\n3\r\n", 2, {1, 2}},
      {"1234567890\r\n9\r\n", 8, {9}},
  };
  for (const auto& row : rows) {
    std::vector<uint32_t> out(row.capacity);
    size_t n = ParseSessionList(row.text, strlen(row.text), out.data(), row.capacity);
    out.resize(n);
    EXPECT_EQ(out, row.sessions) << row.text;
  }
}

}  // namespace
