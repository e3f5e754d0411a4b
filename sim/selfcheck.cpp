// Firmware simulator self-check: drives the simulated servers the way the
// product's programs do and compares answers, state files and the call log
// with what sim/README.md promises.
//
// Run it in a prefix with the simulator registered:
//   tools/wine-sim build/windows/sim/fwsim_selfcheck.exe
// It makes its own state folders under the temporary folder and points
// AMBRISK_SIM_DIR at each in turn. A GoogleTest program: --gtest_filter picks
// cases; exit code 0 when every case passed.
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <wbemcli.h>
#include <wbemprov.h>  // CLSID_WbemAdministrativeLocator
#include <taskschd.h>
#include <psapi.h>

#include <stdio.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware_wmi.h"
#include "quillon_command.h"
#include "simulator_sdk_gaps.h"

namespace {

// ---- checking ----

// HRESULTs compare in hex, as the call log and the documentation write them.
::testing::AssertionResult HrEqual(const char* expectedText, const char* actualText,
                                   HRESULT expected, HRESULT actual) {
  // Success codes count as different too: S_FALSE does not pass where S_OK is expected, which the
  // checks of short enumerations and of the error-info interface rely on.
  if (expected == actual) return ::testing::AssertionSuccess();
  // The text needs 31 characters and the terminator: 10 for each number and 11 for the words
  // between them.
  char numbers[64];
  // HRESULT is a signed long, so both values are cast for %08lX; E_FAIL then shows as 0x80004005.
  snprintf(numbers, sizeof(numbers), "0x%08lX, expected 0x%08lX", (unsigned long)actual,
           (unsigned long)expected);
  // The source texts that the macro captured name the call and the constant, so a failure reads
  // without opening the code.
  return ::testing::AssertionFailure()
         << actualText << " gave " << numbers << " (" << expectedText << ")";
}

// The cast lets a plain literal such as 0x80040154, which is unsigned in C++, stand beside the
// signed HRESULT constants.
#define EXPECT_HR(expected, call) EXPECT_PRED_FORMAT2(HrEqual, (HRESULT)(expected), (call))

// For a step that the next ones need: fails the test as EXPECT_HR and
// EXPECT_TRUE do, and gives whether the step held.
bool HrHolds(HRESULT expected, HRESULT actual, const char* what, const char* file, int line) {
  ::testing::AssertionResult result = HrEqual("", what, expected, actual);
  // The caller's file and line are reported, else each failure would point at this helper. The
  // failure is not fatal: the test runs on unless the caller acts on the returned value.
  if (!result) ADD_FAILURE_AT(file, line) << result.message();
  return result;
}
// The counterpart of HrHolds for plain conditions. It returns the condition itself, so that it can
// guard an if or stand in an && chain.
bool Holds(bool ok, const char* what, const char* file, int line) {
  if (!ok) ADD_FAILURE_AT(file, line) << what << " is false";
  return ok;
}
// A macro, because only a macro can take the call's source text and the place of use. The call is
// evaluated once, as a function argument, so calls with side effects may be passed.
#define HR_HOLDS(expected, call) HrHolds((HRESULT)(expected), (call), #call, __FILE__, __LINE__)
#define HOLDS(cond) Holds((cond), #cond, __FILE__, __LINE__)

// Compares the call log with the expected lines and empties it.
#define EXPECT_LOG(...) EXPECT_EQ(Joined({__VA_ARGS__}), TakeLog()) << "calls.log"

// Each line gets a line end, the last one too, as in the log file. An empty list gives "", which
// is also what TakeLog gives when there is no log, so EXPECT_LOG() without lines demands that
// nothing was logged.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// ---- state folders ----

std::wstring RunRoot;                    // temporary folder of this run
// Its size also numbers the next folder (see NewState), so entries must stay in the list until the
// run ends; main walks it to delete the folders.
std::vector<std::wstring> StateFolders;  // every state folder made
// Full path without a closing backslash. It follows NewState only: a case that sets
// AMBRISK_SIM_DIR by itself leaves this value alone, and the helpers below then still read the
// folder named here.
std::wstring CurrentState;               // the current one
// The state folder that the run was started with (AMBRISK_SIM_DIR).
std::wstring InheritedState;

// What ClearFolder deletes by name. A state file that is not listed here would stay behind, and
// its folder could then not be removed at the end, since RemoveDirectoryW takes only empty
// folders.
const wchar_t* const kStateFiles[] = {L"block", L"baseboard", L"faults", L"calls.log"};

// The name may hold sub-folders, as kTaskFile does.
std::wstring StatePath(const wchar_t* file) { return CurrentState + L"\\" + file; }

// Removes a folder's files and folders, and the folder.
void RemoveTree(const std::wstring& folder) {
  // Works depth first, because a folder can be removed only once it is empty. A folder that does
  // not exist gives no search handle, and the final removal then fails without effect; no result
  // is reported.
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = found.cFileName;
      // Without this the recursion would enter the folder itself again, and its parent.
      if (name == L"." || name == L"..") continue;
      std::wstring path = folder + L"\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(path);
      } else {
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(search, &found));
    // The search handle has to be closed before the folder is removed, as an open one keeps the
    // folder in use.
    FindClose(search);
  }
  RemoveDirectoryW(folder.c_str());
}

// Empties a state folder but keeps the folder itself. Files that are not there are passed over, so
// it also serves for a new folder.
void ClearFolder(const std::wstring& folder) {
  for (const wchar_t* file : kStateFiles) DeleteFileW((folder + L"\\" + file).c_str());
  RemoveTree(folder + L"\\tasks");
}

// A fresh, empty state folder, named by AMBRISK_SIM_DIR from now on.
void NewState() {
  // Room for the backslash, the ten digits of the largest 32-bit number and the terminator.
  wchar_t name[32];
  // The count of folders made so far is the name: the first case gets RunRoot\0, the next one
  // RunRoot\1.
  swprintf(name, 32, L"\\%u", (unsigned)StateFolders.size());
  CurrentState = RunRoot + name;
  // The folder may exist already when an earlier run with the same process id left it; the result
  // is therefore ignored and the content cleared next.
  CreateDirectoryW(CurrentState.c_str(), nullptr);
  ClearFolder(CurrentState);
  StateFolders.push_back(CurrentState);
  // The servers are DLLs loaded into this process, so the change reaches them through the
  // process's own environment.
  SetEnvironmentVariableW(L"AMBRISK_SIM_DIR", CurrentState.c_str());
}

// Replaces the whole file and writes the bytes as given, with no line-end translation; the
// fault-file case depends on CR LF arriving unchanged.
void WriteFileText(const std::wstring& path, const std::string& text) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  // The problem is printed but does not fail the test by itself; the comparisons that follow are
  // left to show it.
  if (file == INVALID_HANDLE_VALUE) {
    printf("cannot write %ls\n", path.c_str());
    return;
  }
  DWORD written = 0;
  WriteFile(file, text.data(), (DWORD)text.size(), &written, nullptr);
  CloseHandle(file);
}

// The file's content; "<missing>" when it does not exist.
std::string ReadFileText(const std::wstring& path) {
  // Sharing for reading and writing lets the file be read even while another handle has it open
  // for writing.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A text of its own, so that a file that is absent differs from an empty one: a fault file whose
  // lines are used up reads as "". Other reasons for a failed open give the same text.
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string text;
  // Read in pieces until a read gives no more bytes, so the size of the file does not matter.
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) text.append(buffer, got);
  CloseHandle(file);
  return text;
}

// Files are replaced in the current state folder, so writing "faults" drops faults that an earlier
// step left there.
void WriteState(const wchar_t* file, const std::string& text) {
  WriteFileText(StatePath(file), text);
}
std::string ReadState(const wchar_t* file) { return ReadFileText(StatePath(file)); }

// The call log since the last take, without the objects' ends ("release"),
// which the ObjectEnds case checks on its own.
std::string TakeLog() {
  // Reading and then deleting makes each check see just the calls made since the previous one.
  std::string text = ReadState(L"calls.log");
  DeleteFileW(StatePath(L"calls.log").c_str());
  // When no call was logged the file does not exist; that counts as an empty log, not as an error.
  if (text == "<missing>") return "";
  std::string calls;
  size_t start = 0;
  while (start < text.size()) {
    // After the next line, end is the position behind the line end, so each line keeps it. A last
    // line without one runs to the end of the text.
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(start, end - start);
    // The whole line is compared, so only an object's end is dropped: "create\nrelease\n" becomes
    // "create\n". Both kinds of line end are recognised.
    if (line != "release\n" && line != "release\r\n") calls += line;
    start = end;
  }
  return calls;
}

// ---- the automation object, used as the tray application uses it ----

HRESULT CreateCommand(ISimQuillonCommand** command) {
  *command = nullptr;
  // Three steps that the faults "create", "run" and "nointerface" can stop one by one. The object
  // is first taken as IUnknown because a failing "nointerface" answer concerns the query for its
  // own interface, after creation has succeeded.
  IUnknown* unknown = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_SimQuillonCommand, nullptr, CLSCTX_ALL, IID_IUnknown,
                                (void**)&unknown);
  if (FAILED(hr)) return hr;
  // OleRun asks for IRunnableObject and calls Run on it; an object without that interface counts
  // as running, and the call succeeds.
  hr = OleRun(unknown);
  if (SUCCEEDED(hr)) hr = unknown->QueryInterface(IID_SimQuillonCommand, (void**)command);
  // Given back on both paths. After a successful query the object lives on through the reference
  // in *command; after a failure this is the last one and the object ends.
  unknown->Release();
  return hr;
}

// Each call makes an object of its own and lets it go, so the expected logs hold one "create"
// before each "get".
HRESULT GetThermal(VARIANT* value) {
  // Done before the first step that can fail, so that callers may clear the value whatever the
  // result was.
  VariantInit(value);
  ISimQuillonCommand* command = nullptr;
  HRESULT hr = CreateCommand(&command);
  if (FAILED(hr)) return hr;
  BSTR name = SysAllocString(SIM_THERMAL_PROPERTY);
  hr = command->GetProperty(name, value);
  // The name belongs to the caller of the COM method, also when the call failed.
  SysFreeString(name);
  command->Release();
  return hr;
}

// The VARIANT is copied flat, so the array in it is still the caller's, who clears it after the
// call. As in GetThermal, the object is made for this one call.
HRESULT PutThermal(VARIANT value) {
  ISimQuillonCommand* command = nullptr;
  HRESULT hr = CreateCommand(&command);
  if (FAILED(hr)) return hr;
  BSTR name = SysAllocString(SIM_THERMAL_PROPERTY);
  hr = command->PutProperty(name, value);
  SysFreeString(name);
  command->Release();
  return hr;
}

// A VT_ARRAY|VT_UI1 value with these bytes, from the given lower bound.
VARIANT ByteArray(const std::vector<BYTE>& bytes, LONG lowerBound = 0) {
  // The caller owns the array that is returned in the value and frees it with VariantClear.
  VARIANT value;
  VariantInit(&value);
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, lowerBound, (ULONG)bytes.size());
  for (LONG i = 0; i < (LONG)bytes.size(); ++i) {
    // SafeArrayPutElement counts from the array's lower bound: four bytes from bound 1 go to the
    // indexes 1 to 4, not 0 to 3.
    LONG index = lowerBound + i;
    BYTE byte = bytes[i];
    SafeArrayPutElement(array, &index, &byte);
  }
  V_VT(&value) = VT_ARRAY | VT_UI1;
  V_ARRAY(&value) = array;
  return value;
}

// "vt=0x2011 lb=0 01 01 00 00" for byte arrays, "vt=0x3" for other values.
std::string Shape(const VARIANT& value) {
  // Turns a value into text, so that one string comparison covers type, dimensions, bounds and
  // bytes, and a failure prints both sides.
  char text[64];
  snprintf(text, sizeof(text), "vt=0x%X", (unsigned)V_VT(&value));
  std::string shape = text;
  // Only byte arrays are written out. An array of another element type gives its type alone, for
  // example "vt=0x2002".
  if (V_VT(&value) == (VT_ARRAY | VT_UI1) && V_ARRAY(&value) != nullptr) {
    SAFEARRAY* array = V_ARRAY(&value);
    // These start values describe an empty array: upper - lower + 1 is then -1 - 0 + 1 = 0, and
    // the loop below does not run.
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    snprintf(text, sizeof(text), " dims=%u lb=%ld n=%ld", SafeArrayGetDim(array), lower,
             upper - lower + 1);
    shape += text;
    // Runs over the array's own indexes, so an array from 1 to 4 is read whole and in order.
    for (LONG i = lower; i <= upper; ++i) {
      BYTE byte = 0;
      SafeArrayGetElement(array, &i, &byte);
      snprintf(text, sizeof(text), " %02X", byte);
      shape += text;
    }
  }
  return shape;
}

// One read through a new object, as text: the shape of the value, or "failed" and the HRESULT.
std::string GetShape() {
  VARIANT value;
  HRESULT hr = GetThermal(&value);
  // The text is taken before VariantClear, which frees the array. After a failed call the value is
  // still a valid one to describe and clear.
  std::string shape = Shape(value);
  VariantClear(&value);
  // A failure replaces the shape, so a test cannot take an empty value from a failed call for a
  // real VT_EMPTY answer.
  if (FAILED(hr)) {
    char text[32];
    snprintf(text, sizeof(text), "failed 0x%08lX", (unsigned long)hr);
    return text;
  }
  return shape;
}

// The reference from a successful query is given back at once, so asking leaves the object's count
// as it was.
bool OffersInterface(IUnknown* object, REFIID iid) {
  IUnknown* found = nullptr;
  if (FAILED(object->QueryInterface(iid, (void**)&found))) return false;
  found->Release();
  return true;
}

// ---- checks of the automation object ----

// The automation object's cases run in a single-threaded apartment, as the
// tray application's firmware calls do.
class AutomationObject : public ::testing::Test {
 protected:
  void SetUp() override {
    // SUCCEEDED also takes S_FALSE, the answer when the thread had entered COM before; that call
    // has to be balanced by CoUninitialize as well.
    initialized_ = SUCCEEDED(CoInitialize(nullptr));
    // A fatal failure here keeps the test body from running, but TearDown still runs; it needs the
    // flag to know whether there is anything to undo.
    ASSERT_TRUE(initialized_) << "CoInitialize";
  }
  void TearDown() override {
    if (initialized_) CoUninitialize();
  }

 private:
  // Whether TearDown owes a CoUninitialize; an unbalanced one would take COM from code that still
  // uses it.
  bool initialized_ = false;
};

TEST_F(AutomationObject, Registration) {
  NewState();
  CLSID clsid = {};
  // Checks the registration that the prefix must have before any other case can create an object.
  EXPECT_HR(S_OK, CLSIDFromProgID(L"quillonutils.QuillonCommand", &clsid));
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_SimQuillonCommand));
  // Looking up the ProgID only reads the registry, so no object is made and nothing may be logged.
  EXPECT_LOG();
}

