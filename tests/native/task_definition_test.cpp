/*
 * Checks the record that BuildTaskDefinition fills from a Program Files folder, then the folder
 * names, then the limits of the path buffer. Texts are compared as wide strings, so content counts
 * and not addresses.
 */
#include "task_definition.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Building a std::wstring from a null pointer is undefined, so null becomes a visible marker and
// an absent text fails its comparison instead of crashing the test.
std::wstring Text(const wchar_t* value) { return value ? value : L"<null>"; }

}  // namespace

TEST(TaskDefinition, EveryValueOfTheLogonTask) {
  TaskDefinition d;
  // Fatal on failure, because the fields below mean something only after a successful build.
  ASSERT_TRUE(BuildTaskDefinition(L"C:\\Program Files", &d));

  EXPECT_EQ(Text(d.author), L"Norvane Inc.");
  EXPECT_EQ(Text(d.date), L"2013-05-01T02:10:00");
  EXPECT_EQ(Text(d.description), L"Start Norvane Ambrisk at Logon");

  EXPECT_EQ(d.multipleInstances, 0);
  EXPECT_FALSE(d.disallowStartIfOnBatteries);
  EXPECT_FALSE(d.stopIfGoingOnBatteries);
  EXPECT_EQ(Text(d.executionTimeLimit), L"PT0S");
  EXPECT_FALSE(d.stopOnIdleEnd);

  EXPECT_EQ(d.triggerType, 9);
  EXPECT_EQ(d.triggerUserId, nullptr);  // any user's logon
  EXPECT_EQ(Text(d.triggerDelay), L"PT30S");

  EXPECT_EQ(d.actionType, 0);
  EXPECT_EQ(std::wstring(d.actionPath),
            L"C:\\Program Files\\Norvane\\Norvane Ambrisk\\Ambrisk.exe");
  EXPECT_EQ(Text(d.actionArguments), L"/byrunkey");

  EXPECT_EQ(Text(d.principalId), L"AllUsers");

  EXPECT_EQ(d.registrationFlags, 6);
  EXPECT_EQ(Text(d.registrationUser), L"S-1-5-32-545");
  EXPECT_EQ(d.logonType, 4);
  EXPECT_EQ(Text(d.securityDescriptor), L"");
}

TEST(TaskDefinition, LocationsAndTheFolderChoice) {
  EXPECT_EQ(std::wstring(kTaskMakerFolder), L"Norvane");
  EXPECT_EQ(std::wstring(kTaskFormerMakerFolder), L"Corvanta");
  EXPECT_EQ(std::wstring(kTaskProductFolder), L"Norvane Ambrisk");
  EXPECT_EQ(std::wstring(kTaskName), L"Norvane Ambrisk Start at Logon");
  EXPECT_EQ(std::wstring(TaskMakerFolder(1)), L"Norvane");
  EXPECT_EQ(std::wstring(TaskMakerFolder(0)), L"Corvanta");
}

TEST(TaskDefinition, ProgramPathIsRefusedWholeWhenItDoesNotFit) {
  const std::wstring suffix = L"\\Norvane\\Norvane Ambrisk\\Ambrisk.exe";
  // The suffix has 36 units, so the longest folder has kPathCapacity - 37. The drive prefix takes
  // three of them: a filler of longest - 3 just fits, longest - 2 is one over.
  const size_t longest = kPathCapacity - 1 - suffix.size();  // leaves room for the terminator
  struct Case {
    const char* name;
    std::wstring programFiles;
    bool built;
  } cases[] = {
      {"exactly fits", L"D:\\" + std::wstring(longest - 3, L'p'), true},
      {"one unit too long", L"D:\\" + std::wstring(longest - 2, L'p'), false},
      {"folder alone fills the buffer", std::wstring(kPathCapacity - 1, L'p'), false},
      {"longer than any buffer", std::wstring(2 * kPathCapacity, L'p'), false},
      {"empty folder", L"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TaskDefinition d;
    // Puts a text into the path first, so the empty path expected after a refusal shows that the
    // call cleared it.
    d.actionPath[0] = L'x';
    d.actionPath[1] = L'\0';
    EXPECT_EQ(BuildTaskDefinition(c.programFiles.c_str(), &d), c.built);
    if (c.built) {
      EXPECT_EQ(std::wstring(d.actionPath), c.programFiles + suffix);
      EXPECT_EQ(std::wstring(d.actionPath).size(), kPathCapacity - 1);
    } else {
      EXPECT_EQ(std::wstring(d.actionPath), L"");  // nothing half-built is left
    }
  }

  TaskDefinition d;
  // A null folder is refused like an empty one, and the path must still be readable as an empty
  // string.
  EXPECT_FALSE(BuildTaskDefinition(nullptr, &d));
  EXPECT_EQ(std::wstring(d.actionPath), L"");
}
