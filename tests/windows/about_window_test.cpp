// The About window under Wine: creation and placement, the shape, restoring
// instead of a second window, the check box, the skinned buttons and their
// painted looks, Escape, the drag, and the right-to-left layout under a Hebrew
// locale. The window's program-wide state is reset before each test, so it
// starts afresh.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "about_window.h"
#include "controller_images.h"
#include "controller_window.h"
#include "import_hook.h"
#include "settings_profile.h"
#include "startup_state.h"
#include "test_support.h"
#include "about_layout.h"
#include "ui_direction.h"
#include "window_classes.h"
#include "window_test_support.h"

namespace {

int CountAboutWindows() {
  struct Counter {
    static BOOL CALLBACK Count(HWND window, LPARAM count) {
      wchar_t name[64] = L"";
      GetClassNameW(window, name, 64);
      if (wcscmp(name, kAboutClass) == 0) ++*reinterpret_cast<int*>(count);
      return TRUE;
    }
  };
  int count = 0;
  EnumThreadWindows(GetCurrentThreadId(), Counter::Count, reinterpret_cast<LPARAM>(&count));
  return count;
}

// Width of the check box label as the window measures it: the bottom-line
// font (height 16, weight 400, the face of string 128).
int LabelWidth() { return TextWidth(LoadText(113), 16, 400); }

// Sum of the red, green and blue values of the window's pixels in r.
long Brightness(HWND window, const RECT& r) {
  HDC dc = GetDC(window);
  long sum = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) {
      COLORREF c = GetPixel(dc, x, y);
      sum += GetRValue(c) + GetGValue(c) + GetBValue(c);
    }
  }
  ReleaseDC(window, dc);
  return sum;
}

// The pointer's screen position that the window reads (GetMessagePos) for
// the message a test sends it: the client point of the message on the
// window as it is when the message is sent, as the system records it.
DWORD SentPointer = 0;
DWORD WINAPI SentMessagePos() { return SentPointer; }

class SentPointers {
 public:
  SentPointers() : hook_("user32.dll", "GetMessagePos", reinterpret_cast<void*>(&SentMessagePos)) {}
  bool Installed() const { return hook_.Installed(); }

  static void Send(HWND window, UINT message, WPARAM wParam, int x, int y) {
    POINT p = {x, y};
    ClientToScreen(window, &p);
    SentPointer = MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
    SendMessageW(window, message, wParam, At(x, y));
  }

 private:
  ImportHook hook_;
};

class AboutWindowTest : public ProgramWindowTest {
 protected:
  void TearDown() override {
    if (AboutWindow != nullptr) DestroyWindow(AboutWindow);
    ProgramWindowTest::TearDown();
  }

  // Shows the window and lets it settle and paint; the window is then valid.
  HWND ShowPainted() {
    ShowAboutWindow(owner_);
    HWND window = AboutWindow;
    if (window == nullptr) return nullptr;
    PointerInto(window);
    Pump(200);
    UpdateWindow(window);
    return window;
  }

  static void Click(HWND window, int x, int y) {
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, At(x, y));
    SendMessageW(window, WM_LBUTTONUP, 0, At(x, y));
  }

  // The update region's bounds after a message, or an empty rectangle.
  static RECT UpdateAfter(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    UpdateWindow(window);
    SendMessageW(window, message, wParam, lParam);
    RECT r = {0, 0, 0, 0};
    if (!GetUpdateRect(window, &r, FALSE)) r = RECT{0, 0, 0, 0};
    return r;
  }

  static std::wstring IniPath() { return DataFolder() + L"\\Ambrisk.ini"; }
};

}  // namespace