// Follows the block both ways between the state file and the object's answers.
TEST_F(AutomationObject, BlockRoundTrip) {
  NewState();
  EXPECT_EQ("vt=0x2011 dims=1 lb=0 n=4 00 00 00 00", GetShape());  // no block file
  EXPECT_LOG("create", "get 00 00 00 00");

  // Lower-case digits in the file are accepted; the answer and the log show the same byte as 5A.
  WriteState(L"block", "01 01 00 5a\n");
  EXPECT_EQ("vt=0x2011 dims=1 lb=0 n=4 01 01 00 5A", GetShape());
  EXPECT_LOG("create", "get 01 01 00 5A");

  VARIANT off = ByteArray({0x01, 0x00, 0x00, 0x5A});
  // Only the second byte differs from the block in the file. The last byte, 5A, has to come back
  // as it was put.
  EXPECT_HR(S_OK, PutThermal(off));
  VariantClear(&off);
  // The file is rewritten in one fixed form: upper-case pairs, single blanks and a line end.
  EXPECT_EQ("01 00 00 5A\n", ReadState(L"block"));
  EXPECT_LOG("create", "put 01 00 00 5A");
  EXPECT_EQ("vt=0x2011 dims=1 lb=0 n=4 01 00 00 5A", GetShape());
  EXPECT_LOG("create", "get 01 00 00 5A");

  // Longer arrays: the first four bytes are stored, all are logged.
  VARIANT longer = ByteArray({0x11, 0x01, 0x00, 0x00, 0xEE, 0xFF});
  // Six bytes are put, 11 01 00 00 EE FF. The server copies four of them to the block but formats
  // the whole array for the log.
  EXPECT_HR(S_OK, PutThermal(longer));
  VariantClear(&longer);
  EXPECT_EQ("11 01 00 00\n", ReadState(L"block"));
  EXPECT_LOG("create", "put 11 01 00 00 EE FF");

  // The lower bound does not matter.
  VARIANT fromOne = ByteArray({0x01, 0x01, 0x00, 0x07}, 1);
  // The elements have the indexes 1 to 4 here; the server reads the array's memory from its start,
  // so the bytes arrive in the same order.
  EXPECT_HR(S_OK, PutThermal(fromOne));
  VariantClear(&fromOne);
  EXPECT_EQ("01 01 00 07\n", ReadState(L"block"));
  EXPECT_LOG("create", "put 01 01 00 07");
}

// An object's end is logged when its last reference goes, next to its
// creation: a reference never given back shows as a creation without it.
TEST_F(AutomationObject, ObjectEnds) {
  NewState();
  WriteState(L"block", "01 01 00 00\n");
  EXPECT_EQ("vt=0x2011 dims=1 lb=0 n=4 01 01 00 00", GetShape());
  // Read directly, since TakeLog leaves out the very line that this case is about. The file is
  // then deleted by hand for the next step.
  EXPECT_EQ("create\nget 01 01 00 00\nrelease\n", ReadState(L"calls.log"));
  DeleteFileW(StatePath(L"calls.log").c_str());

  ISimQuillonCommand* command = nullptr;
  if (!HR_HOLDS(S_OK, CreateCommand(&command))) return;
  // Takes the count from one to two and back, which must not log an end.
  command->AddRef();
  command->Release();
  EXPECT_EQ("create\n", ReadState(L"calls.log"));
  // Gives back the reference from CreateCommand, the last one, so that "release" follows in the
  // log.
  command->Release();
  EXPECT_EQ("create\nrelease\n", ReadState(L"calls.log"));
  DeleteFileW(StatePath(L"calls.log").c_str());
}

// Calls that the object must refuse by its own rules, without any fault set. One object serves all
// of them, hence the single "create" in the log.
TEST_F(AutomationObject, RejectedCalls) {
  NewState();
  WriteState(L"block", "01 01 00 00\n");
  ISimQuillonCommand* command = nullptr;
  if (!HR_HOLDS(S_OK, CreateCommand(&command))) return;
  BSTR thermal = SysAllocString(SIM_THERMAL_PROPERTY);
  BSTR other = SysAllocString(L"Diags.Other");

  VARIANT value;
  VariantInit(&value);
  // The server looks at the name before the value, so an unknown property gives DISP_E_UNKNOWNNAME
  // in the put below too, though its empty value would also be refused.
  EXPECT_HR(DISP_E_UNKNOWNNAME, command->GetProperty(other, &value));
  EXPECT_HR(DISP_E_UNKNOWNNAME, command->PutProperty(other, value));
  VARIANT empty;
  VariantInit(&empty);
  // An empty VARIANT has type 0, which is logged as "put vt=0x0"; the number below is VT_I4 and
  // logged as 0x3.
  EXPECT_HR(DISP_E_TYPEMISMATCH, command->PutProperty(thermal, empty));
  VARIANT number;
  VariantInit(&number);
  V_VT(&number) = VT_I4;
  V_I4(&number) = 1;
  EXPECT_HR(DISP_E_TYPEMISMATCH, command->PutProperty(thermal, number));
  // The right type but two bytes where the block needs four. This is refused with another code
  // than a wrong type, after the length has been logged.
  VARIANT shortArray = ByteArray({0x01, 0x00});
  EXPECT_HR(E_INVALIDARG, command->PutProperty(thermal, shortArray));
  VariantClear(&shortArray);
  // None of the refused puts may have touched the block.
  EXPECT_EQ("01 01 00 00\n", ReadState(L"block"));
  EXPECT_LOG("create", "get unknown property Diags.Other", "put unknown property Diags.Other",
             "put vt=0x0", "put vt=0x3", "put length=2");

  SysFreeString(thermal);
  SysFreeString(other);
  command->Release();
}

// Goes through the faults that can stop CreateCommand, in the order of its steps: creation, the
// query for the interface, and OleRun.
TEST_F(AutomationObject, CreationFaults) {
  NewState();
  IUnknown* unknown = nullptr;
  // Without a count the fault holds for each creation until the file is changed, which is why the
  // same call is made twice.
  WriteState(L"faults", "create 0x80040154\n");
  EXPECT_HR(0x80040154, CoCreateInstance(CLSID_SimQuillonCommand, nullptr, CLSCTX_ALL, IID_IUnknown,
                                         (void**)&unknown));
  EXPECT_HR(0x80040154, CoCreateInstance(CLSID_SimQuillonCommand, nullptr, CLSCTX_ALL, IID_IUnknown,
                                         (void**)&unknown));
  EXPECT_LOG("create failed 0x80040154", "create failed 0x80040154");
  EXPECT_EQ("create 0x80040154\n", ReadState(L"faults"));  // no count: stays

  WriteState(L"faults", "create 0x80004005 count=2\n");
  ISimQuillonCommand* command = nullptr;
  // Counts down in the file: count=2 becomes count=1 after the first refusal, and the second one
  // removes the line, leaving an empty file that still exists.
  EXPECT_HR(E_FAIL, CreateCommand(&command));
  EXPECT_EQ("create 0x80004005 count=1\n", ReadState(L"faults"));
  EXPECT_HR(E_FAIL, CreateCommand(&command));
  EXPECT_EQ("", ReadState(L"faults"));
  // With the fault used up the third creation succeeds, and the log shows a plain "create" after
  // the two refusals.
  if (HR_HOLDS(S_OK, CreateCommand(&command))) command->Release();
  EXPECT_LOG("create failed 0x80004005", "create failed 0x80004005", "create");

  WriteState(L"faults", "nointerface count=1\n");
  command = nullptr;
  // The creation itself succeeds, because it asks for IUnknown; the fault strikes at the query
  // after OleRun. The log therefore has "create" before "nointerface".
  EXPECT_HR(E_NOINTERFACE, CreateCommand(&command));
  EXPECT_TRUE(command == nullptr);
  if (HR_HOLDS(S_OK, CreateCommand(&command))) command->Release();
  EXPECT_LOG("create", "nointerface", "create");

  // Without a run fault there is no IRunnableObject, and OleRun succeeds.
  DeleteFileW(StatePath(L"faults").c_str());
  if (HR_HOLDS(S_OK, CoCreateInstance(CLSID_SimQuillonCommand, nullptr, CLSCTX_ALL, IID_IUnknown,
                                      (void**)&unknown))) {
    // The server offers the interface only while a "run" fault is in the file, so the file had to
    // go before this creation.
    EXPECT_TRUE(!OffersInterface(unknown, IID_IRunnableObject));
    EXPECT_HR(S_OK, OleRun(unknown));
    unknown->Release();
  }
  EXPECT_LOG("create");

  WriteState(L"faults", "run 0x80004005 count=1\n");
  // OleRun's query for IRunnableObject only looks at the fault; Run uses it up. If the query took
  // it, Run would find nothing and succeed.
  EXPECT_HR(E_FAIL, CreateCommand(&command));
  // The fault is gone, so the new object does not offer IRunnableObject, Run is not called, and
  // the log has no plain "run" line.
  if (HR_HOLDS(S_OK, CreateCommand(&command))) command->Release();
  EXPECT_LOG("create", "run failed 0x80004005", "create");
}

TEST_F(AutomationObject, CallFaults) {
  NewState();
  WriteState(L"block", "01 01 00 00\n");
  ISimQuillonCommand* command = nullptr;
  // One object is used for the whole case, because whether it offers ISupportErrorInfo depends on
  // its own last property call.
  if (!HR_HOLDS(S_OK, CreateCommand(&command))) return;
  BSTR thermal = SysAllocString(SIM_THERMAL_PROPERTY);
  VARIANT value;
  VariantInit(&value);

  WriteState(L"faults", "get 0x80004005\n");
  EXPECT_HR(E_FAIL, command->GetProperty(thermal, &value));
  // The server empties the value before it fails, so the caller gets no half-filled result.
  EXPECT_TRUE(V_VT(&value) == VT_EMPTY);
  // The fault has no "errorinfo", so the object must not claim to have left an error object.
  EXPECT_TRUE(!OffersInterface(command, IID_ISupportErrorInfo));

  WriteState(L"faults", "get 0x8000FFFF errorinfo\n");
  // Clears this thread's error object first; what GetErrorInfo finds further down can then only
  // come from the call below.
  SetErrorInfo(0, nullptr);
  EXPECT_HR(E_UNEXPECTED, command->GetProperty(thermal, &value));
  ISupportErrorInfo* support = nullptr;
  if (HR_HOLDS(S_OK, command->QueryInterface(IID_ISupportErrorInfo, (void**)&support))) {
    EXPECT_HR(S_OK, support->InterfaceSupportsErrorInfo(IID_SimQuillonCommand));
    // The error information is vouched for on the object's own interface alone, not for IUnknown.
    EXPECT_HR(S_FALSE, support->InterfaceSupportsErrorInfo(IID_IUnknown));
    support->Release();
  }
  IErrorInfo* info = nullptr;
  // GetErrorInfo hands over the thread's error object and clears it there. It answers S_FALSE when
  // there is none, which the exact comparison reports as a failure.
  if (HR_HOLDS(S_OK, GetErrorInfo(0, &info))) {
    BSTR description = nullptr;
    info->GetDescription(&description);
    EXPECT_TRUE(description != nullptr && wcscmp(description, L"simulated firmware failure") == 0);
    SysFreeString(description);
    info->Release();
  }

  WriteState(L"faults", "put 0x80070005 errorinfo count=1\n");
  VARIANT off = ByteArray({0x01, 0x00, 0x00, 0x00});
  EXPECT_HR(E_ACCESSDENIED, command->PutProperty(thermal, off));
  EXPECT_TRUE(OffersInterface(command, IID_ISupportErrorInfo));
  // The fault is taken before the value is looked at, so the refused put leaves the old block.
  EXPECT_EQ("01 01 00 00\n", ReadState(L"block"));
  EXPECT_HR(S_OK, command->PutProperty(thermal, off));  // the fault is used up
  // Each property call first resets the object's flag, so after a success the interface is gone
  // again, although this same object offered it two calls before.
  EXPECT_TRUE(!OffersInterface(command, IID_ISupportErrorInfo));
  EXPECT_EQ("01 00 00 00\n", ReadState(L"block"));
  VariantClear(&off);

  EXPECT_LOG("create", "get failed 0x80004005", "get failed 0x8000FFFF errorinfo",
             "put failed 0x80070005 errorinfo", "put 01 00 00 00");
  SysFreeString(thermal);
  command->Release();
}

// Lets the server answer with types and lengths other than the usual four bytes, which callers
// must be able to tell apart.
TEST_F(AutomationObject, AnswerShapes) {
  NewState();
  WriteState(L"block", "01 01 00 5A\n");
  // Each row is a fault line without its count, the expected text from GetShape, and the line
  // logged after "create". A longer array than the block is filled with zeros, so length 6 gives
  // 01 01 00 5A 00 00; length 2 gives its first two bytes. Type 0x4003 is VT_BYREF with VT_I4, to
  // which no value can be converted, so the call fails with E_INVALIDARG.
  const struct {
    const char* fault;
    const char* shape;
    const char* logged;
  } cases[] = {
      {"get-vt 0", "vt=0x0", "get vt=0x0"},
      {"get-vt 1", "vt=0x1", "get vt=0x1"},
      {"get-vt 8", "vt=0x8", "get vt=0x8"},
      {"get-vt 0x2011", "vt=0x2011 dims=1 lb=0 n=4 01 01 00 5A", "get vt=0x2011"},
      {"get-vt 0x2002", "vt=0x2002", "get vt=0x2002"},
      {"get-length 0", "vt=0x2011 dims=1 lb=0 n=0", "get length=0"},
      {"get-length 2", "vt=0x2011 dims=1 lb=0 n=2 01 01", "get length=2"},
      {"get-length 6", "vt=0x2011 dims=1 lb=0 n=6 01 01 00 5A 00 00", "get length=6"},
      {"get-vt 0x4003", "failed 0x80070057", "get vt=0x4003 unsupported"},
  };
  for (const auto& c : cases) {
    // The count makes each row's fault end with its own call, since GetShape makes exactly one
    // property call.
    WriteState(L"faults", std::string(c.fault) + " count=1\n");
    EXPECT_EQ(c.shape, GetShape());
    EXPECT_LOG("create", c.logged);
  }

  // VT_I4 holds 0; an array of another element type holds the block's bytes.
  VARIANT value;
  // Both lines have the same verb, so the first call uses up the first line and the second call
  // gets the next one.
  WriteState(L"faults", "get-vt 3 count=1\nget-vt 0x2003 count=1\n");
  EXPECT_HR(S_OK, GetThermal(&value));
  EXPECT_TRUE(V_VT(&value) == VT_I4 && V_I4(&value) == 0);
  VariantClear(&value);
  EXPECT_HR(S_OK, GetThermal(&value));
  // Guards the element access below: reading a value of another type as an array would follow a
  // pointer that is not one.
  if (HOLDS(V_VT(&value) == (VT_ARRAY | VT_I4))) {
    // Index 3 is the last of the four elements; the block's last byte 5A was converted to a 32-bit
    // number, 90.
    LONG index = 3, element = 0;
    SafeArrayGetElement(V_ARRAY(&value), &index, &element);
    EXPECT_TRUE(element == 0x5A);
  }
  VariantClear(&value);
  EXPECT_LOG("create", "get vt=0x3", "create", "get vt=0x2003");
}

