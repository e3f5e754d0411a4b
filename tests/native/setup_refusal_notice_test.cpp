#include "refusal_notice.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <memory>

TEST(RefusalNotice, DecisionTable) {
  using N = RefusalNotice;
  struct Case {
    bool imagePrepared;
    int uiLevel;
    bool serviceSession;
    RefusalNotice notice;
  } cases[] = {
      {false, kUiLevelNotGiven, false, N::MessageBox},     // run by hand
      {false, kUiLevelNotGiven, true, N::SessionMessage},  // by hand as a service
      {true, kUiLevelNotGiven, false, N::None},            // image being prepared
      {true, kUiLevelNotGiven, true, N::None},
      {false, 0, false, N::None},  // unreadable level
      {false, 1, false, N::None},
      {false, 2, false, N::None},  // /qn
      {false, 2, true, N::None},
      {false, 3, false, N::MessageBox},  // /qb
      {false, 3, true, N::SessionMessage},
      {false, 4, true, N::SessionMessage},
      {false, 5, false, N::MessageBox},  // full interface
      {false, 5, true, N::SessionMessage},
      {true, 5, true, N::None},
      {false, 0x80 | 2, true, N::None},  // a flag above the level does not count
      {false, 0x80 | 3, true, N::SessionMessage},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecideRefusalNotice(c.imagePrepared, c.uiLevel, c.serviceSession), c.notice)
        << "image prepared " << c.imagePrepared << ", level " << c.uiLevel << ", session 0 "
        << c.serviceSession;
  }
}

TEST(RefusalNotice, UiLevelFromTheCommandLine) {
  struct Case {
    const wchar_t* text;
    int level;
  } cases[] = {
      {L"-install", kUiLevelNotGiven},
      {L"-installnow", kUiLevelNotGiven},
      {L"-install /ui=2", 2},
      {L"-install /UI=5", 5},
      {L"-install /ui=3 more", 3},
      {L"-install/ui=4", 4},
      {L"-install /ui=", 0},
      {L"-install /ui=[UILevel]", 0},    // not expanded
      {L"-install /ui=99999999999", 0},  // too large to be a level
      {L"-install /ui", kUiLevelNotGiven},
      {L"", kUiLevelNotGiven},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UiLevelFromCommand(c.text), c.level) << "command line \"" << c.text << "\"";
  }
  EXPECT_EQ(UiLevelFromCommand(nullptr), kUiLevelNotGiven);
}

TEST(RefusalNotice, LevelAtTheEndIsNotReadPastIt) {
  // "/ui=" as the last characters of an allocation: ASan reports a read behind.
  auto text = std::make_unique<wchar_t[]>(13);
  wcscpy(text.get(), L"-install /ui");
  EXPECT_EQ(UiLevelFromCommand(text.get()), kUiLevelNotGiven);
  auto cut = std::make_unique<wchar_t[]>(14);
  wcscpy(cut.get(), L"-install /ui=");
  EXPECT_EQ(UiLevelFromCommand(cut.get()), 0);
}
