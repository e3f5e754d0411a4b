// Times the About window's repaints (tools/bench-paint): the first paint of
// a new window, and the repaint after each hover change over its close
// button, the way a user's pointer causes it. As the reference of the same
// run, the same update region is repainted by a bare window that only fills
// its update region, the cost of a paint round trip itself.
//
// The floor of the first paint is a window of the same size that shows the
// same images in the cheapest way: the skin decoded and scaled before the
// clock starts, copied by its first paint, and the three small images drawn
// over it. Beside the window figures it times the ways of scaling the skin:
// the GDI+ resample of earlier builds, GDI's HALFTONE StretchBlt of the
// premultiplied picture, and the window's own scaling of it (ScaleAboutSkin),
// and the copy of a scaled skin kept from an earlier window; and it says how
// far the HALFTONE and the window's pictures are from the GDI+ one.
//
// Prints one line per figure: name, rounds, median, minimum and maximum in
// milliseconds, and a line "skin-difference WAY PIXELS DIFFERING MAX-LEVELS"
// for each of the two ways.
// Not part of the product and not run by the tests.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "about_window.h"
#include "about_layout.h"
#include "controller_images.h"
#include "gdi_owners.h"
#include "resource.h"
#include "startup_state.h"
#include "window_classes.h"

namespace {

constexpr int kRounds = 15;

// A point over the close button, and one in the plain introduction text.
constexpr LPARAM kOverClose = MAKELPARAM(546, 18);
constexpr LPARAM kAway = MAKELPARAM(300, 120);
constexpr RECT kCloseButton = {540, 12, 552, 24};

LARGE_INTEGER Frequency;

double Milliseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
  return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) /
         static_cast<double>(Frequency.QuadPart);
}

void PumpPending() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// The time of the paint that a message (or an invalidation) leaves pending.
template <typename Cause>
double TimedRepaint(HWND window, Cause cause) {
  UpdateWindow(window);
  cause();
  LARGE_INTEGER start, end;
  QueryPerformanceCounter(&start);
  UpdateWindow(window);
  GdiFlush();
  QueryPerformanceCounter(&end);
  return Milliseconds(start, end);
}

void Report(const char* name, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  std::printf("%s %u %.2f %.2f %.2f\n", name, static_cast<unsigned>(times.size()), median,
              times.front(), times.back());
}

LRESULT CALLBACK BareProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH)));
    EndPaint(window, &ps);
    return 0;
  }
  if (message == WM_ERASEBKGND) return 1;
  return DefWindowProcW(window, message, wParam, lParam);
}

// The skin scaled by GDI+ into a bitmap like dc's, as earlier builds made it
// at the first paint of every window.
HBITMAP ResampledSkin(HDC dc) {
  GdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(dc, kAboutClientWidth, kAboutClientHeight));
  MemoryDc memory(dc);
  SelectedObject selection(memory.Get(), bitmap.Get());
  Gdiplus::Graphics graphics(memory.Get());
  graphics.DrawImage(ControllerImage(IDB_ABOUT_SKIN), 0.0f, 0.0f,
                     static_cast<Gdiplus::REAL>(kAboutClientWidth),
                     static_cast<Gdiplus::REAL>(kAboutClientHeight));
  return bitmap.Release();
}

// The skin scaled by GDI's HALFTONE StretchBlt from a premultiplied DIB
// section of the decoded picture.
HBITMAP HalftoneSkin(HDC dc) {
  AboutSkinPixels skin;
  GdiObject<HBITMAP> source(DecodeAboutSkin(dc, &skin));
  const int width = skin.width;
  const int height = skin.height;
  GdiObject<HBITMAP> scaled(CreateCompatibleBitmap(dc, kAboutClientWidth, kAboutClientHeight));
  MemoryDc from(dc);
  MemoryDc to(dc);
  SelectedObject fromSelection(from.Get(), source.Get());
  SelectedObject toSelection(to.Get(), scaled.Get());
  SetStretchBltMode(to.Get(), HALFTONE);
  SetBrushOrgEx(to.Get(), 0, 0, nullptr);
  StretchBlt(to.Get(), 0, 0, kAboutClientWidth, kAboutClientHeight, from.Get(), 0, 0, width,
             height, SRCCOPY);
  return scaled.Release();
}