TEST_F(AutomationObject, FaultFile) {
  NewState();
  WriteState(L"block", "01 01 00 00\n");
  // Comments, blank lines and CR LF survive the rewriting; only the used
  // line changes. Lines with count=0 and unknown lines do not apply.
  WriteState(L"faults",
             "# first comment\r\n\r\nget-length 2 count=0\r\nget-vt 3 count=2\r\n"
             "get-vt 8\r\nput 0x80004005\r\n");
  // Uses the first "get-vt" line that still applies, the one for type 3, and lowers its count from
  // 2 to 1.
  EXPECT_EQ("vt=0x3", GetShape());
  EXPECT_EQ(
      "# first comment\r\n\r\nget-length 2 count=0\r\nget-vt 3 count=1\r\n"
      "get-vt 8\r\nput 0x80004005\r\n",
      ReadState(L"faults"));
  // The second use takes the line out of the file whole, with its line end. Only then does the
  // line for type 8 come into play.
  EXPECT_EQ("vt=0x3", GetShape());
  EXPECT_EQ("vt=0x8", GetShape());
  EXPECT_EQ("vt=0x8", GetShape());  // no count: every call
  // The "put" line is untouched, since no put was made.
  EXPECT_EQ("# first comment\r\n\r\nget-length 2 count=0\r\nget-vt 8\r\nput 0x80004005\r\n",
            ReadState(L"faults"));
  EXPECT_LOG("create", "get vt=0x3", "create", "get vt=0x3", "create", "get vt=0x8", "create",
             "get vt=0x8");

  // A line that does not parse is reported and otherwise ignored.
  WriteState(L"faults", "get-vt\nget 0x80004005 errorinf\n");
  // Neither line takes effect: one lacks its type, the other ends in a word that is not known. The
  // object answers with the block as if the file were empty.
  EXPECT_EQ("vt=0x2011 dims=1 lb=0 n=4 01 01 00 00", GetShape());
  // The log is searched here and not compared as a whole, so the case does not fix how often or in
  // what order the ignored lines are reported.
  std::string log = TakeLog();
  EXPECT_TRUE(log.find("fault ignored get-vt\n") != std::string::npos);
  EXPECT_TRUE(log.find("fault ignored get 0x80004005 errorinf\n") != std::string::npos);
  EXPECT_TRUE(log.find("get 01 01 00 00\n") != std::string::npos);
}

TEST_F(AutomationObject, StateFolder) {
  NewState();
  // Two folders with different blocks, so that each answer shows which folder was read.
  std::wstring first = CurrentState;
  WriteState(L"block", "01 01 00 00\n");
  NewState();
  std::wstring second = CurrentState;
  WriteState(L"block", "00 00 00 00\n");

  // Each call reads the variable afresh, also on one object.
  ISimQuillonCommand* command = nullptr;
  // Created while the second folder is the current one, so its "create" line goes there.
  if (!HR_HOLDS(S_OK, CreateCommand(&command))) return;
  BSTR thermal = SysAllocString(SIM_THERMAL_PROPERTY);
  VARIANT value;
  SetEnvironmentVariableW(L"AMBRISK_SIM_DIR", first.c_str());
  EXPECT_HR(S_OK, command->GetProperty(thermal, &value));
  EXPECT_EQ("vt=0x2011 dims=1 lb=0 n=4 01 01 00 00", Shape(value));
  VariantClear(&value);
  // A closing backslash in the variable must lead to the same folder.
  SetEnvironmentVariableW(L"AMBRISK_SIM_DIR", (second + L"\\").c_str());
  EXPECT_HR(S_OK, command->GetProperty(thermal, &value));
  EXPECT_EQ("vt=0x2011 dims=1 lb=0 n=4 00 00 00 00", Shape(value));
  VariantClear(&value);
  // Both logs are read by full path, because the helpers for the current state know only the
  // second folder. Each line is in the folder that was set when its call was made: the creation
  // and the last read in the second, the other read in the first.
  EXPECT_EQ("create\nget 00 00 00 00\n", ReadFileText(second + L"\\calls.log"));
  EXPECT_EQ("get 01 01 00 00\n", ReadFileText(first + L"\\calls.log"));

  // Without the variable the block reads as zeros and cannot be written.
  SetEnvironmentVariableW(L"AMBRISK_SIM_DIR", nullptr);
  // With a null value the variable itself is removed, not set to an empty text. Reading still
  // succeeds, while the put below has no place to write and must fail.
  EXPECT_HR(S_OK, command->GetProperty(thermal, &value));
  EXPECT_EQ("vt=0x2011 dims=1 lb=0 n=4 00 00 00 00", Shape(value));
  EXPECT_HR(HRESULT_FROM_WIN32(ERROR_ENVVAR_NOT_FOUND), command->PutProperty(thermal, value));
  VariantClear(&value);

  // A Unix path (as tools/wine-sim passes it) is found on drive Z:.
  if (!InheritedState.empty() && InheritedState[0] == L'/') {
    // This uses the folder that the run was started with, not one of the case's own: its block
    // file holds 01 01 00 33 afterwards, and its call log gets the line of the put.
    SetEnvironmentVariableW(L"AMBRISK_SIM_DIR", InheritedState.c_str());
    VARIANT on = ByteArray({0x01, 0x01, 0x00, 0x33});
    EXPECT_HR(S_OK, command->PutProperty(thermal, on));
    VariantClear(&on);
    // The same folder as Windows programs name it under Wine: "/tmp/state" becomes "Z:\tmp\state".
    // It is read through this spelling to show that the server mapped the path in the same way.
    std::wstring mapped = L"Z:" + InheritedState;
    for (wchar_t& c : mapped) {
      if (c == L'/') c = L'\\';
    }
    EXPECT_EQ("01 01 00 33\n", ReadFileText(mapped + L"\\block"));
  } else {
    // Outside the Wine wrapper there is no such path to try; the case says so and still passes.
    printf("note: AMBRISK_SIM_DIR is no Unix path here; the Z: mapping is not checked\n");
  }
  SysFreeString(thermal);
  command->Release();
  // Puts the case's own folder back, so that later code does not write to the inherited one.
  SetEnvironmentVariableW(L"AMBRISK_SIM_DIR", CurrentState.c_str());
}

// ---- the WMI locator, used as machine identification uses it ----

struct MachineQuery {
  // When set, products is empty and hr holds the failing step's code.
  const char* failedStep;  // null when the query ran to its end
  HRESULT hr;
  std::vector<std::string> products;  // "9D41", "<null>", "<vt=0x..>"
};

// Gives each kind of answer its own text, so that a null, a text and an unexpected type cannot be
// mistaken for one another in a comparison.
std::string ProductText(const VARIANT& value) {
  if (V_VT(&value) == VT_NULL) return "<null>";
  if (V_VT(&value) != VT_BSTR) {
    char text[32];
    snprintf(text, sizeof(text), "<vt=0x%X>", (unsigned)V_VT(&value));
    return text;
  }
  // With length -1 the result counts the terminating null: "9D41" gives n = 5.
  int n = WideCharToMultiByte(CP_UTF8, 0, V_BSTR(&value), -1, nullptr, 0, nullptr, nullptr);
  // Sized without the null, 4 in that example; n is 0 when the conversion fails, and the text is
  // then empty.
  std::string utf8(n > 0 ? n - 1 : 0, '\0');
  // An empty text has n = 1 and needs no second call. Otherwise the null written last falls on the
  // string's own terminator.
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, V_BSTR(&value), -1, &utf8[0], n, nullptr, nullptr);
  return utf8;
}

MachineQuery RunMachineQuery(const wchar_t* namespaceName = L"ROOT\\CIMV2",
                             const wchar_t* language = L"WQL",
                             const wchar_t* queryText = L"SELECT * FROM Win32_BaseBoard") {
  MachineQuery result = {nullptr, S_OK, {}};
  // Enters COM for this one query and leaves it at the end, so the WMI double is reached afresh
  // each time. The callers must not be in a single-threaded apartment, or this call fails.
  HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(hr)) return {"CoInitializeEx", hr, {}};
  hr = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                            RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
  // Security can be set only once in a process; from the second query on the answer is
  // RPC_E_TOO_LATE, which is no failure here. Other errors end the query, after COM has been left.
  if (FAILED(hr) && hr != RPC_E_TOO_LATE) {
    CoUninitialize();
    return {"CoInitializeSecurity", hr, {}};
  }
  // All null at the start, so that the end of the function can release just what was obtained,
  // whichever step failed.
  IWbemLocator* locator = nullptr;
  IWbemServices* services = nullptr;
  IEnumWbemClassObject* instances = nullptr;
  BSTR ns = SysAllocString(namespaceName);
  BSTR lang = SysAllocString(language);
  BSTR query = SysAllocString(queryText);

  // The chain below runs a step only when the one before succeeded, and records the first failure
  // under the step's name. Each ends up at the common release code.
  hr = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                        (void**)&locator);
  if (FAILED(hr)) {
    result = {"CoCreateInstance", hr, {}};
  } else if (FAILED(hr = locator->ConnectServer(ns, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                                &services))) {
    result = {"ConnectServer", hr, {}};
  } else if (FAILED(hr = CoSetProxyBlanket(services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                                           RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE,
                                           nullptr, EOAC_NONE))) {
    result = {"CoSetProxyBlanket", hr, {}};
  } else if (FAILED(hr = services->ExecQuery(lang, query,
                                             WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                                             nullptr, &instances))) {
    result = {"ExecQuery", hr, {}};
  } else {
    // Takes one instance at a time until the enumerator gives none. The count decides, not the
    // HRESULT, since the end is reported by a success code.
    for (;;) {
      IWbemClassObject* object = nullptr;
      ULONG returned = 0;
      instances->Next(WBEM_INFINITE, 1, &object, &returned);
      if (returned == 0) break;
      VARIANT product;
      // Left as VT_EMPTY when Get fails, which ProductText writes as "<vt=0x0>".
      VariantInit(&product);
      object->Get(L"Product", 0, &product, nullptr, nullptr);
      result.products.push_back(ProductText(product));
      VariantClear(&product);
      object->Release();
    }
  }
  // All interfaces go back before CoUninitialize, which may unload the DLL that their code is in.
  if (instances) instances->Release();
  if (services) services->Release();
  if (locator) locator->Release();
  SysFreeString(ns);
  SysFreeString(lang);
  SysFreeString(query);
  CoUninitialize();
  return result;
}

// "ok: 9D41 <null>" or "ExecQuery failed 0x80041017".
std::string Outcome(const MachineQuery& query) {
  // The longest step name, CoInitializeSecurity, gives 38 characters.
  char text[64];
  if (query.failedStep != nullptr) {
    snprintf(text, sizeof(text), "%s failed 0x%08lX", query.failedStep, (unsigned long)query.hr);
    return text;
  }
  // Each product has a blank in front, so an empty one still leaves a trace, and "ok:" alone means
  // that there was no instance.
  std::string outcome = "ok:";
  for (const std::string& product : query.products) outcome += " " + product;
  return outcome;
}

// The settings of the CoSetProxyBlanket call in RunMachineQuery as numbers: RPC_C_AUTHN_WINNT is
// 10, RPC_C_AUTHZ_NONE 0, the level RPC_C_AUTHN_LEVEL_CALL 3 and RPC_C_IMP_LEVEL_IMPERSONATE 3. A
// change there has to be made here too.
const char* const kBlanketLine = "wmi blanket authn=10 authz=0 level=3 imp=3 caps=0x0";

// Each line of the baseboard file is one instance, and its text the Product of that instance.
TEST(MachineIdentification, BaseboardQuery) {
  NewState();
  EXPECT_EQ("ok:", Outcome(RunMachineQuery()));  // no baseboard file
  EXPECT_LOG("wmi create", "wmi connect ROOT\\CIMV2", kBlanketLine,
             "wmi query SELECT * FROM Win32_BaseBoard", "wmi next end");

  // An empty file means no instance, just as no file does; it is not one instance with an empty
  // Product.
  WriteState(L"baseboard", "");
  EXPECT_EQ("ok:", Outcome(RunMachineQuery()));
  // The log is not looked at but has to be emptied, or its lines would count in the next
  // comparison.
  TakeLog();

  WriteState(L"baseboard", "9D41\n");
  EXPECT_EQ("ok: 9D41", Outcome(RunMachineQuery()));
  // The query reads until nothing comes, so one instance gives two "next" lines, the second one
  // for the end.
  EXPECT_LOG("wmi create", "wmi connect ROOT\\CIMV2", kBlanketLine,
             "wmi query SELECT * FROM Win32_BaseBoard", "wmi next Product=9D41", "wmi next end");

  WriteState(L"baseboard", "9e07\r\n<null>");  // CR LF, no final line end
  EXPECT_EQ("ok: 9e07 <null>", Outcome(RunMachineQuery()));
  EXPECT_LOG("wmi create", "wmi connect ROOT\\CIMV2", kBlanketLine,
             "wmi query SELECT * FROM Win32_BaseBoard", "wmi next Product=9e07",
             "wmi next Product=<null>", "wmi next end");

  // Three instances: an empty one, one with a leading blank and a letter of two bytes in UTF-8,
  // and twelve digits. With the blank that Outcome adds to each, three blanks follow "ok:": one
  // for the empty product, one for the second, and the second's own.
  WriteState(L"baseboard", "\n B\xC3\xA4se Board\n123456789012\n");
  // An empty line is an instance with an empty Product; blanks are kept.
  EXPECT_EQ("ok:   B\xC3\xA4se Board 123456789012", Outcome(RunMachineQuery()));
  TakeLog();

  // Names and query are matched without regard to letter case.
  WriteState(L"baseboard", "9E5C\n");
  EXPECT_EQ("ok: 9E5C",
            Outcome(RunMachineQuery(L"root\\cimv2", L"wql", L"select * from win32_baseboard")));
  // The log repeats the names as the caller wrote them, in lower case here.
  EXPECT_LOG("wmi create", "wmi connect root\\cimv2", kBlanketLine,
             "wmi query select * from win32_baseboard", "wmi next Product=9E5C", "wmi next end");
}

// Looks at the enumerator and the object in ways that RunMachineQuery does not: more than one
// instance asked for, the property's type, and a property that does not exist.
TEST(MachineIdentification, BaseboardObject) {
  NewState();
  WriteState(L"baseboard", "9D41\n");
  EXPECT_HR(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  IWbemLocator* locator = nullptr;
  IWbemServices* services = nullptr;
  IEnumWbemClassObject* instances = nullptr;
  BSTR ns = SysAllocString(L"ROOT\\CIMV2");
  BSTR wql = SysAllocString(L"WQL");
  // The flags 0x30 in the query below are WBEM_FLAG_FORWARD_ONLY, 0x20, and
  // WBEM_FLAG_RETURN_IMMEDIATELY, 0x10.
  BSTR query = SysAllocString(L"SELECT * FROM Win32_BaseBoard");
  if (HR_HOLDS(S_OK, CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IWbemLocator, (void**)&locator)) &&
      HR_HOLDS(S_OK, locator->ConnectServer(ns, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                            &services)) &&
      HR_HOLDS(S_OK, services->ExecQuery(wql, query, 0x30, nullptr, &instances))) {
    IWbemClassObject* objects[2] = {};
    ULONG returned = 0;
    // Two are asked for and one exists: it is delivered, with the success code that says there
    // were fewer.
    EXPECT_HR(WBEM_S_FALSE, instances->Next(WBEM_INFINITE, 2, objects, &returned));
    EXPECT_TRUE(returned == 1);
    // Only an object that was really handed out may be used and released.
    if (returned >= 1) {
      VARIANT value;
      CIMTYPE type = 0;
      EXPECT_HR(S_OK, objects[0]->Get(L"Product", 0, &value, &type, nullptr));
      EXPECT_TRUE(V_VT(&value) == VT_BSTR && type == CIM_STRING);
      VariantClear(&value);
      // A system property: it names the object's class and does not come from the baseboard file.
      EXPECT_HR(S_OK, objects[0]->Get(L"__CLASS", 0, &value, nullptr, nullptr));
      EXPECT_EQ("Win32_BaseBoard", ProductText(value));
      VariantClear(&value);
      EXPECT_HR(WBEM_E_NOT_FOUND, objects[0]->Get(L"SerialNumber", 0, &value, nullptr, nullptr));
      objects[0]->Release();
    }
    // Once the end is reached, asking again gives nothing and the same code.
    EXPECT_HR(WBEM_S_FALSE, instances->Next(WBEM_INFINITE, 1, objects, &returned));
    EXPECT_TRUE(returned == 0);
  }
  if (instances) instances->Release();
  if (services) services->Release();
  if (locator) locator->Release();
  SysFreeString(ns);
  SysFreeString(wql);
  SysFreeString(query);
  CoUninitialize();
}