TEST_F(AboutWindowTest, CreatedCentredAndShaped) {
  ShowAboutWindow(owner_);
  HWND window = AboutWindow;
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_FALSE(IsIconic(window));
  EXPECT_EQ(GetWindow(window, GW_OWNER), owner_);

  wchar_t name[64] = L"";
  GetClassNameW(window, name, 64);
  EXPECT_STREQ(name, L"NorvaneAmbriskAbout");
  wchar_t title[100] = L"?";
  GetWindowTextW(window, title, 100);
  EXPECT_EQ(std::wstring(title), LoadText(106));

  DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  EXPECT_EQ(style & ~static_cast<DWORD>(WS_CLIPSIBLINGS),
            static_cast<DWORD>(WS_POPUP | WS_BORDER | WS_VISIBLE))
      << std::hex << style;
  DWORD exStyle = static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE));
  EXPECT_EQ(exStyle, static_cast<DWORD>(WS_EX_APPWINDOW)) << std::hex << exStyle;

  RECT client;
  GetClientRect(window, &client);
  EXPECT_EQ(client.right - client.left, 572);
  EXPECT_EQ(client.bottom - client.top, 458);

  // A one-pixel border around the client area, centred in the work area by
  // its size alone.
  RECT bounds;
  GetWindowRect(window, &bounds);
  int w = bounds.right - bounds.left;
  int h = bounds.bottom - bounds.top;
  EXPECT_EQ(w, 572 + 2 * GetSystemMetrics(SM_CXBORDER));
  EXPECT_EQ(h, 458 + 2 * GetSystemMetrics(SM_CYBORDER));
  RECT work;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(bounds.left, (work.right - work.left - w) / 2) << "work area " << Show(work);
  EXPECT_EQ(bounds.top, (work.bottom - work.top - h) / 2) << "work area " << Show(work);

  // Rounded top corners, square bottom corners, top pixel row cut off.
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(GetWindowRgn(window, region), ERROR);
  struct Probe {
    int x, y;
    bool in;
  } probes[] = {
      {w / 2, 0, false}, {w / 2, 1, true},     {0, 0, false},     {0, 3, false},
      {w - 1, 3, false}, {6, 1, true},         {0, 12, true},     {w - 1, 12, true},
      {0, h - 1, true},  {w - 1, h - 1, true}, {w, h / 2, false}, {w / 2, h, false},
  };
  for (const Probe& p : probes) {
    EXPECT_EQ(PtInRegion(region, p.x, p.y) != FALSE, p.in) << "(" << p.x << ", " << p.y << ")";
  }
  DeleteObject(region);
}

TEST_F(AboutWindowTest, SecondShowRestoresTheMinimizedWindow) {
  ShowAboutWindow(owner_);
  HWND first = AboutWindow;
  ASSERT_NE(first, nullptr);
  ShowWindow(first, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(first));

  ShowAboutWindow(owner_);
  EXPECT_EQ(AboutWindow, first);
  EXPECT_FALSE(IsIconic(first));
  EXPECT_TRUE(IsWindowVisible(first));
  EXPECT_EQ(CountAboutWindows(), 1);

  ShowAboutWindow(owner_);
  EXPECT_EQ(CountAboutWindows(), 1);
}

TEST_F(AboutWindowTest, CheckBoxClickTogglesAutostartAndWritesTheSettings) {
  // No firmware read: the current mode is Off, which the file carries along.
  Autostart = 0;

  HWND window = ShowPainted();
  ASSERT_NE(window, nullptr);
  int boxLeft = 532 - LabelWidth() - 28;
  int x = boxLeft + 9;

  Click(window, x, 436);
  EXPECT_EQ(Autostart, 1);
  EXPECT_EQ(ReadBytes(IniPath()), "autostart=on\r\nmode=off\r\n");

  Click(window, boxLeft, 427);  // the corners count
  EXPECT_EQ(Autostart, 0);
  EXPECT_EQ(ReadBytes(IniPath()), "autostart=off\r\nmode=off\r\n");

  // Pressed in the box, released outside it: no change, no write.
  DeleteFileW(IniPath().c_str());
  SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, At(x, 436));
  SendMessageW(window, WM_LBUTTONUP, 0, At(x, 446));
  EXPECT_EQ(Autostart, 0);
  EXPECT_FALSE(FileExists(IniPath()));

  // Just outside the box the press starts a drag instead.
  SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, At(boxLeft + 19, 436));
  EXPECT_EQ(GetCapture(), window);
  SendMessageW(window, WM_LBUTTONUP, 0, At(boxLeft + 19, 436));
  EXPECT_EQ(Autostart, 0);
  EXPECT_FALSE(FileExists(IniPath()));
}

