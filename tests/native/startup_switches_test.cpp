#include "startup_switches.h"

#include <gtest/gtest.h>

#include <cstdint>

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
  struct Case {
    int32_t byLogon, autostart;
    bool shows;
  };
  // clang-format off
  const Case cases[] = {
      {0, 0, true},
      {0, 1, true},
      {1, 1, true},
      {1, 0, false},
      {1, -1, true},         // any nonzero start-at-logon value is on
      {1, 7, true},
      {0, INT32_MIN, true},  // a start by hand shows it whatever the value
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "by logon " << c.byLogon << " autostart " << c.autostart);
    EXPECT_EQ(ShowsInterface(c.byLogon, c.autostart), c.shows);
  }
}