// First the refusals that come from wrong names, then one fault for each step, in the order of the
// steps. Each expected log ends at the step that failed.
TEST(MachineIdentification, WmiFailures) {
  NewState();
  WriteState(L"baseboard", "9D41\n");

  // The code is WBEM_E_INVALID_NAMESPACE. No blanket line follows, since there is no services
  // object to set it on.
  EXPECT_EQ("ConnectServer failed 0x8004100E", Outcome(RunMachineQuery(L"root\\default")));
  EXPECT_LOG("wmi create", "wmi connect unknown namespace root\\default");
  // The code is WBEM_E_INVALID_QUERY; a wrong language, further below, gives
  // WBEM_E_INVALID_QUERY_TYPE, 0x80041018.
  EXPECT_EQ("ExecQuery failed 0x80041017",
            Outcome(RunMachineQuery(L"ROOT\\CIMV2", L"WQL", L"SELECT * FROM Win32_BIOS")));
  EXPECT_LOG("wmi create", "wmi connect ROOT\\CIMV2", kBlanketLine,
             "wmi query unsupported SELECT * FROM Win32_BIOS");
  EXPECT_EQ("ExecQuery failed 0x80041018", Outcome(RunMachineQuery(L"ROOT\\CIMV2", L"SQL")));
  EXPECT_LOG("wmi create", "wmi connect ROOT\\CIMV2", kBlanketLine,
             "wmi query unsupported language SQL");

  // Each of these faults is limited to one use, so it is gone when the next step's fault is tried.
  WriteState(L"faults", "wmi-create 0x80040154 count=1\n");
  EXPECT_EQ("CoCreateInstance failed 0x80040154", Outcome(RunMachineQuery()));
  EXPECT_LOG("wmi create failed 0x80040154");

  WriteState(L"faults", "wmi-connect 0x80041003 count=1\n");
  EXPECT_EQ("ConnectServer failed 0x80041003", Outcome(RunMachineQuery()));
  EXPECT_LOG("wmi create", "wmi connect failed 0x80041003");

  WriteState(L"faults", "wmi-blanket 0x80070005 count=1\n");
  EXPECT_EQ("CoSetProxyBlanket failed 0x80070005", Outcome(RunMachineQuery()));
  EXPECT_LOG("wmi create", "wmi connect ROOT\\CIMV2", "wmi blanket failed 0x80070005");

  WriteState(L"faults", "wmi-query 0x80041010 count=1\n");
  EXPECT_EQ("ExecQuery failed 0x80041010", Outcome(RunMachineQuery()));
  EXPECT_LOG("wmi create", "wmi connect ROOT\\CIMV2", kBlanketLine, "wmi query failed 0x80041010");

  // All used up: the query runs again.
  EXPECT_EQ("", ReadState(L"faults"));
  EXPECT_EQ("ok: 9D41", Outcome(RunMachineQuery()));
  TakeLog();
}

// ---- the firmware's WMI interface, used as the setup action uses it ----

struct FirmwareRequest {
  long command;
  std::vector<BYTE> data;  // "wrzBData"
  const char* sign;        // "Sign"; null: not put
  // Lower bound of the array for "Sign"; the other byte array is put from 0.
  LONG signLowerBound;
  long commandType;
  long size;
};

FirmwareRequest Request(long command, std::vector<BYTE> data = {0, 0, 0, 0}) {
  // Gives a request that the firmware accepts; the tests of refusals spell out theirs with one
  // thing changed.
  return {command, data, SIM_FIRMWARE_SIGNATURE, 0, kSimThermalCommandType, kSimBlockRequestSize};
}

struct FirmwareOutcome {
  const char* failedStep;  // null when the reply was read
  HRESULT hr;
  // Tells how far the call came: EE bytes mean that no output parameters arrived, zeros that they
  // did but gave no usable data.
  BYTE reply[4];
  long returnCode;  // -1 when not read
};

// "ok rc=0 01 01 00 00", or "ExecMethod failed 0x8004103A, reply EE EE EE EE".
std::string Outcome(const FirmwareOutcome& outcome) {
  // The longest text, for SpawnInstance(wrzBDataIn), has 62 characters.
  char text[96];
  if (outcome.failedStep == nullptr) {
    snprintf(text, sizeof(text), "ok rc=%ld %02X %02X %02X %02X", outcome.returnCode,
             outcome.reply[0], outcome.reply[1], outcome.reply[2], outcome.reply[3]);
  } else {
    snprintf(text, sizeof(text), "%s failed 0x%08lX, reply %02X %02X %02X %02X", outcome.failedStep,
             (unsigned long)outcome.hr, outcome.reply[0], outcome.reply[1], outcome.reply[2],
             outcome.reply[3]);
  }
  return text;
}

// Puts bytes as an array of VT_UI1. The lower bound can be chosen, to show that the reader goes by
// the elements and not by their indexes.
HRESULT PutBytes(IWbemClassObject* object, const wchar_t* name, const BYTE* bytes, ULONG count,
                 LONG lowerBound) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, lowerBound, count);
  if (array == nullptr) return E_OUTOFMEMORY;
  for (LONG i = 0; i < (LONG)count; ++i) {
    LONG index = lowerBound + i;
    // The cast is needed only for the parameter's type; the function copies the byte and does not
    // change it.
    SafeArrayPutElement(array, &index, const_cast<BYTE*>(bytes + i));
  }
  VARIANT value;
  VariantInit(&value);
  V_VT(&value) = VT_ARRAY | VT_UI1;
  V_ARRAY(&value) = array;
  HRESULT hr = object->Put(name, 0, &value, 0);
  // The array was made here and is freed here, whether or not Put succeeded.
  VariantClear(&value);
  return hr;
}

// For the numeric properties. A VT_I4 value owns no memory, so there is nothing to clear after
// Put.
HRESULT PutLong(IWbemClassObject* object, const wchar_t* name, long number) {
  VARIANT value;
  VariantInit(&value);
  V_VT(&value) = VT_I4;
  V_I4(&value) = number;
  return object->Put(name, 0, &value, 0);
}

// One request through the administrative locator, step by step as the setup
// action makes it; the reply starts as EE EE EE EE.
FirmwareOutcome CallFirmware(const FirmwareRequest& request) {
  FirmwareOutcome outcome = {nullptr, S_OK, {0xEE, 0xEE, 0xEE, 0xEE}, -1};
  HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // Returns directly: nothing has been obtained, and CoUninitialize must not follow a failed
  // entry.
  if (FAILED(hr)) {
    outcome.failedStep = "CoInitializeEx";
    outcome.hr = hr;
    return outcome;
  }
  // The result is ignored, since a process can set its security only once and an earlier case may
  // have done it.
  CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_CONNECT,
                       RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
  // Everything that the steps fill is declared and set before the first of them: C++ does not
  // allow a goto past an initialised variable, and the code behind the label tests each one.
  IWbemLocator* locator = nullptr;
  IWbemServices* services = nullptr;
  IWbemClassObject* methodClass = nullptr;
  IWbemClassObject* inParamsClass = nullptr;
  IWbemClassObject* inParams = nullptr;
  IWbemClassObject* dataInClass = nullptr;
  IWbemClassObject* dataIn = nullptr;
  IEnumWbemClassObject* instances = nullptr;
  IWbemClassObject* instance = nullptr;
  IWbemClassObject* outParams = nullptr;
  IWbemClassObject* reply = nullptr;
  ULONG returned = 0;
  VARIANT path, inData, outData, value;
  // Valid empty values, so that clearing them at the end works even when the first step fails.
  VariantInit(&path);
  VariantInit(&inData);
  VariantInit(&outData);
  VariantInit(&value);
  BSTR ns = SysAllocString(SIM_FIRMWARE_NAMESPACE);
  BSTR methodClassName = SysAllocString(SIM_METHOD_CLASS);
  BSTR requestClassName = SysAllocString(SIM_REQUEST_CLASS);
  BSTR method = SysAllocString(SIM_FIRMWARE_METHOD);

// Runs one step; on failure it keeps the step's name and jumps to the release code. The HRESULT
// stays in hr, from which it is copied there. It relies on the names hr, outcome and done of this
// function and is undefined again after the last step.
#define STEP(name, call)         \
  if (FAILED(hr = (call))) {     \
    outcome.failedStep = (name); \
    goto done;                   \
  }
  STEP("CoCreateInstance",
       CoCreateInstance(CLSID_WbemAdministrativeLocator, nullptr, CLSCTX_INPROC_SERVER,
                        IID_IWbemLocator, (void**)&locator));
  STEP("ConnectServer",
       locator->ConnectServer(ns, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services));
  STEP("GetObject(wrzBIntM)",
       services->GetObject(methodClassName, 0, nullptr, &methodClass, nullptr));
  // GetMethod takes a plain wide string, unlike the methods of the services object, which want a
  // BSTR. It gives the class of the input parameters, from which the next step makes an instance.
  STEP("GetMethod", methodClass->GetMethod(SIM_FIRMWARE_METHOD, 0, &inParamsClass, nullptr));
  STEP("SpawnInstance(InData)", inParamsClass->SpawnInstance(0, &inParams));
  STEP("GetObject(wrzBDataIn)",
       services->GetObject(requestClassName, 0, nullptr, &dataInClass, nullptr));
  STEP("SpawnInstance(wrzBDataIn)", dataInClass->SpawnInstance(0, &dataIn));

  // Without a signature the property is not put at all, which is another case than a wrong one;
  // the firmware has to refuse both.
  if (request.sign != nullptr) {
    // Four bytes are put; the null that ends the C string is not part of the signature.
    STEP("Put(Sign)",
         PutBytes(dataIn, L"Sign", (const BYTE*)request.sign, 4, request.signLowerBound));
  }
  STEP("Put(Command)", PutLong(dataIn, L"Command", request.command));
  STEP("Put(CommandType)", PutLong(dataIn, L"CommandType", request.commandType));
  STEP("Put(Size)", PutLong(dataIn, L"Size", request.size));
  STEP("Put(wrzBData)",
       PutBytes(dataIn, L"wrzBData", request.data.data(), (ULONG)request.data.size(), 0));
  // The request record travels inside the input parameters as an interface pointer; the log shows
  // the type as 0xD, VT_UNKNOWN.
  V_VT(&inData) = VT_UNKNOWN;
  V_UNKNOWN(&inData) = dataIn;  // no reference of its own, not cleared
  STEP("Put(InData)", inParams->Put(L"InData", 0, &inData, 0));

  STEP("CreateInstanceEnum",
       services->CreateInstanceEnum(methodClassName,
                                    WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                    &instances));
  // Waits two seconds at most. The result is not a step of its own: without an instance the path
  // stays empty and ExecMethod fails instead, as the fault "fw-no-instance" expects.
  instances->Next(2000, 1, &instance, &returned);
  if (returned == 1) {
    instance->Get(L"__PATH", 0, &path, nullptr, nullptr);
    // Only its path is needed, so the instance goes back here and does not appear in the release
    // code below.
    instance->Release();
  }
  STEP("ExecMethod", services->ExecMethod(V_VT(&path) == VT_BSTR ? V_BSTR(&path) : nullptr, method,
                                          0, nullptr, inParams, &outParams, nullptr));

  // ExecMethod can succeed and still give no output parameters. This turns that into a failed step
  // with E_POINTER, 0x80004003, before the reply is set to zeros.
  STEP("output parameters", outParams != nullptr ? S_OK : E_POINTER);
  // From here on the reply reads as zeros unless four valid bytes replace them.
  memset(outcome.reply, 0, sizeof(outcome.reply));
  STEP("Get(OutData)", outParams->Get(L"OutData", 0, &outData, nullptr, nullptr));
  // The reply record arrives as an object inside the value. Anything else is reported like a
  // failed query instead of being used as a pointer.
  STEP("QueryInterface(OutData)",
       V_VT(&outData) == VT_UNKNOWN && V_UNKNOWN(&outData) != nullptr
           ? V_UNKNOWN(&outData)->QueryInterface(IID_IWbemClassObject, (void**)&reply)
           : E_NOINTERFACE);
  STEP("Get(rwReturnCode)", reply->Get(L"rwReturnCode", 0, &value, nullptr, nullptr));
  // Another type leaves the -1, so it cannot pass for the code 0 of a request that was done.
  if (V_VT(&value) == VT_I4) outcome.returnCode = V_I4(&value);
  // The variable is used again for the data, and Get would write over a value that was not freed.
  VariantClear(&value);
  STEP("Get(Data)", reply->Get(L"Data", 0, &value, nullptr, nullptr));
  // Only an array of exactly four elements is taken. The faults that give 8 or 3 bytes therefore
  // end as "ok rc=0 00 00 00 00".
  if (V_VT(&value) == (VT_ARRAY | VT_UI1) && V_ARRAY(&value)->rgsabound[0].cElements == 4) {
    for (LONG i = 0; i < 4; ++i) SafeArrayGetElement(V_ARRAY(&value), &i, &outcome.reply[i]);
  }
#undef STEP

done:
  // Reached both by falling through and by the jumps. On success this is the code of the last Get.
  outcome.hr = hr;
  VariantClear(&value);
  VariantClear(&outData);
  VariantClear(&path);
  // Each pointer is null unless its step was reached and gave something. The variants above and
  // the interfaces here go before COM is left at the end.
  if (reply) reply->Release();
  if (outParams) outParams->Release();
  if (instances) instances->Release();
  if (dataIn) dataIn->Release();
  if (dataInClass) dataInClass->Release();
  if (inParams) inParams->Release();
  if (inParamsClass) inParamsClass->Release();
  if (methodClass) methodClass->Release();
  if (services) services->Release();
  if (locator) locator->Release();
  SysFreeString(ns);
  SysFreeString(methodClassName);
  SysFreeString(requestClassName);
  SysFreeString(method);
  CoUninitialize();
  return outcome;
}

