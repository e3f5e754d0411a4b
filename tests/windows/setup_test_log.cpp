/*
 * Gives a test an empty folder for the setup action's log, reads the messages back without their
 * time stamps and deletes the whole tree afterwards.
 */
#include "setup_test_log.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <regex>

#include "test_support.h"

namespace {

const wchar_t kLogFolder[] = L"C:\\Preloadbay\\Logs";
const wchar_t kLogFile[] = L"C:\\Preloadbay\\Logs\\AmbriskSetup.log";

}  // namespace

void StartSetupLog() {
  RemoveTree(L"C:\\Preloadbay");
  MakeFolder(kLogFolder);
}

void StopSetupLog() { RemoveTree(L"C:\\Preloadbay"); }

std::vector<std::string> SetupLogLines() {
  static const std::regex stamp(R"(^\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] )");
  std::vector<std::string> messages;
  std::string text = ReadBytes(kLogFile);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    std::string line =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Steps over both characters of the line end. A last line without one moves start to the
    // text's size, which ends the loop.
    start = end == std::string::npos ? text.size() : end + 2;
    std::smatch m;
    EXPECT_TRUE(std::regex_search(line, m, stamp)) << "entry without time stamp: " << line;
    messages.push_back(
        std::regex_replace(line, stamp, "", std::regex_constants::format_first_only));
  }
  return messages;
}
