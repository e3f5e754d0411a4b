#include "baseboard_product.h"

#include <gtest/gtest.h>

#include <string>

TEST(BaseboardProduct, StoresValuesThatFitAndEmptiesTheRest) {
  struct Case {
    const char16_t* value;
    std::u16string expected;
  } cases[] = {
      {u"9D41", u"9D41"},
      {u"123456789", u"123456789"},  // 9 characters: the largest that fits
      {u"1234567890", u""},          // 10 characters do not
      {u"ABCDEFGHIJKL", u""},
      {nullptr, u""},  // not a string
      {u"", u""},
  };
  for (const Case& c : cases) {
    // The old content must be gone in every row, including those where nothing is stored.
    char16_t id[kMachineIdCapacity] = u"old";
    StoreMachineId(id, c.value);
    EXPECT_EQ(std::u16string(id), c.expected);
  }
}

TEST(BaseboardProduct, KelvaneModelsMatchWholeStringsIgnoringCase) {
  struct Case {
    const char16_t* id;
    bool kelvane;
  };
  // clang-format off
  const Case cases[] = {
      {u"9D41", true},
      {u"9d41", true},
      {u"9E07", true},
      {u"9e5c", true},
      {u"9D41X", false},
      {u" 9D41", false},
      {u"9D4", false},
      {u"", false},
      {u"Base Board", false},
      {u"9E5D", false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id, c.id + std::u16string(c.id).size()));
    EXPECT_EQ(IsKelvaneModel(c.id), c.kelvane);
  }
}