// The call log of one request up to the method, as CallFirmware makes it.
std::vector<std::string> RequestLog(const char* command, const char* data) {
  // The lines are fixed for a request made by Request; only the command and the data bytes vary.
  // In the types, 0x2011 is VT_ARRAY, 0x2000, with VT_UI1, 0x11, and 0x3 is VT_I4. There is no
  // blanket line, since CallFirmware sets none.
  return {"wmi create administrative",
          "wmi connect root\\wmi",
          "wmi get-object wrzBIntM",
          "wmi get-method wrzBIOSInt4",
          "wmi spawn __PARAMETERS",
          "wmi get-object wrzBDataIn",
          "wmi spawn wrzBDataIn",
          "wmi instances wrzBIntM",
          "wmi next InstanceName=ACPI\\PNP0C14\\0_0 Active=true",
          "wmi method wrzBIOSInt4 path=\\\\FWSIM\\root\\wmi:wrzBIntM.InstanceName="
          "\"ACPI\\\\PNP0C14\\\\0_0\"",
          "wmi method in InData vt=0xD class=wrzBDataIn",
          "wmi method in InData.Sign vt=0x2011 [4E 56 46 57]",
          std::string("wmi method in InData.Command vt=0x3 ") + command,
          "wmi method in InData.CommandType vt=0x3 44",
          "wmi method in InData.Size vt=0x3 4",
          std::string("wmi method in InData.wrzBData vt=0x2011 [") + data + "]"};
}

// Takes the first list by value and extends that copy, so the result of RequestLog can be passed
// straight in.
std::vector<std::string> Plus(std::vector<std::string> lines,
                              const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

TEST(FirmwareInterface, Requests) {
  NewState();
  WriteState(L"block", "01 01 00 00\n");
  // A read is answered from the block file; the four zeros that the request carries as data play
  // no part in the answer.
  EXPECT_EQ("ok rc=0 01 01 00 00", Outcome(CallFirmware(Request(kSimCommandRead))));
  EXPECT_EQ(
      Joined(Plus(RequestLog("1", "00 00 00 00"),
                  {"fw read 01 01 00 00", "wmi method reply rwReturnCode=0 Data=[01 01 00 00]"})),
      TakeLog());

  // A write keeps what it is given; the automation object sees it too.
  WriteState(L"block", "01 01 00 5A\n");
  EXPECT_EQ("ok rc=0 01 00 00 5A",
            Outcome(CallFirmware(Request(kSimCommandWrite, {0x01, 0x00, 0x00, 0x5A}))));
  // The write reached the same file that the automation object uses, in the same form.
  EXPECT_EQ("01 00 00 5A\n", ReadState(L"block"));
  EXPECT_EQ(
      Joined(Plus(RequestLog("2", "01 00 00 5A"),
                  {"fw write 01 00 00 5A", "wmi method reply rwReturnCode=0 Data=[01 00 00 5A]"})),
      TakeLog());
  // CallFirmware has left COM again, so the thread can enter it anew, now single-threaded as the
  // automation object's cases do.
  if (SUCCEEDED(CoInitialize(nullptr))) {
    EXPECT_EQ("vt=0x2011 dims=1 lb=0 n=4 01 00 00 5A", GetShape());
    CoUninitialize();
  }
  EXPECT_LOG("create", "get 01 00 00 5A");
}

// Each request differs from an acceptable one in a single point, so the logged reason shows which
// rule refused it.
TEST(FirmwareInterface, RefusedRequests) {
  NewState();
  WriteState(L"block", "01 01 00 5A\n");
  const struct {
    const char* name;
    FirmwareRequest request;
    const char* logged;  // the firmware's line
  } cases[] = {
      {"wrong signature",
       {kSimCommandRead, {0, 0, 0, 0}, "NVFX", 0, kSimThermalCommandType, kSimBlockRequestSize},
       "fw refused signature"},
      {"no signature",
       {kSimCommandWrite, {1, 0, 0, 0}, nullptr, 0, kSimThermalCommandType, kSimBlockRequestSize},
       "fw refused signature"},
      {"other command",
       {3, {0, 0, 0, 0}, SIM_FIRMWARE_SIGNATURE, 0, kSimThermalCommandType, kSimBlockRequestSize},
       "fw refused command 3"},
      {"other command type",
       {kSimCommandRead, {0, 0, 0, 0}, SIM_FIRMWARE_SIGNATURE, 0, 45, kSimBlockRequestSize},
       "fw refused command type 45"},
      {"other size",
       {kSimCommandRead, {0, 0, 0, 0}, SIM_FIRMWARE_SIGNATURE, 0, kSimThermalCommandType, 8},
       "fw refused size 8"},
      {"short data to write",
       {kSimCommandWrite,
        {1, 0, 0},
        SIM_FIRMWARE_SIGNATURE,
        0,
        kSimThermalCommandType,
        kSimBlockRequestSize},
       "fw refused data"},
  };
  for (const auto& c : cases) {
    // Adds the row's name to a failure message; the rows share the same lines of code.
    SCOPED_TRACE(c.name);
    // A refusal is not a COM error: all steps succeed, and only the return code 1, with zeros as
    // data, tells the caller.
    EXPECT_EQ("ok rc=1 00 00 00 00", Outcome(CallFirmware(c.request)));
    std::string log = TakeLog();
    // The line breaks around the text make it match whole lines, with the reply directly after the
    // firmware's reason.
    EXPECT_TRUE(log.find(std::string("\n") + c.logged +
                         "\nwmi method reply rwReturnCode=1 "
                         "Data=[00 00 00 00]\n") != std::string::npos);
    // Two of the refused requests are writes, and they must leave the block as it was.
    EXPECT_EQ("01 01 00 5A\n", ReadState(L"block"));
  }

  // The firmware reads the bytes from the array's first element on.
  SCOPED_TRACE("signature from index 1");
  FirmwareRequest fromOne = Request(kSimCommandRead);
  fromOne.signLowerBound = 1;
  EXPECT_EQ("ok rc=0 01 01 00 5A", Outcome(CallFirmware(fromOne)));
  // The log names the lower bound only when it is not 0; the same line in RequestLog has no "lb".
  EXPECT_TRUE(TakeLog().find("\nwmi method in InData.Sign vt=0x2011 lb=1 [4E 56 46 57]\n") !=
              std::string::npos);
}

// One fault for each step of CallFirmware, and then faults in the firmware's answer.
TEST(FirmwareInterface, Faults) {
  NewState();
  WriteState(L"block", "01 01 00 00\n");
  // In the expected outcomes the reply shows how far the request came: EE bytes for each step up
  // to the check for output parameters, zeros once these had arrived.
  const struct {
    const char* fault;
    const char* outcome;
    const char* logged;  // a line of the call log
  } cases[] = {
      {"wmi-create 0x80040154 administrative",
       "CoCreateInstance failed 0x80040154, reply EE EE EE EE",
       "wmi create administrative failed 0x80040154"},
      {"wmi-connect 0x8004100E root\\wmi", "ConnectServer failed 0x8004100E, reply EE EE EE EE",
       "wmi connect failed 0x8004100E"},
      {"wmi-get-object 0x80041002 wrzBIntM",
       "GetObject(wrzBIntM) failed 0x80041002, reply EE EE EE EE",
       "wmi get-object wrzBIntM failed 0x80041002"},
      {"wmi-get-method 0x80041002", "GetMethod failed 0x80041002, reply EE EE EE EE",
       "wmi get-method wrzBIOSInt4 failed 0x80041002"},
      {"wmi-spawn 0x80041001 __PARAMETERS",
       "SpawnInstance(InData) failed 0x80041001, reply EE EE EE EE",
       "wmi spawn __PARAMETERS failed 0x80041001"},
      {"wmi-get-object 0x80041002 wrzBDataIn",
       "GetObject(wrzBDataIn) failed 0x80041002, reply EE EE EE EE",
       "wmi get-object wrzBDataIn failed 0x80041002"},
      {"wmi-spawn 0x80041001 wrzBDataIn",
       "SpawnInstance(wrzBDataIn) failed 0x80041001, reply EE EE EE EE",
       "wmi spawn wrzBDataIn failed 0x80041001"},
      {"wmi-instances 0x80041010", "CreateInstanceEnum failed 0x80041010, reply EE EE EE EE",
       "wmi instances wrzBIntM failed 0x80041010"},
      // Without an instance the method has no object to run on.
      {"fw-no-instance", "ExecMethod failed 0x8004103A, reply EE EE EE EE",
       "wmi method invalid path"},
      {"wmi-method 0x80041008 wrzBIOSInt4", "ExecMethod failed 0x80041008, reply EE EE EE EE",
       "wmi method wrzBIOSInt4 failed 0x80041008"},
      {"fw-no-outdata", "Get(OutData) failed 0x80041002, reply 00 00 00 00",
       "wmi method reply no OutData"},
      {"fw-no-outparams", "output parameters failed 0x80004003, reply EE EE EE EE",
       "wmi method reply no output parameters"},
      {"fw-data-length 8", "ok rc=0 00 00 00 00",
       "wmi method reply rwReturnCode=0 Data=[01 01 00 00 00 00 00 00]"},
      {"fw-data-length 3", "ok rc=0 00 00 00 00",
       "wmi method reply rwReturnCode=0 Data=[01 01 00]"},
      {"fw-refuse", "ok rc=1 00 00 00 00", "fw refused (fw-refuse)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    WriteState(L"faults", std::string(c.fault) + " count=1\n");
    EXPECT_EQ(c.outcome, Outcome(CallFirmware(Request(kSimCommandRead))));
    // The added line break lets the first line of the log match as well; the one for the failed
    // creation has no other line before it.
    EXPECT_TRUE(("\n" + TakeLog()).find(std::string("\n") + c.logged + "\n") != std::string::npos);
    EXPECT_EQ("", ReadState(L"faults"));  // used up: the next request works
    // The same request again, now without a fault, shows that the failure left nothing behind that
    // hinders the next one.
    EXPECT_EQ("ok rc=0 01 01 00 00", Outcome(CallFirmware(Request(kSimCommandRead))));
    TakeLog();
  }

  // A fault that names another namespace, class or locator leaves this
  // request alone.
  SCOPED_TRACE("faults for other names");
  // These lines have no count, so they stay in force for both calls below.
  WriteState(L"faults",
             "wmi-connect 0x8004100E ROOT\\CIMV2\nwmi-get-object 0x80041002 Win32_BIOS\n"
             "wmi-create 0x80040154 locator\n");
  EXPECT_EQ("ok rc=0 01 01 00 00", Outcome(CallFirmware(Request(kSimCommandRead))));
  // Shows that the fault for the other locator was really in force: it stops the machine query,
  // which creates that one, but not the firmware request before it.
  EXPECT_EQ("CoCreateInstance failed 0x80040154", Outcome(RunMachineQuery()));
  TakeLog();
}

// The namespace's objects one by one: unknown names, property types and calls of the method that
// must be refused. CallFirmware does not reach these, as it uses valid names throughout.
TEST(FirmwareInterface, Objects) {
  NewState();
  HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (!HR_HOLDS(S_OK, hr)) return;
  IWbemLocator* locator = nullptr;
  IWbemServices* services = nullptr;
  IWbemClassObject* object = nullptr;
  IWbemClassObject* signature = nullptr;
  IWbemClassObject* instance = nullptr;
  BSTR ns = SysAllocString(SIM_FIRMWARE_NAMESPACE);
  BSTR unknownClass = SysAllocString(L"wrzBOther");
  BSTR requestClass = SysAllocString(SIM_REQUEST_CLASS);
  BSTR methodClass = SysAllocString(SIM_METHOD_CLASS);
  BSTR method = SysAllocString(SIM_FIRMWARE_METHOD);
  BSTR otherMethod = SysAllocString(L"wrzBIOSInt8");
  BSTR path = SysAllocString(SIM_METHOD_INSTANCE_PATH);
  if (HR_HOLDS(S_OK, CoCreateInstance(CLSID_WbemAdministrativeLocator, nullptr,
                                      CLSCTX_INPROC_SERVER, IID_IWbemLocator, (void**)&locator)) &&
      HR_HOLDS(S_OK, locator->ConnectServer(ns, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                            &services))) {
    // An unknown class gives WBEM_E_NOT_FOUND when it is fetched but WBEM_E_INVALID_CLASS when its
    // instances are listed.
    EXPECT_HR(WBEM_E_NOT_FOUND, services->GetObject(unknownClass, 0, nullptr, &object, nullptr));
    EXPECT_TRUE(object == nullptr);
    IEnumWbemClassObject* none = nullptr;
    EXPECT_HR(WBEM_E_INVALID_CLASS, services->CreateInstanceEnum(unknownClass, 0, nullptr, &none));
    EXPECT_TRUE(none == nullptr);
    // The method's input takes an embedded object; its output gives one.
    if (HR_HOLDS(S_OK, services->GetObject(methodClass, 0, nullptr, &object, nullptr))) {
      EXPECT_HR(WBEM_E_NOT_FOUND, object->GetMethod(L"wrzBIOSInt8", 0, &signature, nullptr));
      if (HR_HOLDS(S_OK, object->GetMethod(SIM_FIRMWARE_METHOD, 0, &signature, nullptr))) {
        CIMTYPE type = 0;
        VARIANT value;
        EXPECT_HR(S_OK, signature->Get(L"InData", 0, &value, &type, nullptr));
        // The input parameter is typed as an embedded object, which is why CallFirmware may put
        // the request record into it.
        EXPECT_TRUE(type == CIM_OBJECT);
        VariantClear(&value);
        signature->Release();
      }
      object->Release();
      // The pointer is used again below and released at the end if set; left as it was, it could
      // be released twice.
      object = nullptr;
    }
    // Instances of the request class take only its own properties.
    if (HR_HOLDS(S_OK, services->GetObject(requestClass, 0, nullptr, &object, nullptr)) &&
        HR_HOLDS(S_OK, object->SpawnInstance(0, &instance))) {
      // The name lacks a letter and so is none of the class's properties; it must be refused, not
      // added to the instance.
      EXPECT_HR(WBEM_E_NOT_FOUND, PutLong(instance, L"Comand", 1));
      EXPECT_HR(S_OK, PutLong(instance, L"Command", 1));
    }
    // Other methods, and the method on the class, are refused.
    EXPECT_HR(WBEM_E_INVALID_METHOD,
              services->ExecMethod(path, otherMethod, 0, nullptr, nullptr, &signature, nullptr));
    // The path names the class and not its instance, which is the object that the method runs on.
    EXPECT_HR(WBEM_E_INVALID_OBJECT_PATH,
              services->ExecMethod(methodClass, method, 0, nullptr, nullptr, &signature, nullptr));
    // Path and method are right here, and only the input parameters are lacking. The log therefore
    // shows the accepted path first and the refusal after it.
    EXPECT_HR(WBEM_E_INVALID_PARAMETER,
              services->ExecMethod(path, method, 0, nullptr, nullptr, &signature, nullptr));
    // The variable still held the address of the object released above, so null shows that the
    // refused calls cleared their output.
    EXPECT_TRUE(signature == nullptr);
  }
  if (instance) instance->Release();
  if (object) object->Release();
  if (services) services->Release();
  if (locator) locator->Release();
  SysFreeString(ns);
  SysFreeString(unknownClass);
  SysFreeString(requestClass);
  SysFreeString(methodClass);
  SysFreeString(method);
  SysFreeString(otherMethod);
  SysFreeString(path);
  CoUninitialize();
  EXPECT_LOG("wmi create administrative", "wmi connect root\\wmi",
             "wmi get-object unknown wrzBOther", "wmi instances unknown wrzBOther",
             "wmi get-object wrzBIntM", "wmi get-method unknown wrzBIOSInt8",
             "wmi get-method wrzBIOSInt4", "wmi get-object wrzBDataIn", "wmi spawn wrzBDataIn",
             "wmi put unknown property wrzBDataIn.Comand", "wmi method unknown wrzBIOSInt8",
             "wmi method wrzBIOSInt4 path=wrzBIntM", "wmi method invalid path",
             "wmi method wrzBIOSInt4 path=\\\\FWSIM\\root\\wmi:wrzBIntM.InstanceName="
             "\"ACPI\\\\PNP0C14\\\\0_0\"",
             "wmi method no input parameters");
}

// ---- the Task Scheduler double, used as the setup action uses it ----

const wchar_t kTaskName[] = L"Norvane Ambrisk Start at Logon";
// Where the task of that name is kept in the state folder: the scheduler's folders are real
// folders under "tasks", and each task is a file.
const wchar_t kTaskFile[] = L"tasks\\Norvane\\Norvane Ambrisk\\Norvane Ambrisk Start at Logon";

// Holds what one task-scheduler operation obtained; releases it all.
struct SchedulerCall {
  // All start as null, so an operation may stop after any step and the destructor releases what
  // there is. A pointer added here has to be added to the destructor's list too.
  ITaskService* service = nullptr;
  ITaskFolder* root = nullptr;
  ITaskFolder* maker = nullptr;
  ITaskFolder* product = nullptr;
  ITaskDefinition* definition = nullptr;
  IRegistrationInfo* info = nullptr;
  ITaskSettings* settings = nullptr;
  IIdleSettings* idle = nullptr;
  ITriggerCollection* triggers = nullptr;
  ITrigger* trigger = nullptr;
  ISimLogonTrigger* logon = nullptr;
  IActionCollection* actions = nullptr;
  IAction* action = nullptr;
  IExecAction* exec = nullptr;
  IPrincipal* principal = nullptr;
  IRegisteredTaskCollection* tasks = nullptr;
  ITaskFolderCollection* folders = nullptr;
  IRegisteredTask* registered = nullptr;
  bool initialized = false;

  SchedulerCall() {
    initialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    // The result does not matter: a later operation in the same process cannot set the security
    // again, and works with what is set.
    CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT_PRIVACY,
                         RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
  }
  ~SchedulerCall() {
    // Listed from the last obtained to the first, so the parts go before the definition and the
    // service that they came from.
    IUnknown* held[] = {registered, folders,    tasks,   principal, exec, action,
                        actions,    logon,      trigger, triggers,  idle, settings,
                        info,       definition, product, maker,     root, service};
    for (IUnknown* object : held) {
      if (object != nullptr) object->Release();
    }
    // After the releases, since the objects' code may be unloaded with COM. When entering COM
    // failed there is nothing to leave.
    if (initialized) CoUninitialize();
  }
};

// A string argument that frees itself.
struct Text {
  // Lets string literals be passed where the interfaces want a BSTR. A temporary lives until the
  // end of the full expression, so the string is valid for the whole call.
  BSTR value;
  // A null text stays a null BSTR and does not become an empty string; the two are logged
  // differently.
  explicit Text(const wchar_t* text) : value(text ? SysAllocString(text) : nullptr) {}
  // SysFreeString accepts null.
  ~Text() { SysFreeString(value); }
  operator BSTR() const { return value; }
};

// For the optional arguments of the scheduler's methods: VT_EMPTY stands for "not given", for
// example this computer and the current user in Connect.
VARIANT Empty() {
  VARIANT value;
  VariantInit(&value);
  return value;
}

// "ok", or the first step that failed with its HRESULT.
struct TaskOutcome {
  // Collects the result of a chain of steps joined with &&. The chain is what keeps later calls
  // from being made, since an argument is evaluated before Step can look at it.
  std::string text = "ok";
  bool Step(const char* name, HRESULT hr) {
    // The first failure stays; a step tried after it neither replaces the text nor counts as done.
    if (text != "ok") return false;
    if (SUCCEEDED(hr)) return true;
    // The longest step name has 29 characters, so with the code the text has 47.
    char line[96];
    snprintf(line, sizeof(line), "%s failed 0x%08lX", name, (unsigned long)hr);
    text = line;
    return false;
  }
};

HRESULT Connect(SchedulerCall& s) {
  // For the cases that do not look at creation and connection apart; AddLogonTask makes them two
  // steps, to tell their faults apart.
  HRESULT hr = CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                IID_ITaskService, (void**)&s.service);
  if (SUCCEEDED(hr)) hr = s.service->Connect(Empty(), Empty(), Empty(), Empty());
  return hr;
}

// Opens a folder in a parent, making it when it cannot be opened.
HRESULT OpenOrCreate(ITaskFolder* parent, const wchar_t* name, ITaskFolder** folder) {
  Text text(name);
  // Any failure to open leads to an attempt to create, whose result is then the one reported. In
  // the log a new folder shows as a failed "get-folder" followed by "create-folder".
  if (SUCCEEDED(parent->GetFolder(text, folder))) return S_OK;
  return parent->CreateFolder(text, Empty(), folder);
}

// The logon task's registration, step by step as the setup action makes it;
// every step must succeed here.
std::string AddLogonTask(
    const wchar_t* programPath = L"C:\\Program Files\\Norvane\\Norvane Ambrisk\\Ambrisk.exe") {
  // Releases all objects and leaves COM when the function returns, whichever step it ended at.
  SchedulerCall s;
  TaskOutcome o;
  Text root(L"\\"), name(kTaskName);
  // Each step uses a pointer that the one before filled; && runs them strictly in order and stops
  // at the first failure.
  o.Step("CoCreateInstance", CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                              IID_ITaskService, (void**)&s.service)) &&
      o.Step("Connect", s.service->Connect(Empty(), Empty(), Empty(), Empty())) &&
      o.Step("GetFolder(root)", s.service->GetFolder(root, &s.root)) &&
      o.Step("maker folder", OpenOrCreate(s.root, L"Norvane", &s.maker)) &&
      o.Step("product folder", OpenOrCreate(s.maker, L"Norvane Ambrisk", &s.product));
  // Stands outside the chain because deleting fails when the task is registered for the first
  // time, which is no error. The pointer is null when the chain above stopped early.
  if (s.product != nullptr) s.product->DeleteTask(name, 0);
  // Goes on only when the folders are there. The null user of the logon trigger means any user,
  // and it is kept in the task's file as "<null>".
  o.text == "ok" && o.Step("NewTask", s.service->NewTask(0, &s.definition)) &&
      o.Step("RegistrationInfo", s.definition->get_RegistrationInfo(&s.info)) &&
      o.Step("Author", s.info->put_Author(Text(L"Norvane Inc."))) &&
      o.Step("Date", s.info->put_Date(Text(L"2013-05-01T02:10:00"))) &&
      o.Step("Description", s.info->put_Description(Text(L"Start Norvane Ambrisk at Logon"))) &&
      o.Step("Settings", s.definition->get_Settings(&s.settings)) &&
      o.Step("MultipleInstances", s.settings->put_MultipleInstances(TASK_INSTANCES_PARALLEL)) &&
      o.Step("DisallowStartIfOnBatteries",
             s.settings->put_DisallowStartIfOnBatteries(VARIANT_FALSE)) &&
      o.Step("StopIfGoingOnBatteries", s.settings->put_StopIfGoingOnBatteries(VARIANT_FALSE)) &&
      o.Step("ExecutionTimeLimit", s.settings->put_ExecutionTimeLimit(Text(L"PT0S"))) &&
      o.Step("IdleSettings", s.settings->get_IdleSettings(&s.idle)) &&
      o.Step("StopOnIdleEnd", s.idle->put_StopOnIdleEnd(VARIANT_FALSE)) &&
      o.Step("Triggers", s.definition->get_Triggers(&s.triggers)) &&
      o.Step("Create(trigger)", s.triggers->Create(TASK_TRIGGER_LOGON, &s.trigger)) &&
      o.Step("QueryInterface(ILogonTrigger)",
             s.trigger->QueryInterface(IID_SimLogonTrigger, (void**)&s.logon)) &&
      o.Step("UserId", s.logon->put_UserId(nullptr)) &&
      o.Step("Delay", s.logon->put_Delay(Text(L"PT30S"))) &&
      o.Step("Actions", s.definition->get_Actions(&s.actions)) &&
      o.Step("Create(action)", s.actions->Create(TASK_ACTION_EXEC, &s.action)) &&
      o.Step("QueryInterface(IExecAction)",
             s.action->QueryInterface(IID_IExecAction, (void**)&s.exec)) &&
      o.Step("Path", s.exec->put_Path(Text(programPath))) &&
      o.Step("Arguments", s.exec->put_Arguments(Text(L"/byrunkey"))) &&
      o.Step("Principal", s.definition->get_Principal(&s.principal)) &&
      o.Step("Id", s.principal->put_Id(Text(L"AllUsers")));
  if (o.text == "ok") {
    VARIANT user;
    VariantInit(&user);
    V_VT(&user) = VT_BSTR;
    // The well-known identifier of the built-in Users group, which fits the group logon type given
    // below.
    V_BSTR(&user) = SysAllocString(L"S-1-5-32-545");
    VARIANT sddl;
    VariantInit(&sddl);
    V_VT(&sddl) = VT_BSTR;
    V_BSTR(&sddl) = SysAllocString(L"");
    // TASK_CREATE_OR_UPDATE is 6 and TASK_LOGON_GROUP is 4, the numbers that the call log and the
    // task's file show.
    o.Step("RegisterTaskDefinition",
           s.product->RegisterTaskDefinition(name, s.definition, TASK_CREATE_OR_UPDATE, user,
                                             Empty(), TASK_LOGON_GROUP, sddl, &s.registered));
    // The two values are the caller's and are freed after a failed registration as well.
    VariantClear(&user);
    VariantClear(&sddl);
  }
  return o.text;
}