TEST_F(AboutWindowTest, CheckBoxIsAtItsInitialPlaceBeforeThePaint) {
  ShowAboutWindow(owner_);
  HWND window = AboutWindow;
  ASSERT_NE(window, nullptr);
  RECT pending;
  if (!GetUpdateRect(window, &pending, FALSE))
    GTEST_SKIP() << "the window was painted during its creation";
  int boxLeft = 532 - LabelWidth() - 28;
  if (boxLeft <= 320 && boxLeft + 18 >= 302)
    GTEST_SKIP() << "the painted box would overlap its initial place";

  Click(window, 311, 436);
  EXPECT_EQ(Autostart, 1);
  EXPECT_EQ(ReadBytes(IniPath()), "autostart=on\r\nmode=off\r\n");
}

TEST_F(AboutWindowTest, RedrawsOnlyWhatChanged) {
  HWND window = ShowPainted();
  ASSERT_NE(window, nullptr);
  int boxLeft = 532 - LabelWidth() - 28;
  RECT box = {boxLeft, 427, boxLeft + 18, 445};

  struct Case {
    const char* name;
    UINT message;
    LPARAM lParam;
    RECT expected;
  } cases[] = {
      {"hover on close", WM_MOUSEMOVE, At(546, 18), {540, 12, 552, 24}},
      {"hover stays", WM_MOUSEMOVE, At(550, 20), {0, 0, 0, 0}},
      {"hover to minimize", WM_MOUSEMOVE, At(520, 18), {514, 12, 552, 24}},
      {"off both", WM_MOUSEMOVE, At(300, 200), {514, 12, 526, 24}},
      {"controller toggled the flag", WM_APP_REFRESHABOUT, 0, box},
  };
  for (const Case& c : cases) {
    RECT r = UpdateAfter(window, c.message, 0, c.lParam);
    EXPECT_TRUE(SameRect(r, c.expected)) << c.name << ": " << Show(r);
  }
}

TEST_F(AboutWindowTest, CloseButtonClickDestroysTheWindow) {
  HWND window = ShowPainted();
  ASSERT_NE(window, nullptr);

  // Pressed on the button, released elsewhere: the window stays.
  SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, At(546, 18));
  SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, At(300, 200));
  SendMessageW(window, WM_LBUTTONUP, 0, At(300, 200));
  ASSERT_TRUE(IsWindow(window));
  EXPECT_EQ(AboutWindow, window);

  // The hit area reaches 4 pixels beyond the drawn cross.
  Click(window, 556, 28);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(AboutWindow, nullptr);
}

TEST_F(AboutWindowTest, MinimizeButtonClickMinimizes) {
  HWND window = ShowPainted();
  ASSERT_NE(window, nullptr);
  Click(window, 510, 8);
  EXPECT_TRUE(IsIconic(window));
  EXPECT_EQ(AboutWindow, window);
}

TEST_F(AboutWindowTest, EscapeDestroysTheWindow) {
  HWND window = ShowPainted();
  ASSERT_NE(window, nullptr);
  SendMessageW(window, WM_KEYDOWN, VK_RETURN, 0);
  SendMessageW(window, WM_KEYDOWN, 'X', 0);
  ASSERT_TRUE(IsWindow(window));
  SendMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(AboutWindow, nullptr);
  EXPECT_EQ(CountAboutWindows(), 0);
}