std::vector<unsigned char> PixelsOf(HDC dc, HBITMAP bitmap) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = kAboutClientWidth;
  info.bmiHeader.biHeight = -kAboutClientHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<unsigned char> pixels(4u * kAboutClientWidth * kAboutClientHeight);
  GetDIBits(dc, bitmap, 0, kAboutClientHeight, pixels.data(), &info, DIB_RGB_COLORS);
  return pixels;
}

template <typename Work>
double Timed(Work work) {
  LARGE_INTEGER start, end;
  QueryPerformanceCounter(&start);
  work();
  GdiFlush();
  QueryPerformanceCounter(&end);
  return Milliseconds(start, end);
}

// The floor window: its first paint copies the skin scaled beforehand and
// draws the close, minimize and check box images over it.
HBITMAP FloorSkin = nullptr;

LRESULT CALLBACK FloorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    {
      MemoryDc memory(dc);
      SelectedObject selection(memory.Get(), FloorSkin);
      BitBlt(dc, 0, 0, kAboutClientWidth, kAboutClientHeight, memory.Get(), 0, 0, SRCCOPY);
    }
    {
      Gdiplus::Graphics graphics(dc);
      graphics.DrawImage(ControllerImage(IDB_CLOSE_NORMAL), 540, 12, 12, 12);
      graphics.DrawImage(ControllerImage(IDB_MINIMIZE_NORMAL), 514, 20, 12, 4);
      graphics.DrawImage(ControllerImage(IDB_CHECKBOX_EMPTY), 302, 427, 18, 18);
    }
    EndPaint(window, &ps);
    return 0;
  }
  if (message == WM_ERASEBKGND) return 1;
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  QueryPerformanceFrequency(&Frequency);
  AppInstance = instance;
  ULONG_PTR gdiplus = 0;
  Gdiplus::GdiplusStartupInput input;
  if (Gdiplus::GdiplusStartup(&gdiplus, &input, nullptr) != Gdiplus::Ok) return 1;
  RegisterWindowClasses(instance);
  LoadControllerImages();

  WNDCLASSEXW bare = {};
  bare.cbSize = sizeof bare;
  bare.lpfnWndProc = BareProc;
  bare.hInstance = instance;
  bare.lpszClassName = L"AmbriskBenchBare";
  RegisterClassExW(&bare);
  HWND owner = CreateWindowExW(0, bare.lpszClassName, L"owner", WS_POPUP, 0, 0, 10, 10, nullptr,
                               nullptr, instance, nullptr);

  std::vector<double> first, hover, reference, floor, resample, halftone, scale, kept;
  {
    // The ways of scaling the skin, timed and compared pixel by pixel.
    WindowDc screen(nullptr);
    for (int round = 0; round < kRounds; ++round) {
      HBITMAP a = nullptr;
      HBITMAP b = nullptr;
      HBITMAP c = nullptr;
      resample.push_back(Timed([&] { a = ResampledSkin(screen.Get()); }));
      halftone.push_back(Timed([&] { b = HalftoneSkin(screen.Get()); }));
      scale.push_back(Timed([&] { c = ScaleAboutSkin(screen.Get()); }));
      if (round == 0) {
        const std::vector<unsigned char> pa = PixelsOf(screen.Get(), a);
        for (const auto& [way, bitmap] : {std::make_pair("halftone", b), std::make_pair("window", c)}) {
          const std::vector<unsigned char> pb = PixelsOf(screen.Get(), bitmap);
          unsigned differing = 0;
          int most = 0;
          for (size_t i = 0; i < pa.size(); i += 4) {
            int worst = 0;
            for (size_t k = 0; k < 3; ++k) {
              worst = std::max(worst, std::abs(static_cast<int>(pa[i + k]) - pb[i + k]));
            }
            if (worst > 0) ++differing;
            most = std::max(most, worst);
          }
          std::printf("skin-difference %s %u %u %d\n", way, static_cast<unsigned>(pa.size() / 4),
                      differing, most);
        }
      }
      {
        // A scaled skin kept from an earlier window: the first paint copies it.
        GdiObject<HBITMAP> target(CreateCompatibleBitmap(screen.Get(), kAboutClientWidth,
                                                         kAboutClientHeight));
        MemoryDc from(screen.Get());
        MemoryDc to(screen.Get());
        SelectedObject fromSelection(from.Get(), c);
        SelectedObject toSelection(to.Get(), target.Get());
        kept.push_back(Timed([&] {
          BitBlt(to.Get(), 0, 0, kAboutClientWidth, kAboutClientHeight, from.Get(), 0, 0, SRCCOPY);
        }));
      }
      DeleteObject(a);
      DeleteObject(b);
      DeleteObject(c);
    }
    FloorSkin = ScaleAboutSkin(screen.Get());
  }
  for (int round = 0; round < kRounds; ++round) {
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    ShowAboutWindow(owner);
    HWND window = AboutWindow;
    if (window == nullptr) return 1;
    UpdateWindow(window);
    GdiFlush();
    QueryPerformanceCounter(&end);
    first.push_back(Milliseconds(start, end));
    PumpPending();
    hover.push_back(
        TimedRepaint(window, [&] { SendMessageW(window, WM_MOUSEMOVE, 0, kOverClose); }));
    hover.push_back(TimedRepaint(window, [&] { SendMessageW(window, WM_MOUSEMOVE, 0, kAway); }));
    DestroyWindow(window);
    PumpPending();
  }

  WNDCLASSEXW floorClass = {};
  floorClass.cbSize = sizeof floorClass;
  floorClass.lpfnWndProc = FloorProc;
  floorClass.hInstance = instance;
  floorClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  floorClass.lpszClassName = L"AmbriskBenchFloor";
  RegisterClassExW(&floorClass);
  for (int round = 0; round < kRounds; ++round) {
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    HWND window = CreateWindowExW(WS_EX_APPWINDOW, floorClass.lpszClassName, L"floor",
                                  WS_POPUP | WS_BORDER, 100, 100, kAboutClientWidth + 2,
                                  kAboutClientHeight + 2, owner, nullptr, instance, nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    GdiFlush();
    QueryPerformanceCounter(&end);
    floor.push_back(Milliseconds(start, end));
    PumpPending();
    DestroyWindow(window);
    PumpPending();
  }
  DeleteObject(FloorSkin);

  HWND plain = CreateWindowExW(0, bare.lpszClassName, L"reference", WS_POPUP | WS_BORDER, 100, 100,
                               574, 460, nullptr, nullptr, instance, nullptr);
  ShowWindow(plain, SW_SHOWNORMAL);
  for (int round = 0; round < 2 * kRounds; ++round) {
    reference.push_back(TimedRepaint(plain, [&] { InvalidateRect(plain, &kCloseButton, FALSE); }));
  }
  DestroyWindow(plain);

  Report("first-paint", first);
  Report("floor-first-paint", floor);
  Report("skin-resample", resample);
  Report("skin-halftone", halftone);
  Report("skin-scale", scale);
  Report("skin-kept-copy", kept);
  Report("hover-repaint", hover);
  Report("reference-repaint", reference);
  std::fflush(stdout);

  DestroyWindow(owner);
  ReleaseControllerImages();
  Gdiplus::GdiplusShutdown(gdiplus);
  return 0;
}