// Counts of a folder's tasks (hidden ones with TASK_ENUM_HIDDEN) and
// sub-folders.
HRESULT CountContent(ITaskFolder* folder, LONG taskFlags, LONG* tasks, LONG* folders) {
  // Four calls that can each fail by a fault of their own; the first failure is returned, and the
  // counts not yet read keep what the caller had in them.
  IRegisteredTaskCollection* taskList = nullptr;
  ITaskFolderCollection* folderList = nullptr;
  HRESULT hr = folder->GetTasks(taskFlags, &taskList);
  if (SUCCEEDED(hr)) hr = taskList->get_Count(tasks);
  if (SUCCEEDED(hr)) hr = folder->GetFolders(0, &folderList);
  if (SUCCEEDED(hr)) hr = folderList->get_Count(folders);
  // Released here in either case, so a failure at the second list does not keep the first.
  if (taskList) taskList->Release();
  if (folderList) folderList->Release();
  return hr;
}

// The removal, step by step as the setup action makes it: the task, then
// the product folder and the maker folder when they are empty.
std::string DeleteLogonTask(const wchar_t* makerName) {
  SchedulerCall s;
  TaskOutcome o;
  Text root(L"\\"), maker(makerName), product(L"Norvane Ambrisk"), name(kTaskName);
  // On failure the text already names the step, so it is returned as it is.
  if (!(o.Step("Connect", Connect(s)) &&
        o.Step("GetFolder(root)", s.service->GetFolder(root, &s.root)))) {
    return o.text;
  }
  // When a folder cannot be opened, for whatever reason, there is nothing to remove; a denied
  // access ends the same way as an absent folder.
  if (FAILED(s.root->GetFolder(maker, &s.maker))) return "no maker folder";
  if (FAILED(s.maker->GetFolder(product, &s.product))) return "no product folder";
  // The result is ignored, and the count decides: a task that could not be deleted is still
  // counted and so keeps its folder.
  s.product->DeleteTask(name, 0);
  LONG tasks = -1, folders = -1;
  // Hidden tasks are counted too; otherwise a folder with only a hidden task would be taken for
  // empty.
  if (!o.Step("count product folder",
              CountContent(s.product, TASK_ENUM_HIDDEN, &tasks, &folders))) {
    return o.text;
  }
  if (tasks != 0 || folders != 0) return "product folder kept";
  // A failure shows in the next count: the product folder is then still a sub-folder of the maker
  // folder, and the outcome is "maker folder kept".
  s.maker->DeleteFolder(product, 0);
  if (!o.Step("count maker folder", CountContent(s.maker, TASK_ENUM_HIDDEN, &tasks, &folders))) {
    return o.text;
  }
  if (tasks != 0 || folders != 0) return "maker folder kept";
  // The result is not looked at; the removal case checks in the state folder what is really gone.
  s.root->DeleteFolder(maker, 0);
  return "both removed";
}

