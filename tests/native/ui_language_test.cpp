/*
 * Checks IsRtlLanguage against a table of language ids: 0x0C01 and 0x040D reduce to 0x001 and
 * 0x00D and count as right-to-left, while 0x241A reduces to 0x01A and does not.
 */
#include "ui_language.h"

#include <gtest/gtest.h>

TEST(UiLanguage, OnlyArabicAndHebrewAreRightToLeft) {
  struct Case {
    uint16_t langId;
    bool rtl;
  } cases[] = {
      {0x0001, true},  {0x0C01, true},  {0x0401, true},  {0x040D, true},  {0x000D, true},
      {0x0409, false}, {0x0407, false}, {0x0411, false}, {0x0029, false},  // Persian is not among
                                                                           // ours
      {0x241A, false}, {0x0000, false}, {0xFC01, true},  // only the low 10 bits count
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsRtlLanguage(c.langId), c.rtl) << std::hex << c.langId;
  }
}
