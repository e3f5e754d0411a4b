/*
 * Checks the bounded path helpers, which never cut a text to make it fit: an append that fails
 * keeps the buffer, a copy that fails empties it.
 */
#include "bounded_path.h"

#include <gtest/gtest.h>

#include <string>

TEST(BoundedPath, AppendsWhatFits) {
  wchar_t buffer[kPathCapacity] = L"C:\\Users\\u";
  ASSERT_TRUE(AppendToPath(buffer, kPathCapacity, L"\\Norvane"));
  EXPECT_EQ(std::wstring(buffer), L"C:\\Users\\u\\Norvane");
}

TEST(BoundedPath, RefusesWholeWhatDoesNotFitAndKeepsTheBuffer) {
  // "C:\ab" has 5 characters; two more and the NUL fill all 8 places.
  wchar_t buffer[8] = L"C:\\ab";
  EXPECT_TRUE(AppendToPath(buffer, 8, L"cd"));  // 7 characters and NUL fit exactly
  EXPECT_FALSE(AppendToPath(buffer, 8, L"e"));  // one more would not
  EXPECT_EQ(std::wstring(buffer), L"C:\\abcd");

  // This name alone fills the capacity, leaving no place for the NUL.
  std::wstring longName(kPathCapacity, L'a');
  wchar_t full[kPathCapacity] = L"C:";
  EXPECT_FALSE(AppendToPath(full, kPathCapacity, longName.c_str()));
  EXPECT_EQ(std::wstring(full), L"C:");
}

TEST(BoundedPath, CopyEmptiesTheBufferOnOverflow) {
  wchar_t buffer[4] = L"abc";
  EXPECT_FALSE(CopyPath(buffer, 4, L"wxyz"));
  EXPECT_EQ(std::wstring(buffer), L"");
  EXPECT_TRUE(CopyPath(buffer, 4, L"xyz"));
  EXPECT_EQ(std::wstring(buffer), L"xyz");
}

TEST(BoundedPath, CutsBehindTheLastBackslash) {
  wchar_t path[kPathCapacity] = L"C:\\Program Files\\Norvane\\Ambrisk.exe";
  CutAfterLastBackslash(path);
  EXPECT_EQ(std::wstring(path), L"C:\\Program Files\\Norvane\\");
  // With no backslash there is no folder part, so nothing remains.
  wchar_t bare[kPathCapacity] = L"Ambrisk.exe";
  CutAfterLastBackslash(bare);
  EXPECT_EQ(std::wstring(bare), L"");
}
