/*
 * Checks the registry entries that setup plans for the Control Panel item, and the keys it deletes
 * on removal. BuildControlPanelPlan turns a program folder into keys and values, and Describe
 * flattens these to text so that one comparison covers order, content and byte counts. Failure
 * lines, the length limit and the deletion order have tests of their own. Nothing here writes to a
 * registry; the tests look at plan data alone.
 */
#include "control_panel_plan.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

// Keeps the low byte of each character, which is enough for the ASCII paths and names compared
// here.
std::string Narrow(const wchar_t* text) {
  std::string s;
  for (; *text; ++text) s += static_cast<char>(*text);
  return s;
}

// One line per value: root, key, value name, data and stored byte count.
std::vector<std::string> Describe(const ControlPanelPlan& plan) {
  std::vector<std::string> lines;
  for (const RegistryKeyPlan& key : plan.keys) {
    std::string root = key.root == RegistryRoot::ClassesRoot ? "HKCR" : "HKLM";
    for (size_t i = 0; i < key.valueCount; ++i) {
      const RegistryString& v = key.values[i];
      // An empty name shows as "[]"; in the registry that is the default value of a key.
      lines.push_back(root + "\\" + Narrow(key.path) + " [" + Narrow(v.name) + "] " +
                      Narrow(v.data) + " (" + std::to_string(v.byteCount) + ")");
    }
  }
  return lines;
}

// Relative to the root key, because the expected value lines and the failure messages put
// different spellings of the root in front of it.
const char kClass[] = "CLSID\\{6F3A1C92-47E0-4B5D-9C81-2E7D40B9A3F6}";

}  // namespace

TEST(ControlPanelPlan, ValuesInOrderWithTheirTerminators) {
  ControlPanelPlan plan;
  ASSERT_EQ(BuildControlPanelPlan(L"C:\\Program Files (x86)", &plan), PlanStatus::Ready);
  const std::string c = std::string("HKCR\\") + kClass;
  const std::string exe = "C:\\Program Files (x86)\\Norvane\\Norvane Ambrisk\\Ambrisk.exe";
  auto bytes = [](const std::string& data) {
    // Two bytes for each UTF-16 unit plus two for the terminator: the 15 characters of the display
    // name give 32, and the single digit of the category gives 4.
    return " (" + std::to_string(2 * data.size() + 2) + ")";
  };
  std::vector<std::string> expected = {
      c + " [] Norvane Ambrisk (32)",
      c + " [InfoTip] @" + exe + ",-115" + bytes("@" + exe + ",-115"),
      c + " [LocalizedString] @" + exe + ",-106" + bytes("@" + exe + ",-106"),
      c + " [System.ApplicationName] Norvane.Ambrisk (32)",
      c + " [System.ControlPanel.Category] 2 (4)",
      c + "\\DefaultIcon [] " + exe + ",-101" + bytes(exe + ",-101"),
      c + "\\Shell\\Open\\Command [] \"" + exe + "\"" + bytes("\"" + exe + "\""),
      "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ControlPanel\\NameSpace\\"
      "{6F3A1C92-47E0-4B5D-9C81-2E7D40B9A3F6} [] Norvane Ambrisk (32)",
  };
  EXPECT_EQ(Describe(plan), expected);
}

TEST(ControlPanelPlan, EachKeyNamesItselfInItsFailureLine) {
  ControlPanelPlan plan;
  ASSERT_EQ(BuildControlPanelPlan(L"C:\\Program Files", &plan), PlanStatus::Ready);
  const std::string prefix = "SetRegKeyForControlPanel(): Could not create ";
  // Each failure line spells the root out in full and ends in a line feed, unlike the short root
  // names that Describe uses.
  EXPECT_EQ(plan.keys[0].failureMessage, prefix + "HKEY_CLASSES_ROOT\\" + kClass + "\n");
  EXPECT_EQ(plan.keys[1].failureMessage,
            prefix + "HKEY_CLASSES_ROOT\\" + kClass + "\\DefaultIcon\n");
  EXPECT_EQ(plan.keys[2].failureMessage,
            prefix + "HKEY_CLASSES_ROOT\\" + kClass + "\\Shell\\Open\\Command\n");
  EXPECT_EQ(plan.keys[3].failureMessage,
            prefix +
                "HKEY_LOCAL_"
                "MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ControlPanel\\"
                "NameSpace\\{6F3A1C92-47E0-4B5D-9C81-2E7D40B9A3F6}\n");
}

TEST(ControlPanelPlan, RefusedWhenTheFolderIsUnknownOrAValueWouldNotFit) {
  ControlPanelPlan plan;
  EXPECT_EQ(BuildControlPanelPlan(nullptr, &plan), PlanStatus::NoProgramFolder);
  EXPECT_EQ(BuildControlPanelPlan(L"", &plan), PlanStatus::NoProgramFolder);

  // The longest value is "@" + folder + "\Norvane\Norvane Ambrisk\Ambrisk.exe,-115":
  // 42 units besides the folder, and 259 units leave room for the NUL.
  const size_t longestFits = 259 - 42;
  for (size_t length : {longestFits - 1, longestFits, longestFits + 1, size_t(259), size_t(400)}) {
    // The three characters of the drive prefix count towards the length, so the folder has exactly
    // length units.
    std::wstring folder = L"C:\\" + std::wstring(length - 3, L'p');
    PlanStatus status = BuildControlPanelPlan(folder.c_str(), &plan);
    EXPECT_EQ(status, length <= longestFits ? PlanStatus::Ready : PlanStatus::PathTooLong)
        << "folder of " << length << " units";
    if (status == PlanStatus::Ready) {
      // Value 1 of key 0 is the InfoTip, the longest one. A folder of 217 units fills all 259, and
      // one of 216 gives 258.
      EXPECT_EQ(wcslen(plan.keys[0].values[1].data), 259u - (longestFits - length));
    }
  }
}

TEST(ControlPanelPlan, FailureLines) {
  EXPECT_STREQ(PlanFailureMessage(PlanStatus::NoProgramFolder),
               "SetRegKeyForControlPanel(): Could not get the program files folder\n");
  EXPECT_STREQ(PlanFailureMessage(PlanStatus::PathTooLong),
               "SetRegKeyForControlPanel(): The path of Ambrisk.exe is too long\n");
}

// RegDeleteKey refuses a key that still has subkeys, so the list has to run from the deepest key
// up to the class key. Moving a parent forward would leave it behind in the registry.
TEST(ControlPanelPlan, RemovalDeletesEachKeyAfterItsSubkeys) {
  std::vector<std::string> keys;
  for (const RegistryKeyName& k : kControlPanelRemovals) {
    keys.push_back(std::string(k.root == RegistryRoot::ClassesRoot ? "HKCR\\" : "HKLM\\") +
                   Narrow(k.path));
  }
  const std::string c = std::string("HKCR\\") + kClass;
  EXPECT_EQ(
      keys,
      (std::vector<std::string>{
          c + "\\DefaultIcon", c + "\\Shell\\Open\\Command", c + "\\Shell\\Open", c + "\\Shell", c,
          "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ControlPanel\\NameSpace\\"
          "{6F3A1C92-47E0-4B5D-9C81-2E7D40B9A3F6}"}));
}
