/*
 * Prepares and reads back the state that the Windows tests work on: a temporary folder of text
 * files for the simulated firmware, and the user's data folder with its log. SimulatedFirmware
 * names its folder in AMBRISK_SIM_DIR on construction and restores the earlier value at its end,
 * so it must be alive while the code under test runs. Its setters write files into that folder,
 * and its queries parse calls.log afresh each time. The rest are path and file helpers that both
 * halves use.
 */
#include "test_support.h"

#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

namespace {

// Drops each "\r" and keeps empty lines, so "a\r\n\nb" gives "a", "" and "b". A last line without
// an end still counts.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

SimulatedFirmware::SimulatedFirmware() {
  static int counter = 0;
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // The process id separates test programs running at once, and the counter separates objects
  // within one: the second in process 1234 gets fwsim-1234-2.
  folder_ = std::wstring(temp) + L"fwsim-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(++counter);
  // Windows reuses process ids, so an earlier run may have left a folder of this name.
  RemoveTree(folder_);
  MakeFolder(folder_);

  const DWORD length = GetEnvironmentVariableW(L"AMBRISK_SIM_DIR", nullptr, 0);
  if (length > 0) {
    previous_.resize(length);
    const DWORD copied = GetEnvironmentVariableW(L"AMBRISK_SIM_DIR", &previous_[0], length);
    // The first call counts the terminator and the second does not: for a value of four characters
    // they return 5 and 4. The resize cuts off the extra NUL.
    previous_.resize(copied);
    hadPrevious_ = true;
  }
  SetEnvironmentVariableW(L"AMBRISK_SIM_DIR", folder_.c_str());
}

SimulatedFirmware::~SimulatedFirmware() {
  // A null value deletes the variable, which is not the same as setting it to an empty string.
  SetEnvironmentVariableW(L"AMBRISK_SIM_DIR", hadPrevious_ ? previous_.c_str() : nullptr);
  RemoveTree(folder_);
}

std::wstring SimulatedFirmware::File(const wchar_t* name) const { return folder_ + L"\\" + name; }

void SimulatedFirmware::SetBlock(const std::string& hex) { WriteBytes(File(L"block"), hex + "\n"); }

std::string SimulatedFirmware::Block() const {
  std::vector<std::string> lines = SplitLines(ReadBytes(File(L"block")));
  return lines.empty() ? std::string() : lines[0];
}

void SimulatedFirmware::AddFault(const std::string& line) {
  // Rewrites the file with the new line at its end; a missing file reads as empty, so the first
  // fault needs no special case.
  WriteBytes(File(L"faults"), ReadBytes(File(L"faults")) + line + "\n");
}

void SimulatedFirmware::SetBaseboard(const std::vector<std::string>& products) {
  std::string text;
  for (const std::string& p : products) text += p + "\n";
  WriteBytes(File(L"baseboard"), text);
}

namespace {

bool IsObjectEnd(const std::string& line) { return line == "release"; }

}  // namespace

std::vector<std::string> SimulatedFirmware::Calls() const {
  std::vector<std::string> out;
  for (const std::string& line : SplitLines(ReadBytes(File(L"calls.log")))) {
    if (!IsObjectEnd(line)) out.push_back(line);
  }
  return out;
}

std::vector<std::string> SimulatedFirmware::Objects() const {
  std::vector<std::string> out;
  for (const std::string& line : SplitLines(ReadBytes(File(L"calls.log")))) {
    if (line == "create" || IsObjectEnd(line)) out.push_back(line);
  }
  return out;
}

std::vector<std::string> SimulatedFirmware::Transfers() const {
  std::vector<std::string> out;
  for (const std::string& line : Calls()) {
    if (line.rfind("get", 0) == 0 || line.rfind("put", 0) == 0) out.push_back(line);
  }
  return out;
}

std::vector<std::string> SimulatedFirmware::Writes() const {
  std::vector<std::string> out;
  for (const std::string& line : Calls()) {
    if (line.rfind("put", 0) == 0) out.push_back(line);
  }
  return out;
}

// Deleting the file is enough, since a missing log reads as no calls.
void SimulatedFirmware::ClearCalls() { DeleteFileW(File(L"calls.log").c_str()); }

std::wstring LocalAppData() {
  wchar_t path[MAX_PATH];
  EXPECT_TRUE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_LOCAL_APPDATA, FALSE));
  return path;
}

std::wstring DataFolder() { return LocalAppData() + L"\\Norvane\\Norvane Ambrisk"; }
std::wstring LegacyFolder() { return LocalAppData() + L"\\Corvanta"; }

bool FileExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadBytes(const std::wstring& path) {
  std::string bytes;
  FILE* f = _wfopen(path.c_str(), L"rb");
  if (f == nullptr) return bytes;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  fclose(f);
  return bytes;
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
  FILE* f = _wfopen(path.c_str(), L"wb");
  // In this void helper a failed assertion returns from WriteBytes alone: the test is marked as
  // failed but its body runs on.
  ASSERT_NE(f, nullptr) << "cannot write the test file";
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// Makes missing parent folders too, and needs a full path. The result is ignored, so a folder that
// already exists is no failure.
void MakeFolder(const std::wstring& path) { SHCreateDirectoryExW(nullptr, path.c_str(), nullptr); }

void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = entry.cFileName;
      // In a do-while loop, continue goes to the condition, so the search still moves on. Without
      // this test the recursion would enter the folder itself again.
      if (name == L"." || name == L"..") continue;
      std::wstring child = path + L"\\" + name;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        // DeleteFileW refuses read-only files, so the attribute is cleared first.
        SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(child.c_str());
      }
    } while (FindNextFileW(search, &entry));
    // An open search keeps the folder in use, so it is closed before the folder is removed.
    FindClose(search);
  }
  RemoveDirectoryW(path.c_str());
}

void ResetUserData() {
  RemoveTree(LocalAppData() + L"\\Norvane");
  RemoveTree(LegacyFolder());
}

std::string LogText() { return ReadBytes(DataFolder() + L"\\Ambrisk.log"); }

std::vector<std::string> LogLines() {
  static const std::regex stamp(R"(^\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] )");
  std::vector<std::string> messages;
  for (const std::string& line : SplitLines(LogText())) {
    std::smatch m;
    EXPECT_TRUE(std::regex_search(line, m, stamp)) << "entry without time stamp: " << line;
    messages.push_back(
        std::regex_replace(line, stamp, "", std::regex_constants::format_first_only));
  }
  return messages;
}