TEST_F(AboutWindowTest, DragMovesTheWindowWithThePointer) {
  HWND window = ShowPainted();
  ASSERT_NE(window, nullptr);
  SentPointers pointers;
  ASSERT_TRUE(pointers.Installed());
  // Far enough from the screen's edges for every move below.
  SetWindowPos(window, nullptr, 300, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT start;
  GetWindowRect(window, &start);

  pointers.Send(window, WM_LBUTTONDOWN, MK_LBUTTON, 100, 200);
  EXPECT_EQ(GetCapture(), window);

  struct Move {
    int x, y;    // client point of the move, relative to the window as it is then
    int dx, dy;  // the window's total offset from where it started
  } moves[] = {
      {130, 190, 30, -10},
      {100, 200, 30, -10},
      {-20, -5, -90, -215},  // beyond the window's top left: signed coordinates
      {110, 210, -80, -205},
  };
  for (const Move& m : moves) {
    pointers.Send(window, WM_MOUSEMOVE, MK_LBUTTON, m.x, m.y);
    RECT now;
    GetWindowRect(window, &now);
    EXPECT_EQ(now.left - start.left, m.dx) << "move to (" << m.x << ", " << m.y << ")";
    EXPECT_EQ(now.top - start.top, m.dy) << "move to (" << m.x << ", " << m.y << ")";
    EXPECT_EQ(now.right - now.left, start.right - start.left);
    EXPECT_EQ(now.bottom - now.top, start.bottom - start.top);
  }

  // The release ends the capture and redraws the whole window.
  UpdateWindow(window);
  RECT r = UpdateAfter(window, WM_LBUTTONUP, 0, At(100, 200));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_TRUE(SameRect(r, RECT{0, 0, 572, 458})) << Show(r);
  SendMessageW(window, WM_MOUSEMOVE, 0, At(150, 250));
  RECT after;
  GetWindowRect(window, &after);
  EXPECT_EQ(after.left - start.left, -80) << "a move after the release does not drag";
}

TEST_F(AboutWindowTest, PaintShowsTheLooksAndTheFlag) {
  for (int id : {123, 124, 125, 126, 128, 129, 130, 131, 136}) {
    ASSERT_NE(ControllerImage(id), nullptr) << "image " << id;
  }
  Autostart = 0;
  HWND window = ShowPainted();
  ASSERT_NE(window, nullptr);
  const RECT close = {540, 12, 552, 24};
  const RECT bar = {514, 20, 526, 24};       // the minimize image: 8 below the button's top, 4 high
  const RECT aboveBar = {514, 12, 526, 20};  // the rest of the button shows the background
  int boxLeft = 532 - LabelWidth() - 28;
  const RECT box = {boxLeft, 427, boxLeft + 18, 445};

  long closeNormal = Brightness(window, close);
  long barNormal = Brightness(window, bar);
  long aboveNormal = Brightness(window, aboveBar);
  long boxEmpty = Brightness(window, box);

  // Hover: white cross, white bar.
  SendMessageW(window, WM_MOUSEMOVE, 0, At(546, 18));
  UpdateWindow(window);
  long closeHover = Brightness(window, close);
  SendMessageW(window, WM_MOUSEMOVE, 0, At(520, 18));
  UpdateWindow(window);
  long barHover = Brightness(window, bar);
  EXPECT_EQ(Brightness(window, close), closeNormal) << "the cross went back to normal";

  // Pressed: dark cross, dark bar.
  SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, At(520, 18));
  UpdateWindow(window);
  long barPressed = Brightness(window, bar);
  EXPECT_EQ(Brightness(window, aboveBar), aboveNormal);
  SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, At(300, 200));
  SendMessageW(window, WM_LBUTTONUP, 0, At(300, 200));
  SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, At(546, 18));
  UpdateWindow(window);
  long closePressed = Brightness(window, close);

  EXPECT_GT(closeHover, closeNormal);
  EXPECT_GT(closeNormal, closePressed);
  EXPECT_GT(barHover, barNormal);
  EXPECT_GT(barNormal, barPressed);

  // The controller toggled the flag: the box shows the tick.
  Autostart = 1;
  SendMessageW(window, WM_APP_REFRESHABOUT, 0, 0);
  UpdateWindow(window);
  EXPECT_NE(Brightness(window, box), boxEmpty);
}

