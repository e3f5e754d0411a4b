// Times the About window's repaints (tools/bench-paint): the first paint of
// a new window, and the repaint after each hover change over its close
// button, the way a user's pointer causes it. As the reference of the same
// run, the same update region is repainted by a bare window that only fills
// its update region, the cost of a paint round trip itself.
//
// Prints one line per figure: name, rounds, median, minimum and maximum in
// milliseconds. Not part of the product and not run by the tests.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "about_window.h"
#include "controller_images.h"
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

  std::vector<double> first, hover, reference;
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

  HWND plain = CreateWindowExW(0, bare.lpszClassName, L"reference", WS_POPUP | WS_BORDER, 100, 100,
                               574, 460, nullptr, nullptr, instance, nullptr);
  ShowWindow(plain, SW_SHOWNORMAL);
  for (int round = 0; round < 2 * kRounds; ++round) {
    reference.push_back(TimedRepaint(plain, [&] { InvalidateRect(plain, &kCloseButton, FALSE); }));
  }
  DestroyWindow(plain);

  Report("first-paint", first);
  Report("hover-repaint", hover);
  Report("reference-repaint", reference);
  std::fflush(stdout);

  DestroyWindow(owner);
  ReleaseControllerImages();
  Gdiplus::GdiplusShutdown(gdiplus);
  return 0;
}