// Answers for files and folders alike.
bool StateExists(const wchar_t* path) {
  return GetFileAttributesW(StatePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Makes one level only, so a parent has to be made first. A folder that exists already is left as
// it is.
void MakeStateFolder(const wchar_t* path) { CreateDirectoryW(StatePath(path).c_str(), nullptr); }

// A task file as a seeding tool writes it.
void SeedTask(const wchar_t* path, bool hidden) {
  // Type 9 is the logon trigger and action type 0 the start of a program. The line for a hidden
  // task is written only when it is one.
  WriteState(path, std::string("trigger1.Type=9\naction1.Type=0\naction1.Path=C:\\x.exe\n") +
                       (hidden ? "settings.Hidden=true\n" : ""));
}

// The whole file that AddLogonTask must leave, in the order the lines are kept: the registration's
// arguments, then the definition's parts. The numbers are the scheduler's constants: flags 6 for
// create or update, logon type 4 for a group, MultipleInstances 0 for parallel; vt 0x8 is a
// string. A step changed in AddLogonTask changes this text.
const char kRegisteredTask[] =
    "registration.flags=6\n"
    "registration.logonType=4\n"
    "registration.user.vt=0x8\n"
    "registration.user=S-1-5-32-545\n"
    "registration.password.vt=0x0\n"
    "registration.sddl.vt=0x8\n"
    "registration.sddl=\n"
    "info.Author=Norvane Inc.\n"
    "info.Date=2013-05-01T02:10:00\n"
    "info.Description=Start Norvane Ambrisk at Logon\n"
    "settings.MultipleInstances=0\n"
    "settings.DisallowStartIfOnBatteries=false\n"
    "settings.StopIfGoingOnBatteries=false\n"
    "settings.ExecutionTimeLimit=PT0S\n"
    "idle.StopOnIdleEnd=false\n"
    "trigger1.Type=9\n"
    "trigger1.UserId=<null>\n"
    "trigger1.Delay=PT30S\n"
    "action1.Type=0\n"
    "action1.Path=C:\\Program Files\\Norvane\\Norvane Ambrisk\\Ambrisk.exe\n"
    "action1.Arguments=/byrunkey\n"
    "principal.Id=AllUsers\n";

TEST(TaskScheduler, Registration) {
  NewState();
  // The folder "tasks" does not exist yet, so this registration builds the tree from nothing.
  EXPECT_EQ("ok", AddLogonTask());
  EXPECT_EQ(kRegisteredTask, ReadState(kTaskFile));
  // In a new state both folders fail to open with ERROR_FILE_NOT_FOUND, 0x80070002, and are
  // created; the deletion of the old task fails in the same way, and the registration goes on.
  EXPECT_LOG("tasks create",
             "tasks connect server=vt=0x0 user=vt=0x0 domain=vt=0x0 password=vt=0x0",
             "tasks get-folder \\", "tasks get-folder \\Norvane failed 0x80070002",
             "tasks create-folder \\Norvane sddl=vt=0x0",
             "tasks get-folder \\Norvane\\Norvane Ambrisk failed 0x80070002",
             "tasks create-folder \\Norvane\\Norvane Ambrisk sddl=vt=0x0",
             "tasks delete-task \\Norvane\\Norvane Ambrisk\\Norvane Ambrisk Start at Logon failed "
             "0x80070002",
             "tasks new-task flags=0", "tasks get RegistrationInfo",
             "tasks put info.Author=Norvane Inc.", "tasks put info.Date=2013-05-01T02:10:00",
             "tasks put info.Description=Start Norvane Ambrisk at Logon", "tasks get Settings",
             "tasks put settings.MultipleInstances=0",
             "tasks put settings.DisallowStartIfOnBatteries=false",
             "tasks put settings.StopIfGoingOnBatteries=false",
             "tasks put settings.ExecutionTimeLimit=PT0S", "tasks get IdleSettings",
             "tasks put idle.StopOnIdleEnd=false", "tasks get Triggers",
             "tasks create-trigger type=9", "tasks put trigger.UserId=<null>",
             "tasks put trigger.Delay=PT30S", "tasks get Actions", "tasks create-action type=0",
             "tasks put action.Path=C:\\Program Files\\Norvane\\Norvane Ambrisk\\Ambrisk.exe",
             "tasks put action.Arguments=/byrunkey", "tasks get Principal",
             "tasks put principal.Id=AllUsers",
             "tasks register \\Norvane\\Norvane Ambrisk\\Norvane Ambrisk Start at Logon flags=6 "
             "logon=4 user=vt=0x8 \"S-1-5-32-545\" password=vt=0x0 sddl=vt=0x8 \"\"");

  // Again: the folders are found, the task is deleted and registered anew.
  EXPECT_EQ("ok", AddLogonTask(L"C:\\Other\\Ambrisk.exe"));
  std::string log = TakeLog();
  // The three lines stand together: both folders open at once, with no creation between them, and
  // this time the deletion succeeds.
  EXPECT_TRUE(
      log.find("tasks get-folder \\Norvane\ntasks get-folder \\Norvane\\Norvane Ambrisk\n"
               "tasks delete-task \\Norvane\\Norvane Ambrisk\\Norvane Ambrisk Start at Logon "
               "flags=0\n") != std::string::npos);
  // The file has the new path, so the second registration replaced the first.
  EXPECT_TRUE(ReadState(kTaskFile).find("action1.Path=C:\\Other\\Ambrisk.exe\n") !=
              std::string::npos);

  // A value with a line end stays on its line.
  {
    // In a block of its own, so that the objects are released and COM is left before the file is
    // checked.
    SchedulerCall s;
    Text root(L"\\"), name(L"Lines");
    if (HR_HOLDS(S_OK, Connect(s)) && HR_HOLDS(S_OK, s.service->GetFolder(root, &s.root)) &&
        HR_HOLDS(S_OK, s.service->NewTask(0, &s.definition)) &&
        HR_HOLDS(S_OK, s.definition->get_RegistrationInfo(&s.info)) &&
        HR_HOLDS(S_OK, s.info->put_Description(Text(L"two\r\nlines"))) &&
        HR_HOLDS(S_OK, s.definition->get_Actions(&s.actions)) &&
        HR_HOLDS(S_OK, s.actions->Create(TASK_ACTION_EXEC, &s.action))) {
      // The last argument, for the registered task, may be null when the caller does not need it.
      EXPECT_HR(S_OK,
                s.root->RegisterTaskDefinition(name, s.definition, TASK_CREATE, Empty(), Empty(),
                                               TASK_LOGON_INTERACTIVE_TOKEN, Empty(), nullptr));
    }
  }
  // The file has one value per line, so the carriage return and line feed are written as the texts
  // \x0D and \x0A.
  EXPECT_TRUE(ReadState(L"tasks\\Lines").find("info.Description=two\\x0D\\x0Alines\n") !=
              std::string::npos);
  TakeLog();
}

// Checks that the removal takes away only what is its own: the third seed in a row is the thing
// that must keep a folder.
TEST(TaskScheduler, Removal) {
  const struct {
    const char* name;
    // Unused places are null and skipped. Folders come before what is put into them, because each
    // is made on its own.
    const wchar_t* seeds[3];  // folders end in "\", tasks do not
    const char* outcome;
    bool productLeft, makerLeft;
  } cases[] = {
      {"nothing to remove", {}, "no maker folder", false, false},
      {"empty folders",
       {L"tasks\\Norvane\\", L"tasks\\Norvane\\Norvane Ambrisk\\"},
       "both removed",
       false,
       false},
      {"hidden task beside ours",
       {L"tasks\\Norvane\\", L"tasks\\Norvane\\Norvane Ambrisk\\",
        L"tasks\\Norvane\\Norvane Ambrisk\\Maintenance"},
       "product folder kept",
       true,
       true},
      {"another product's folder",
       {L"tasks\\Norvane\\", L"tasks\\Norvane\\Norvane Ambrisk\\", L"tasks\\Norvane\\Other\\"},
       "maker folder kept",
       false,
       true},
      {"another product's task",
       {L"tasks\\Norvane\\", L"tasks\\Norvane\\Norvane Ambrisk\\", L"tasks\\Norvane\\Updater"},
       "maker folder kept",
       false,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NewState();
    // Each row with seeds starts from a complete registration, which makes the first two folders
    // already; seeding these again has no effect.
    if (c.seeds[0] != nullptr) {
      EXPECT_EQ("ok", AddLogonTask());
    }
    for (const wchar_t* seed : c.seeds) {
      if (seed == nullptr) continue;
      size_t n = wcslen(seed);
      // A closing backslash marks a folder and is cut off before it is made, so "tasks\Norvane\"
      // becomes "tasks\Norvane".
      if (seed[n - 1] == L'\\') {
        MakeStateFolder(std::wstring(seed, n - 1).c_str());
      } else {
        // Hidden, so that a count without TASK_ENUM_HIDDEN would overlook it and the folder would
        // wrongly go.
        SeedTask(seed, true);
      }
    }
    TakeLog();
    EXPECT_EQ(c.outcome, DeleteLogonTask(L"Norvane"));
    // The task itself is gone in all rows, also where its folder is kept.
    EXPECT_TRUE(!StateExists(kTaskFile));
    // Compared with the files on disk, so a wrong outcome text and a wrong removal are told apart.
    EXPECT_TRUE(StateExists(L"tasks\\Norvane\\Norvane Ambrisk") == c.productLeft);
    EXPECT_TRUE(StateExists(L"tasks\\Norvane") == c.makerLeft);
  }
  // The counts in the call log, hidden tasks left out without TASK_ENUM_HIDDEN.
  NewState();
  // No registration ran in this state, so the tree is built by hand from the top.
  MakeStateFolder(L"tasks");
  MakeStateFolder(L"tasks\\Corvanta");
  SeedTask(L"tasks\\Corvanta\\Visible", false);
  SeedTask(L"tasks\\Corvanta\\Hidden", true);
  MakeStateFolder(L"tasks\\Corvanta\\Sub");
  {
    SchedulerCall s;
    Text path(L"\\Corvanta");
    LONG tasks = -1, folders = -1;
    if (HR_HOLDS(S_OK, Connect(s)) && HR_HOLDS(S_OK, s.service->GetFolder(path, &s.maker))) {
      EXPECT_HR(S_OK, CountContent(s.maker, 0, &tasks, &folders));
      // Of the two tasks only the visible one counts; the sub-folder is counted apart from them.
      EXPECT_TRUE(tasks == 1 && folders == 1);
      EXPECT_HR(S_OK, CountContent(s.maker, TASK_ENUM_HIDDEN, &tasks, &folders));
      EXPECT_TRUE(tasks == 2);
      // The method has no flags, so any other value than 0 is refused; it is logged as a failed
      // "get-folders".
      EXPECT_HR(E_INVALIDARG, s.maker->GetFolders(1, &s.folders));
    }
  }
  EXPECT_LOG("tasks create",
             "tasks connect server=vt=0x0 user=vt=0x0 domain=vt=0x0 password=vt=0x0",
             "tasks get-folder \\Corvanta", "tasks get-tasks \\Corvanta flags=0",
             "tasks task-count \\Corvanta 1", "tasks get-folders \\Corvanta flags=0",
             "tasks folder-count \\Corvanta 1", "tasks get-tasks \\Corvanta flags=1",
             "tasks task-count \\Corvanta 2", "tasks get-folders \\Corvanta flags=0",
             "tasks folder-count \\Corvanta 1", "tasks get-folders \\Corvanta failed 0x80070057");
}

// Stops the registration and then the removal at one call after another, and checks that the
// failure is reported from the right step.
TEST(TaskScheduler, Faults) {
  NewState();
  // The order of the rows matters, because all of them work on the same state. The fault for
  // creating \Norvane comes while that folder does not exist; the row after it makes \Norvane and
  // fails at the folder below. From the row for NewTask on, both are there and the creation faults
  // could no longer strike.
  const struct {
    const char* fault;
    const char* outcome;
    const char* logged;
  } cases[] = {
      {"tasks-create 0x80040154", "CoCreateInstance failed 0x80040154",
       "tasks create failed 0x80040154"},
      {"tasks-connect 0x80070005", "Connect failed 0x80070005", "tasks connect failed 0x80070005"},
      {"tasks-get-folder 0x80070005 \\", "GetFolder(root) failed 0x80070005",
       "tasks get-folder \\ failed 0x80070005"},
      {"tasks-create-folder 0x80070005 \\Norvane", "maker folder failed 0x80070005",
       "tasks create-folder \\Norvane failed 0x80070005"},
      {"tasks-create-folder 0x80070005 \\Norvane\\Norvane Ambrisk",
       "product folder failed 0x80070005",
       "tasks create-folder \\Norvane\\Norvane Ambrisk failed 0x80070005"},
      {"tasks-new-task 0x8007000E", "NewTask failed 0x8007000E",
       "tasks new-task failed 0x8007000E"},
      {"tasks-get 0x80004005 RegistrationInfo", "RegistrationInfo failed 0x80004005",
       "tasks get RegistrationInfo failed 0x80004005"},
      {"tasks-put 0x80004005 info.Author", "Author failed 0x80004005",
       "tasks put info.Author failed 0x80004005"},
      {"tasks-put 0x80004005 info.Date", "Date failed 0x80004005",
       "tasks put info.Date failed 0x80004005"},
      {"tasks-put 0x80004005 info.Description", "Description failed 0x80004005",
       "tasks put info.Description failed 0x80004005"},
      {"tasks-get 0x80004005 Settings", "Settings failed 0x80004005",
       "tasks get Settings failed 0x80004005"},
      {"tasks-put 0x80004005 settings.MultipleInstances", "MultipleInstances failed 0x80004005",
       "tasks put settings.MultipleInstances failed 0x80004005"},
      {"tasks-put 0x80004001 settings.DisallowStartIfOnBatteries",
       "DisallowStartIfOnBatteries failed 0x80004001",
       "tasks put settings.DisallowStartIfOnBatteries failed 0x80004001"},
      {"tasks-put 0x80004001 settings.StopIfGoingOnBatteries",
       "StopIfGoingOnBatteries failed 0x80004001",
       "tasks put settings.StopIfGoingOnBatteries failed 0x80004001"},
      {"tasks-put 0x80004001 settings.ExecutionTimeLimit", "ExecutionTimeLimit failed 0x80004001",
       "tasks put settings.ExecutionTimeLimit failed 0x80004001"},
      {"tasks-get 0x80004005 IdleSettings", "IdleSettings failed 0x80004005",
       "tasks get IdleSettings failed 0x80004005"},
      {"tasks-put 0x80004001 idle.StopOnIdleEnd", "StopOnIdleEnd failed 0x80004001",
       "tasks put idle.StopOnIdleEnd failed 0x80004001"},
      {"tasks-get 0x80004005 Triggers", "Triggers failed 0x80004005",
       "tasks get Triggers failed 0x80004005"},
      {"tasks-create-trigger 0x80004001", "Create(trigger) failed 0x80004001",
       "tasks create-trigger failed 0x80004001"},
      {"tasks-query 0x80004002 ILogonTrigger", "QueryInterface(ILogonTrigger) failed 0x80004002",
       "tasks query ILogonTrigger failed 0x80004002"},
      {"tasks-put 0x80004001 trigger.UserId", "UserId failed 0x80004001",
       "tasks put trigger.UserId failed 0x80004001"},
      {"tasks-put 0x80004001 trigger.Delay", "Delay failed 0x80004001",
       "tasks put trigger.Delay failed 0x80004001"},
      {"tasks-get 0x80004005 Actions", "Actions failed 0x80004005",
       "tasks get Actions failed 0x80004005"},
      {"tasks-create-action 0x80004001", "Create(action) failed 0x80004001",
       "tasks create-action failed 0x80004001"},
      {"tasks-query 0x80004002 IExecAction", "QueryInterface(IExecAction) failed 0x80004002",
       "tasks query IExecAction failed 0x80004002"},
      {"tasks-put 0x80004001 action.Path", "Path failed 0x80004001",
       "tasks put action.Path failed 0x80004001"},
      {"tasks-put 0x80004001 action.Arguments", "Arguments failed 0x80004001",
       "tasks put action.Arguments failed 0x80004001"},
      {"tasks-get 0x80004005 Principal", "Principal failed 0x80004005",
       "tasks get Principal failed 0x80004005"},
      {"tasks-put 0x80004001 principal.Id", "Id failed 0x80004001",
       "tasks put principal.Id failed 0x80004001"},
      {"tasks-register 0x80041318", "RegisterTaskDefinition failed 0x80041318",
       "tasks register \\Norvane\\Norvane Ambrisk\\Norvane Ambrisk Start at Logon failed "
       "0x80041318"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    // The fault file is rewritten for each row, and the count ends the fault with its first use.
    WriteState(L"faults", std::string(c.fault) + " count=1\n");
    EXPECT_EQ(c.outcome, AddLogonTask());
    EXPECT_TRUE((TakeLog()).find(std::string(c.logged) + "\n") != std::string::npos);
    // Shows that the registration really reached the faulty call; a fault that was not met would
    // still be in the file.
    EXPECT_EQ("", ReadState(L"faults"));
  }
  SCOPED_TRACE("task faults");
  // After all these failures in one state folder a registration without faults must still work.
  EXPECT_EQ("ok", AddLogonTask());
  TakeLog();

  // The removal's calls, on the folders a registration left.
  const struct {
    const char* fault;
    const char* outcome;
  } removals[] = {
      {"tasks-get-folder 0x80070005 \\Norvane", "no maker folder"},
      {"tasks-get-folder 0x80070005 \\Norvane\\Norvane Ambrisk", "no product folder"},
      {"tasks-get-tasks 0x80070005 \\Norvane\\Norvane Ambrisk",
       "count product folder failed 0x80070005"},
      {"tasks-task-count 0x80070005 \\Norvane\\Norvane Ambrisk",
       "count product folder failed 0x80070005"},
      {"tasks-get-folders 0x80070005 \\Norvane\\Norvane Ambrisk",
       "count product folder failed 0x80070005"},
      {"tasks-folder-count 0x80070005 \\Norvane\\Norvane Ambrisk",
       "count product folder failed 0x80070005"},
      {"tasks-get-tasks 0x80070005 \\Norvane", "count maker folder failed 0x80070005"},
      {"tasks-task-count 0x80070005 \\Norvane", "count maker folder failed 0x80070005"},
      {"tasks-get-folders 0x80070005 \\Norvane", "count maker folder failed 0x80070005"},
      {"tasks-folder-count 0x80070005 \\Norvane", "count maker folder failed 0x80070005"},
      // A failed delete leaves the task, so the folders stay.
      {"tasks-delete-task 0x80070005", "product folder kept"},
      {"tasks-delete-folder 0x80070005 \\Norvane\\Norvane Ambrisk", "maker folder kept"},
  };
  for (const auto& c : removals) {
    SCOPED_TRACE(c.fault);
    // Each round needs the task and both folders again, since the round before ended with their
    // removal.
    EXPECT_EQ("ok", AddLogonTask());
    // Written only after the registration, which opens the same folders and would use up the
    // fault.
    WriteState(L"faults", std::string(c.fault) + " count=1\n");
    EXPECT_EQ(c.outcome, DeleteLogonTask(L"Norvane"));
    EXPECT_EQ("", ReadState(L"faults"));
    TakeLog();
    // A second removal, now without a fault, takes away what the failed one left.
    DeleteLogonTask(L"Norvane");
    TakeLog();
  }
}

// What the scheduler double refuses without any fault. The single steps build on each other: one
// service, one folder and one definition are carried through.
TEST(TaskScheduler, Refusals) {
  NewState();
  SchedulerCall s;
  Text root(L"\\"), bad(L"a:b"), dots(L".."), missing(L"Missing"), norvane(L"Norvane"), task(L"T");
  if (!HR_HOLDS(S_OK, CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_ITaskService, (void**)&s.service))) {
    return;
  }
  // Nothing before Connect.
  EXPECT_HR(HRESULT_FROM_WIN32(ERROR_ONLY_IF_CONNECTED), s.service->GetFolder(root, &s.root));
  EXPECT_HR(HRESULT_FROM_WIN32(ERROR_ONLY_IF_CONNECTED), s.service->NewTask(0, &s.definition));
  VARIANT remote;
  VariantInit(&remote);
  V_VT(&remote) = VT_BSTR;
  V_BSTR(&remote) = SysAllocString(L"OTHERHOST");
  // Only this computer is simulated. The failed attempt leaves the service unconnected but usable
  // for the Connect below.
  EXPECT_HR(HRESULT_FROM_WIN32(ERROR_BAD_NETPATH),
            s.service->Connect(remote, Empty(), Empty(), Empty()));
  VariantClear(&remote);
  if (!HR_HOLDS(S_OK, s.service->Connect(Empty(), Empty(), Empty(), Empty())) ||
      !HR_HOLDS(S_OK, s.service->GetFolder(root, &s.root))) {
    return;
  }
  // Both names are refused before they reach the disk: a colon cannot stand in a file name, and
  // ".." would lead out of the tasks tree.
  EXPECT_HR(HRESULT_FROM_WIN32(ERROR_INVALID_NAME), s.root->CreateFolder(bad, Empty(), &s.maker));
  EXPECT_HR(HRESULT_FROM_WIN32(ERROR_INVALID_NAME), s.root->GetFolder(dots, &s.maker));
  EXPECT_HR(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), s.root->DeleteFolder(missing, 0));
  EXPECT_HR(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), s.root->DeleteTask(missing, 0));
  if (HR_HOLDS(S_OK, s.root->CreateFolder(norvane, Empty(), &s.maker))) {
    // The folder exists now, so making it again is refused, also when the caller passes no place
    // for the result.
    EXPECT_HR(HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS),
              s.root->CreateFolder(norvane, Empty(), nullptr));
  }
  // Begins with an empty definition and adds to it, so each refusal below has a different cause.
  if (HR_HOLDS(S_OK, s.service->NewTask(0, &s.definition))) {
    // No action: refused. Other trigger and action types are not simulated.
    EXPECT_HR(0x80041319,
              s.maker->RegisterTaskDefinition(task, s.definition, TASK_CREATE, Empty(), Empty(),
                                              TASK_LOGON_INTERACTIVE_TOKEN, Empty(), nullptr));
    if (HR_HOLDS(S_OK, s.definition->get_Triggers(&s.triggers))) {
      // The trigger is not added, so the definition still has none when it is registered below.
      EXPECT_HR(E_NOTIMPL, s.triggers->Create(TASK_TRIGGER_TIME, &s.trigger));
    }
    if (HR_HOLDS(S_OK, s.definition->get_Actions(&s.actions)) &&
        HR_HOLDS(S_OK, s.actions->Create(TASK_ACTION_EXEC, &s.action))) {
      // A group logon needs the group.
      EXPECT_HR(E_INVALIDARG,
                s.maker->RegisterTaskDefinition(task, s.definition, TASK_CREATE, Empty(), Empty(),
                                                TASK_LOGON_GROUP, Empty(), nullptr));
      // TASK_UPDATE alone changes an existing task only, and there is none of this name yet.
      EXPECT_HR(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
                s.maker->RegisterTaskDefinition(task, s.definition, TASK_UPDATE, Empty(), Empty(),
                                                TASK_LOGON_INTERACTIVE_TOKEN, Empty(), nullptr));
      // Only checks the definition; the next line makes sure that no file was written.
      EXPECT_HR(S_OK, s.maker->RegisterTaskDefinition(
                          task, s.definition, TASK_VALIDATE_ONLY | TASK_CREATE, Empty(), Empty(),
                          TASK_LOGON_INTERACTIVE_TOKEN, Empty(), nullptr));
      EXPECT_TRUE(!StateExists(L"tasks\\Norvane\\T"));
      // Without TASK_VALIDATE_ONLY the same call writes the task, and repeating it with
      // TASK_CREATE alone is refused because the task exists.
      EXPECT_HR(S_OK, s.maker->RegisterTaskDefinition(task, s.definition, TASK_CREATE, Empty(),
                                                      Empty(), TASK_LOGON_INTERACTIVE_TOKEN,
                                                      Empty(), &s.registered));
      EXPECT_HR(HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS),
                s.maker->RegisterTaskDefinition(task, s.definition, TASK_CREATE, Empty(), Empty(),
                                                TASK_LOGON_INTERACTIVE_TOKEN, Empty(), nullptr));
      BSTR path = nullptr;
      if (s.registered != nullptr && HR_HOLDS(S_OK, s.registered->get_Path(&path))) {
        // The path starts at the root folder, with the name last.
        EXPECT_TRUE(wcscmp(path, L"\\Norvane\\T") == 0);
      }
      SysFreeString(path);
      // A folder with a task cannot go.
      EXPECT_HR(HRESULT_FROM_WIN32(ERROR_DIR_NOT_EMPTY), s.root->DeleteFolder(norvane, 0));
    }
  }
  TakeLog();
}