namespace {

// The skin's decodings (its pixels locked to be scaled), and the bitmaps made
// and deleted, as the window's code calls GDI+ and GDI.
int SkinDrawings = 0;
std::vector<HGDIOBJ> BitmapsMade;
std::vector<HGDIOBJ> ObjectsDeleted;
ImportHook* DrawHook = nullptr;
ImportHook* BitmapHook = nullptr;
ImportHook* DeleteHook = nullptr;

Gdiplus::GpStatus WINGDIPAPI CountedLockBits(Gdiplus::GpBitmap* bitmap, const Gdiplus::GpRect* rect,
                                             UINT flags, Gdiplus::PixelFormat format,
                                             Gdiplus::BitmapData* data) {
  if (rect != nullptr && rect->Width == 574 && rect->Height == 458) ++SkinDrawings;
  using Lock = Gdiplus::GpStatus(WINGDIPAPI*)(Gdiplus::GpBitmap*, const Gdiplus::GpRect*, UINT,
                                              Gdiplus::PixelFormat, Gdiplus::BitmapData*);
  return reinterpret_cast<Lock>(DrawHook->Original())(bitmap, rect, flags, format, data);
}

HBITMAP WINAPI CountedCreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                                       HANDLE section, DWORD offset) {
  using Create = HBITMAP(WINAPI*)(HDC, const BITMAPINFO*, UINT, void**, HANDLE, DWORD);
  HBITMAP made = reinterpret_cast<Create>(BitmapHook->Original())(dc, info, usage, bits, section,
                                                                  offset);
  if (made != nullptr) BitmapsMade.push_back(made);
  return made;
}

BOOL WINAPI CountedDeleteObject(HGDIOBJ object) {
  ObjectsDeleted.push_back(object);
  using Delete = BOOL(WINAPI*)(HGDIOBJ);
  return reinterpret_cast<Delete>(DeleteHook->Original())(object);
}

// The client area's pixels as the screen shows them.
std::vector<COLORREF> ClientPixels(HWND window, const RECT& r) {
  std::vector<COLORREF> pixels;
  HDC dc = GetDC(window);
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) pixels.push_back(GetPixel(dc, x, y));
  }
  ReleaseDC(window, dc);
  return pixels;
}

// The skin as GDI+ draws it straight into a 572 x 458 area of a bitmap like
// the screen's, where the window paints nothing else.
std::vector<COLORREF> DirectlyScaledSkin(const RECT& r) {
  std::vector<COLORREF> pixels;
  const int drawings = SkinDrawings;  // this drawing is not the window's
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 572, 458);
  HDC memory = CreateCompatibleDC(screen);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  {
    Gdiplus::Graphics graphics(memory);
    graphics.DrawImage(ControllerImage(136), 0.0f, 0.0f, 572.0f, 458.0f);
  }
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) pixels.push_back(GetPixel(memory, x, y));
  }
  SelectObject(memory, previous);
  DeleteDC(memory);
  DeleteObject(bitmap);
  ReleaseDC(nullptr, screen);
  SkinDrawings = drawings;
  return pixels;
}

}  // namespace

TEST_F(AboutWindowTest, SkinIsScaledOncePerWindowWithTheSamePixels) {
  ASSERT_NE(ControllerImage(136), nullptr);
  ImportHook draw("gdiplus.dll", "GdipBitmapLockBits", reinterpret_cast<void*>(&CountedLockBits));
  ImportHook bitmap("gdi32.dll", "CreateDIBSection",
                    reinterpret_cast<void*>(&CountedCreateDIBSection));
  ImportHook remove("gdi32.dll", "DeleteObject", reinterpret_cast<void*>(&CountedDeleteObject));
  ASSERT_TRUE(draw.Installed() && bitmap.Installed() && remove.Installed());
  DrawHook = &draw;
  BitmapHook = &bitmap;
  DeleteHook = &remove;
  SkinDrawings = 0;
  BitmapsMade.clear();
  ObjectsDeleted.clear();

  for (int window = 0; window < 2; ++window) {
    SCOPED_TRACE(window == 0 ? "first window" : "second window");
    HWND about = ShowPainted();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(SkinDrawings, window + 1) << "the first paint scales the skin";
    // Hover changes, and a whole repaint, reuse it.
    for (int round = 0; round < 5; ++round) {
      SendMessageW(about, WM_MOUSEMOVE, 0, At(546, 18));
      UpdateWindow(about);
      SendMessageW(about, WM_MOUSEMOVE, 0, At(300, 120));
      UpdateWindow(about);
    }
    InvalidateRect(about, nullptr, FALSE);
    UpdateWindow(about);
    EXPECT_EQ(SkinDrawings, window + 1) << "a later paint scaled the skin again";

    // The painted skin is the picture as GDI+ scales it, each channel within
    // two levels of 255: the title band with the mark and the name, and the
    // two tiles, where no text is drawn.
    for (const RECT& area :
         {RECT{150, 1, 424, 36}, RECT{50, 195, 122, 267}, RECT{50, 319, 122, 391}}) {
      const std::vector<COLORREF> shown = ClientPixels(about, area);
      const std::vector<COLORREF> scaled = DirectlyScaledSkin(area);
      ASSERT_EQ(shown.size(), scaled.size());
      int most = 0;
      for (size_t i = 0; i < shown.size(); ++i) {
        most = std::max({most, std::abs(GetRValue(shown[i]) - GetRValue(scaled[i])),
                         std::abs(GetGValue(shown[i]) - GetGValue(scaled[i])),
                         std::abs(GetBValue(shown[i]) - GetBValue(scaled[i]))});
      }
      EXPECT_LE(most, 2) << "skin differs in " << Show(area);
    }
    DestroyWindow(about);
    // Every bitmap the window made is gone with it.
    for (HGDIOBJ made : BitmapsMade) {
      EXPECT_NE(std::find(ObjectsDeleted.begin(), ObjectsDeleted.end(), made),
                ObjectsDeleted.end());
    }
  }
  EXPECT_FALSE(BitmapsMade.empty());
  DrawHook = BitmapHook = DeleteHook = nullptr;
}

