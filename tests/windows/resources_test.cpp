// The program's resources as linked into it: every string of every language,
// the images and icon groups, and the PNG loader.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "controller_images.h"
#include "sdk_gaps.h"
#include "startup_state.h"
#include "test_support.h"

namespace {

// Checks the resources linked into the test program itself. StringOf reads the raw string blocks
// of one language, and the table cases run it over kLanguages and the ids in kBuffers, comparing
// languages with each other and lengths with the buffers the texts are loaded into. The image
// cases go through LoadFromReaource, which needs GDI+ running, so the fixture starts it before
// each case and shuts it down after. An image from the loader belongs to the case, which deletes
// it before the shutdown.
const WORD kLanguages[] = {0x0001, 0x0002, 0x0004, 0x0005, 0x0006, 0x0007, 0x0008, 0x000A,
                           0x000B, 0x000C, 0x000D, 0x000E, 0x0010, 0x0011, 0x0012, 0x0013,
                           0x0014, 0x0015, 0x0018, 0x0019, 0x001A, 0x001B, 0x001D, 0x001E,
                           0x001F, 0x0024, 0x0025, 0x0026, 0x0027, 0x0404, 0x0409, 0x0416,
                           0x0816, 0x081A, 0x0C04, 0x1404, 0x181A, 0x241A, 0x2C1A};

// Buffer of each string in UTF-16 units with the terminator; 0: not loaded
// into a fixed buffer.
const std::map<int, int> kBuffers = {
    {103, 128}, {104, 128}, {105, 0},   {106, 100}, {107, 20},  {108, 20},  {109, 0},
    {110, 20},  {111, 100}, {112, 100}, {113, 100}, {114, 100}, {115, 0},   {121, 100},
    {122, 500}, {123, 500}, {124, 500}, {125, 0},   {126, 0},   {127, 100}, {128, 100}};

// A string of one language, read from its block of 16 counted strings.
std::wstring StringOf(int id, WORD lang) {
  HMODULE module = GetModuleHandleW(nullptr);
  // Strings are stored sixteen to a block and blocks count from 1: id 106 is in block 106 / 16 + 1
  // = 7 at index 10, id 112 in block 8 at index 0.
  HRSRC block = FindResourceExW(module, RT_STRING, MAKEINTRESOURCEW(id / 16 + 1), lang);
  if (block == nullptr) return L"<missing block>";
  const WORD* p = static_cast<const WORD*>(LockResource(LoadResource(module, block)));
  // An entry is a length word and then that many UTF-16 units, so one step is 1 + *p words. An
  // unused id is a single zero word and comes out as an empty string.
  for (int i = 0; i < id % 16; ++i) p += 1 + *p;
  // The length is passed explicitly because the entries have no terminator.
  return std::wstring(reinterpret_cast<const wchar_t*>(p + 1), *p);
}

class Resources : public testing::Test {
 protected:
  void SetUp() override {
    AppInstance = GetModuleHandleW(nullptr);
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token_, &input, nullptr);
    ResetUserData();
  }
  // Runs after the body of the case, when its local GDI+ objects are already gone.
  void TearDown() override { Gdiplus::GdiplusShutdown(token_); }
  ULONG_PTR token_ = 0;
};

}  // namespace

TEST_F(Resources, EveryStringOfEveryLanguageFitsAndKeepsTheProductName) {
  for (WORD lang : kLanguages) {
    for (const auto& [id, buffer] : kBuffers) {
      SCOPED_TRACE(testing::Message()
                   << "language 0x" << std::hex << lang << std::dec << " id " << id);
      std::wstring text = StringOf(id, lang);
      std::wstring english = StringOf(id, 0x0409);
      EXPECT_FALSE(text.empty());
      if (buffer > 0) {
        // size() leaves out the terminator, so the comparison is strict: a buffer of 20 takes at
        // most 19 units.
        EXPECT_LT(static_cast<int>(text.size()), buffer);
      }
      // The English text decides which ids must carry the name, so no separate list of them is
      // kept.
      if (english.find(L"Norvane Ambrisk") != std::wstring::npos) {
        EXPECT_NE(text.find(L"Norvane Ambrisk"), std::wstring::npos);
      }
      // This string must read the same in every language and is not to be translated.
      if (id == 128) {
        EXPECT_EQ(text, L"Arial");
      }
    }
  }
  // Fixed samples with characters outside ASCII (quotes, ellipsis, apostrophe), which a wrong
  // source encoding would change.
  EXPECT_EQ(StringOf(106, 0x0027), L"„Norvane Ambrisk“");
  EXPECT_EQ(StringOf(112, 0x0409), L"About Norvane Ambrisk…");
  EXPECT_EQ(StringOf(115, 0x0409), L"Customize your notebook PC’s temperature settings");
}

TEST_F(Resources, TheFourSerbianTablesAreIdentical) {
  for (const auto& entry : kBuffers) {
    std::wstring first = StringOf(entry.first, 0x081A);
    // Without this, tables that are all empty would count as identical.
    EXPECT_FALSE(first.empty());
    for (WORD lang : {0x181A, 0x241A, 0x2C1A}) EXPECT_EQ(StringOf(entry.first, lang), first);
  }
}

