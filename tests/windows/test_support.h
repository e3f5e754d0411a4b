// Fixtures of the Windows tests: a private simulated firmware per test, and
// access to the per-user data folder of the prefix the tests run in.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A fresh simulator state folder, named to the simulator through
// AMBRISK_SIM_DIR for the life of the object. Objects nest: the end of an
// inner one names the outer one's folder again.
class SimulatedFirmware {
 public:
  SimulatedFirmware();
  ~SimulatedFirmware();
  SimulatedFirmware(const SimulatedFirmware&) = delete;
  SimulatedFirmware& operator=(const SimulatedFirmware&) = delete;

  void SetBlock(const std::string& hex);  // "01 01 00 00"
  std::string Block() const;              // as stored, "01 01 00 00"
  void AddFault(const std::string& line);
  void SetBaseboard(const std::vector<std::string>& products);
  std::vector<std::string> Calls() const;  // the call log, one entry a line, without object ends
  // The automation objects' creations and ends ("create", "release"), in order.
  std::vector<std::string> Objects() const;
  std::vector<std::string> Transfers() const;  // its reads and writes ("get", "put")
  std::vector<std::string> Writes() const;     // its writes alone
  void ClearCalls();

  const std::wstring& Folder() const { return folder_; }

 private:
  std::wstring File(const wchar_t* name) const;
  std::wstring folder_;
  bool hadPrevious_ = false;  // AMBRISK_SIM_DIR was set before this object
  std::wstring previous_;
};

// Names the test cases of a table given to INSTANTIATE_TEST_SUITE_P by the
// name field of each row; each row is then a case of its own, which starts
// from the program's reset state and is named in the suite's report.
struct RowName {
  template <class Row>
  std::string operator()(const testing::TestParamInfo<Row>& info) const {
    return info.param.name;
  }
};

// Paths and files of the prefix's user.
std::wstring LocalAppData();
std::wstring DataFolder();    // LocalAppData\Norvane\Norvane Ambrisk
std::wstring LegacyFolder();  // LocalAppData\Corvanta

bool FileExists(const std::wstring& path);
std::string ReadBytes(const std::wstring& path);
void WriteBytes(const std::wstring& path, const std::string& bytes);
void MakeFolder(const std::wstring& path);
void RemoveTree(const std::wstring& path);

// Removes the data folder and the legacy folder.
void ResetUserData();

// The log's entries: each time stamp checked and stripped, so the messages
// remain, split at their "\r\n" line ends.
std::vector<std::string> LogLines();
std::string LogText();  // the raw file
