// ReadSmbiosTable and IsFanlessSystem on the table Wine builds.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "smbios_read.h"
#include "smbios_walk.h"

TEST(SmbiosRead, ReadsTheWholeTableOfThisMachine) {
  UINT expected = GetSystemFirmwareTable(kSmbiosProvider, 0, nullptr, 0);
  ASSERT_GE(expected, kSmbiosHeaderSize) << "no SMBIOS table here";

  SmbiosTable table;
  memset(&table, 0x5A, sizeof table);  // every field must be set
  ReadSmbiosTable(&table);
  EXPECT_EQ(table.readFailed, 0);
  EXPECT_STREQ(table.message, "");
  ASSERT_NE(table.data, nullptr);
  EXPECT_EQ(table.size, expected);
  uint32_t length =
      table.data[4] | table.data[5] << 8 | table.data[6] << 16 | uint32_t(table.data[7]) << 24;
  EXPECT_EQ(length + kSmbiosHeaderSize, table.size)
      << "the header's Length covers the structures delivered";

  // Wine's table has neither OEM strings nor cooling devices.
  SmbiosVerdict v = WalkSmbiosTable(table.data, table.size);
  EXPECT_FALSE(v.newBuild);
  EXPECT_FALSE(v.coolingDevice);
  EXPECT_FALSE(IsFanlessSystem(&table));
  FreeSmbiosBlock(table.data);
}