// The right-to-left layout needs a right-to-left UI language, which Wine
// takes from the Unix locale when a process starts: ctest runs this case again
// as windows.about_tests_hebrew under LC_ALL=he_IL.UTF-8, with
// AMBRISK_EXPECT_RTL set, where a left-to-right language is a failure.
TEST_F(AboutWindowTest, RightToLeftLayoutUnderHebrew) {
  if (!IsRtlUiLanguage()) {
    ASSERT_EQ(GetEnvironmentVariableW(L"AMBRISK_EXPECT_RTL", nullptr, 0), 0u)
        << "Wine did not take a right-to-left UI language from LC_ALL=he_IL.UTF-8";
    GTEST_SKIP() << "needs an Arabic or Hebrew display language (windows.about_tests_hebrew)";
  }
  HWND window = ShowPainted();
  ASSERT_NE(window, nullptr);
  int boxLeft = LabelWidth() + 40 + 10;

  // The buttons stand at the left; hovering redraws exactly them.
  RECT r = UpdateAfter(window, WM_MOUSEMOVE, 0, At(26, 18));
  EXPECT_TRUE(SameRect(r, RECT{20, 12, 32, 24})) << Show(r);
  r = UpdateAfter(window, WM_MOUSEMOVE, 0, At(300, 200));
  EXPECT_TRUE(SameRect(r, RECT{20, 12, 32, 24})) << Show(r);
  r = UpdateAfter(window, WM_MOUSEMOVE, 0, At(52, 18));
  EXPECT_TRUE(SameRect(r, RECT{46, 12, 58, 24})) << Show(r);
  r = UpdateAfter(window, WM_APP_REFRESHABOUT, 0, 0);
  EXPECT_TRUE(SameRect(r, RECT{boxLeft, 427, boxLeft + 18, 445})) << Show(r);
  UpdateWindow(window);

  // The check box right of its label.
  Autostart = 0;
  Click(window, boxLeft + 9, 436);
  EXPECT_EQ(Autostart, 1);
  EXPECT_EQ(ReadBytes(IniPath()), "autostart=on\r\nmode=off\r\n");

  // The left-to-right button places are plain surface now.
  Click(window, 546, 18);
  Click(window, 520, 18);
  EXPECT_TRUE(IsWindow(window));
  EXPECT_FALSE(IsIconic(window));

  Click(window, 52, 18);
  EXPECT_TRUE(IsIconic(window));
  ShowAboutWindow(owner_);
  EXPECT_FALSE(IsIconic(window));
  Click(window, 26, 18);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(AboutWindow, nullptr);
}