// ---- loading and unloading ----

// The index that the next TlsAlloc gives: it grows when a slot is lost.
DWORD NextTlsSlot() {
  // The slot is freed at once, so asking changes nothing: two calls give the same number unless a
  // slot was taken and kept in between.
  DWORD slot = TlsAlloc();
  TlsFree(slot);
  return slot;
}

// The value that the next handle gets. A new handle takes the lowest free
// entry of the process's handle table, so the value grows when a handle is
// left open. (GetProcessHandleCount answers 0 under Wine.)
ULONG_PTR NextHandle() {
  // Any kind of handle would do; an event is cheap to make and has no name that could clash.
  HANDLE probe = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  CloseHandle(probe);
  // The handle is closed by now and its value is used only as a number to compare.
  return (ULONG_PTR)probe;
}

// The process's working set in KB.
SIZE_T WorkingSetKb() {
  PROCESS_MEMORY_COUNTERS counters = {};
  // The function needs the size of the structure to be filled in beforehand.
  counters.cb = sizeof(counters);
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
  return counters.WorkingSetSize / 1024;
}

// The DLL registered for a class.
std::wstring ServerOf(const wchar_t* clsid) {
  wchar_t path[MAX_PATH] = L"";
  // In bytes, as the registry function counts, not in characters.
  DWORD size = sizeof(path);
  std::wstring key = std::wstring(L"Software\\Classes\\CLSID\\") + clsid + L"\\InprocServer32";
  // The DLL's path is the key's unnamed value, hence the null name. Any failure gives an empty
  // text, which the caller reports as a class that is not registered.
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, path, &size) !=
      ERROR_SUCCESS) {
    return L"";
  }
  return path;
}

// The programs create the objects and leave COM for every operation, so a
// server is loaded and unloaded thousands of times in one process; each
// time must give back what it took. 1,100 loads are more than a process
// has TLS slots (1,088).
const int kLoads = 1100;

TEST(ServerDlls, LoadAndUnload) {
  NewState();
  // The automation object, the WMI locator and the Task Scheduler: one class for each of the three
  // servers.
  const wchar_t* const classes[] = {L"{0D8E5B37-1A4C-4E92-B7F0-93C6A15E28D4}",
                                    L"{4590F811-1D3A-11D0-891F-00AA004B2E24}",
                                    L"{0F87369F-A4E5-4CFC-BD3E-73E6154572DD}"};
  for (const wchar_t* clsid : classes) {
    std::wstring server = ServerOf(clsid);
    // A class that is not registered fails the test but does not keep the others from being
    // checked.
    if (!HOLDS(!server.empty())) continue;
    // Stops at the first load that keeps a slot or a handle, long before
    // the process would run out of slots. Memory is counted after the first
    // loads, which bring the loader's own pages in.
    for (int i = 0; i < 20; ++i) FreeLibrary(LoadLibraryW(server.c_str()));
    // The three starting values are taken after the warm-up loads, so only what later loads keep
    // counts as a loss.
    SIZE_T memoryBefore = WorkingSetKb();
    DWORD slotBefore = NextTlsSlot();
    ULONG_PTR handleBefore = NextHandle();
    int loads = 0;
    // Each round sets these, and the first one that turns false ends the loop, so the message can
    // tell what was kept and by which load.
    bool unloaded = true, slotsKept = true, handlesKept = true;
    for (; loads < kLoads && unloaded && slotsKept && handlesKept; ++loads) {
      HMODULE module = LoadLibraryW(server.c_str());
      // Leaves the count below kLoads, which the comparison after the loop reports.
      if (module == nullptr || GetProcAddress(module, "DllGetClassObject") == nullptr) break;
      FreeLibrary(module);
      // The path no longer finds a module once the last reference is gone. A server that stays
      // loaded would make the other checks pass without showing anything.
      unloaded = GetModuleHandleW(server.c_str()) == nullptr;
      slotsKept = NextTlsSlot() == slotBefore;
      handlesKept = NextHandle() == handleBefore;
    }
    EXPECT_TRUE(unloaded) << server;
    // The count is raised after the failing round too, so it is the number of that load counted
    // from 1.
    EXPECT_TRUE(slotsKept) << server << ": load " << loads << " kept a TLS slot";
    EXPECT_TRUE(handlesKept) << server << ": load " << loads << " left a handle open";
    EXPECT_EQ(kLoads, loads) << server;
    // A DLL that keeps its runtime's exception pool grows it by about 4 MB.
    // The working set may also shrink meanwhile (a busy machine trims it):
    // that is no growth.
    const SIZE_T memoryAfter = WorkingSetKb();
    // The sizes are unsigned, so subtracting a larger one would wrap around to a huge value.
    const SIZE_T grown = memoryAfter > memoryBefore ? memoryAfter - memoryBefore : 0;
    // The limit of 1,024 KB is well below the 4 MB of a kept pool and leaves room for ordinary
    // changes of the working set.
    EXPECT_LT(grown, 1024u) << server << ": " << loads << " loads kept " << grown << " KB";
  }
  TakeLog();
}

// Through COM, as the tray application does it.
TEST(ServerDlls, ComCreations) {
  NewState();
  // One operation from start to end: enter COM, create the object, give it back and leave. Leaving
  // lets COM unload the server, so each call loads it again.
  auto createOnce = [] {
    if (FAILED(CoInitialize(nullptr))) return false;
    IUnknown* object = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_SimQuillonCommand, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IUnknown, (void**)&object);
    // Has to come before CoUninitialize, as the object's code is in the server that may go with
    // it.
    if (SUCCEEDED(hr)) object->Release();
    CoUninitialize();
    return SUCCEEDED(hr);
  };
  // The first apartments bring COM's own objects in, which stay.
  for (int i = 0; i < 20; ++i) createOnce();
  // Taken after the warm-up, so what COM keeps for good is part of the starting values.
  DWORD slotBefore = NextTlsSlot();
  ULONG_PTR handleBefore = NextHandle();
  int created = 0;
  // The slot and the handle are checked before each creation, so a loss ends the loop at the next
  // turn. The last creation is checked only by the comparisons after the loop.
  while (created < kLoads && NextTlsSlot() == slotBefore && NextHandle() == handleBefore &&
         createOnce()) {
    ++created;
  }
  EXPECT_EQ(kLoads, created);
  EXPECT_EQ(slotBefore, NextTlsSlot());
  EXPECT_EQ(handleBefore, NextHandle()) << "creation " << created << " left a handle open";
  TakeLog();
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // GetTempPathW gives the folder with its closing backslash, so the name below is appended
  // directly.
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // The 40 more characters hold "fwsim-selfcheck-", 16, a process id of up to ten digits and the
  // terminator.
  wchar_t root[MAX_PATH + 40];
  swprintf(root, MAX_PATH + 40, L"%lsfwsim-selfcheck-%lu", temp, GetCurrentProcessId());
  // The process id in the name keeps runs at the same time apart. It must be set before the first
  // NewState, which makes its folders inside it.
  RunRoot = root;
  CreateDirectoryW(RunRoot.c_str(), nullptr);

  wchar_t inherited[MAX_PATH] = L"";
  // Has to be read before the tests run, because NewState overwrites the variable. It stays empty
  // when the variable is not set.
  GetEnvironmentVariableW(L"AMBRISK_SIM_DIR", inherited, MAX_PATH);
  InheritedState = inherited;

  int result = RUN_ALL_TESTS();

  // The state folders are needed only during the run; they are deleted after failures as well, so
  // a failed case has to be read from the messages.
  for (const std::wstring& folder : StateFolders) {
    ClearFolder(folder);
    // Takes only an empty folder: anything that ClearFolder does not know stays, and keeps the
    // run's folder too.
    RemoveDirectoryW(folder.c_str());
  }
  RemoveDirectoryW(RunRoot.c_str());
  // The result is 0 only when all cases passed; leftovers from the removal do not change it.
  return result;
}