TEST_F(Resources, TaiwanHongKongAndMacauShareTheTraditionalTable) {
  for (const auto& entry : kBuffers) {
    std::wstring traditional = StringOf(entry.first, 0x0404);
    EXPECT_FALSE(traditional.empty());
    for (WORD lang : {0x0C04, 0x1404}) EXPECT_EQ(StringOf(entry.first, lang), traditional);
  }
  // 0x0C04 and 0x0004 share the primary language in their low ten bits, so a lookup that falls
  // back by language could land in the other table.
  EXPECT_NE(StringOf(124, 0x0C04), StringOf(124, 0x0004)) << "Hong Kong reads Simplified";
}

TEST_F(Resources, ImagesDecodeWithTheirSizeAndAlpha) {
  struct Case {
    int id;
    UINT width, height;
    bool alpha;
  } cases[] = {
      {116, 16, 16, true}, {119, 16, 16, true}, {123, 20, 20, true},   {124, 18, 18, true},
      {125, 12, 12, true}, {126, 12, 12, true}, {128, 12, 12, true},   {129, 12, 4, true},
      {130, 12, 4, true},  {131, 12, 4, true},  {135, 150, 130, true}, {136, 574, 458, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Gdiplus::Image* image = LoadFromReaource(c.id);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), c.width);
    EXPECT_EQ(image->GetHeight(), c.height);
    EXPECT_EQ(Gdiplus::IsAlphaPixelFormat(image->GetPixelFormat()) != FALSE, c.alpha);
    delete image;
  }
  // A load that succeeds writes nothing to the log.
  EXPECT_EQ(LogText(), "");
}

TEST_F(Resources, IconGroupsHoldSeventeenEntries) {
#pragma pack(push, 2)
  // Packed to 2 bytes, an entry takes 4 + 4 + 4 + 2 = 14 bytes as in the resource; natural
  // alignment would pad it to 16 and shift every entry after the first.
  struct GroupEntry {
    BYTE width, height, colors, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
  };
#pragma pack(pop)
  // (size, bits) of every entry; a width byte of 0 stands for 256.
  std::multimap<int, int> expected;
  // Four sizes in two depths give 8 entries, and the nine 32-bit sizes below bring them to 17.
  // Equal keys keep their insertion order, so one size's depths must also come as 4, 8, 32 in the
  // resource.
  for (int s : {48, 32, 24, 16}) expected.insert({s, 4}), expected.insert({s, 8});
  for (int s : {256, 128, 96, 72, 64, 48, 32, 24, 16}) expected.insert({s, 32});
  HMODULE module = GetModuleHandleW(nullptr);
  for (int group : {101, 102}) {
    SCOPED_TRACE(group);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(group), RT_GROUP_ICON);
    ASSERT_NE(found, nullptr);
    // Three words lead the group, the third being the entry count; the entries start right behind
    // them.
    const WORD* dir = static_cast<const WORD*>(LockResource(LoadResource(module, found)));
    ASSERT_EQ(dir[2], 17);
    const GroupEntry* entries = reinterpret_cast<const GroupEntry*>(dir + 3);
    std::multimap<int, int> actual;
    for (int i = 0; i < 17; ++i)
      actual.insert({entries[i].width ? entries[i].width : 256, entries[i].bitCount});
    EXPECT_EQ(actual, expected);
    HICON small = nullptr;
    EXPECT_EQ(LoadIconMetricIfPresent(module, MAKEINTRESOURCEW(group), 0, &small), S_OK);
    EXPECT_NE(small, nullptr);
    if (small) DestroyIcon(small);
  }
}

TEST_F(Resources, LoaderFailuresGiveNullAndOneLine) {
  EXPECT_EQ(LoadFromReaource(101), nullptr);  // an icon, not a PNG
  EXPECT_EQ(LoadFromReaource(999), nullptr);  // bytes that are not an image
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"LoadFromReaource(): FindResource() failed",
                                                  "LoadFromReaource(): GlobalAlloc() failed"}));
}

TEST_F(Resources, LoadedImageStaysDrawable) {
  Gdiplus::Image* image = LoadFromReaource(124);  // the ticked check box
  ASSERT_NE(image, nullptr);
  Gdiplus::Bitmap target(18, 18, PixelFormat32bppARGB);
  {
    // The inner block destroys the Graphics before GetPixel reads the bitmap.
    Gdiplus::Graphics g(&target);
    // From a fully transparent start, any alpha found at the centre must come from the image.
    g.Clear(Gdiplus::Color(0, 0, 0, 0));
    // GDI+ may read from an image's stream long after creating it, so drawing shows that the
    // loader left the stream usable.
    EXPECT_EQ(g.DrawImage(image, 0, 0, 18, 18), Gdiplus::Ok);
  }
  Gdiplus::Color centre;
  target.GetPixel(9, 9, &centre);
  EXPECT_GT(centre.GetAlpha(), 200);
  delete image;
}