TEST_F(AboutWindowTest, LeavingTheWindowRedrawsALitButton) {
  HWND window = ShowPainted();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(SameRect(UpdateAfter(window, WM_MOUSEMOVE, 0, At(546, 18)), RECT{540, 12, 552, 24}));
  // The window asked to hear of the pointer leaving: the leave redraws the
  // button in its normal look.
  EXPECT_TRUE(SameRect(UpdateAfter(window, WM_MOUSELEAVE, 0, 0), RECT{540, 12, 552, 24}));
  EXPECT_TRUE(SameRect(UpdateAfter(window, WM_MOUSELEAVE, 0, 0), RECT{0, 0, 0, 0}));
}

TEST_F(AboutWindowTest, HoverLookEndsWhenThePointerLeavesInEveryOrder) {
  // The pointer is outside the window while the messages of its way out
  // arrive in each order the queue can give them (kLeaveOrders).
  HWND window = ShowPainted();
  ASSERT_NE(window, nullptr);
  const RECT close = {540, 12, 552, 24};
  const long normal = Brightness(window, close);
  RECT bounds;
  GetWindowRect(window, &bounds);
  for (const LeaveOrder& order : kLeaveOrders) {
    SCOPED_TRACE(order.name);
    ASSERT_TRUE(SetCursorPos(bounds.right + 40, bounds.top + 10));
    PumpUntil([&] { return Brightness(window, close) == normal; }, 10000);
    DeliverLeaveOrder(window, order, At(546, 18));
    EXPECT_TRUE(PumpUntil([&] { return Brightness(window, close) == normal; }, 10000))
        << "the hover look outlasted the pointer";
  }
}

