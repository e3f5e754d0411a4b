/*
 * Runs ParseStartupSwitches over a table of argument texts and ShowsInterface over the four pairs
 * of 0 and 1. The rows pin a match at the very start of the text that ignores case, with the first
 * switch deciding alone.
 */
#include "startup_switches.h"

#include <gtest/gtest.h>

TEST(StartupSwitches, PrefixTestsOnTheWholeArgumentText) {
  struct Case {
    const wchar_t* args;
    bool optOut;
    bool byLogon;
  } cases[] = {
      {L"", false, false},
      {L"-nosystray", true, false},
      {L"/NOSYSTRAY", true, false},
      {L"-NoSysTrayX more", true, false},
      {L"-nosystra", false, false},
      {L"-byrunkey", false, true},
      {L"/ByRunKey", false, true},
      {L"/byrunkeyfoo", false, true},   // letters behind the switch still count
      {L"-x /byrunkey", false, false},  // behind another argument it does not
      {L" /byrunkey", false, false},
      {L"-byrunke", false, false},
      {L"-nosystray /byrunkey", true, false},
      {L"/byrunkey -nosystray", false, true},  // only the first switch is seen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "arguments: \"" << c.args << "\"");
    StartupSwitches s = ParseStartupSwitches(c.args);
    EXPECT_EQ(s.optOut, c.optOut);
    EXPECT_EQ(s.byLogon, c.byLogon);
  }
  // A null text must be accepted and give no opt-out, just as the empty text in the table does.
  EXPECT_FALSE(ParseStartupSwitches(nullptr).optOut);
}

TEST(StartupSwitches, OnlyALogonStartWithAutostartOffHidesTheInterface) {
  EXPECT_TRUE(ShowsInterface(0, 0));
  EXPECT_TRUE(ShowsInterface(0, 1));
  EXPECT_TRUE(ShowsInterface(1, 1));
  EXPECT_FALSE(ShowsInterface(1, 0));
}