TEST_F(AboutWindowTest, ButtonPressCapturesThePointerUntilTheRelease) {
  HWND window = ShowPainted();
  ASSERT_NE(window, nullptr);
  SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, At(546, 18));
  EXPECT_EQ(GetCapture(), window);
  // Released far outside the window (client coordinates beyond its edges):
  // the press ends, the button is redrawn normal, nothing closes.
  RECT r = UpdateAfter(window, WM_LBUTTONUP, 0, At(900, 700));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_TRUE(IsWindow(window));
  EXPECT_TRUE(SameRect(r, RECT{540, 12, 552, 24})) << Show(r);
  // A later hover is a hover: a click now closes at once.
  Click(window, 546, 18);
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(AboutWindowTest, DragKeepsASquareOfTheTitleBandInTheWorkArea) {
  HWND window = ShowPainted();
  ASSERT_NE(window, nullptr);
  SentPointers pointers;
  ASSERT_TRUE(pointers.Installed());
  RECT work;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  SetWindowPos(window, nullptr, work.left + 10, work.top + 10, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT start;
  GetWindowRect(window, &start);
  const int width = start.right - start.left;
  pointers.Send(window, WM_LBUTTONDOWN, MK_LBUTTON, 300, 20);
  // Partly off the left edge: the window follows the pointer.
  pointers.Send(window, WM_MOUSEMOVE, MK_LBUTTON, 300 - 200, 20);
  RECT now;
  GetWindowRect(window, &now);
  EXPECT_EQ(now.left, start.left - 200);
  // Far up and left, then far down and right: a 36-pixel square of the band
  // stays on the screen.
  pointers.Send(window, WM_MOUSEMOVE, MK_LBUTTON, -5000, -5000);
  GetWindowRect(window, &now);
  EXPECT_EQ(now.left, work.left + kAboutDragKeep - width);
  EXPECT_EQ(now.top, work.top);
  pointers.Send(window, WM_MOUSEMOVE, MK_LBUTTON, 9000, 9000);
  GetWindowRect(window, &now);
  EXPECT_EQ(now.left, work.right - kAboutDragKeep);
  EXPECT_EQ(now.top, work.bottom - kAboutTitleBandHeight);
  pointers.Send(window, WM_LBUTTONUP, 0, 300, 20);
  EXPECT_EQ(GetCapture(), nullptr);
}

namespace {

// Two monitors side by side, as the hooked monitor functions report them: the
// first 1024 x 768 with its taskbar at the bottom, the second 1280 x 1024 to
// its right with its taskbar on top.
const RECT kMonitorRects[] = {{0, 0, 1024, 768}, {1024, 0, 2304, 1024}};
const RECT kWorkRects[] = {{0, 0, 1024, 748}, {1024, 40, 2304, 1024}};
int MonitorQueries = 0;

HMONITOR FakeMonitor(int i) { return reinterpret_cast<HMONITOR>(static_cast<INT_PTR>(0x4D00 + i)); }

BOOL WINAPI TwoMonitors(HDC, LPCRECT, MONITORENUMPROC proc, LPARAM data) {
  for (int i = 0; i < 2; ++i) {
    RECT r = kMonitorRects[i];
    if (!proc(FakeMonitor(i), nullptr, &r, data)) break;
  }
  return TRUE;
}

BOOL WINAPI TwoMonitorsInfo(HMONITOR monitor, LPMONITORINFO info) {
  ++MonitorQueries;
  for (int i = 0; i < 2; ++i) {
    if (monitor == FakeMonitor(i) && info->cbSize >= sizeof(MONITORINFO)) {
      info->rcMonitor = kMonitorRects[i];
      info->rcWork = kWorkRects[i];
      info->dwFlags = i == 0 ? MONITORINFOF_PRIMARY : 0;
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace

TEST_F(AboutWindowTest, DragAcrossTwoMonitors) {
  SentPointers pointers;
  ASSERT_TRUE(pointers.Installed());
  ImportHook enumerate("user32.dll", "EnumDisplayMonitors", reinterpret_cast<void*>(&TwoMonitors));
  ImportHook info("user32.dll", "GetMonitorInfoW", reinterpret_cast<void*>(&TwoMonitorsInfo));
  ASSERT_TRUE(enumerate.Installed() && info.Installed()) << "the About window does not import both";
  HWND window = ShowPainted();
  ASSERT_NE(window, nullptr);
  SetWindowPos(window, nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT start;
  GetWindowRect(window, &start);
  const int width = start.right - start.left;
  const int anchorX = 300, anchorY = 20;
  pointers.Send(window, WM_LBUTTONDOWN, MK_LBUTTON, anchorX, anchorY);
  struct Move {
    const char* name;
    int left, top;  // where the pointer would take the window
    int wantLeft, wantTop;
  } moves[] = {
      {"straddling both", 800, 300, 800, 300},
      {"wholly on the second", 1500, 900, 1500, 900},
      {"low, with a square on the second", 1024 - width + kAboutDragKeep, 900,
       1024 - width + kAboutDragKeep, 900},
      {"low, a pixel short of the second", 1024 - width + kAboutDragKeep - 1, 900,
       1024 - width + kAboutDragKeep, 900},
      {"under the second's taskbar", 1500, 10, 1500, 40},
      {"off the second's right edge", 5000, 300, 2304 - kAboutDragKeep, 300},
      {"below the first, left of the second", 100, 3000, 100, 748 - kAboutTitleBandHeight},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(m.name);
    RECT now;
    GetWindowRect(window, &now);
    // The client point of the pointer, relative to the window as it is now.
    pointers.Send(window, WM_MOUSEMOVE, MK_LBUTTON, m.left - now.left + anchorX,
                  m.top - now.top + anchorY);
    GetWindowRect(window, &now);
    EXPECT_EQ(now.left, m.wantLeft);
    EXPECT_EQ(now.top, m.wantTop);
    EXPECT_EQ(now.right - now.left, width);
  }
  SendMessageW(window, WM_LBUTTONUP, 0, At(anchorX, anchorY));
  EXPECT_GT(MonitorQueries, 0);
}

// Every paint makes its fonts and deletes them; a hover changes the buttons'
// pictures between paints.
TEST_F(AboutWindowTest, HundredPaintsLeaveNoGdiObjectBehind) {
  HWND window = ShowPainted();
  ASSERT_NE(window, nullptr);
  GdiObjectCount gdi;
  ASSERT_TRUE(gdi.Installed()) << "the program's GDI calls are not seen";
  for (int i = 0; i < 100; ++i) {
    SendMessageW(window, WM_MOUSEMOVE, 0, i % 2 ? At(546, 18) : At(300, 200));
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
  }
  EXPECT_GE(gdi.Made(), 500) << "the paints made no fonts: nothing was counted";
  EXPECT_EQ(gdi.Live(), 0) << "GDI objects made by the paints and never deleted";
}
