#include "window_test_support.h"

#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>

#include "about_window.h"
#include "controller_images.h"
#include "controller_window.h"
#include "mode_popup.h"
#include "startup_state.h"
#include "test_support.h"
#include "window_classes.h"

namespace {

testing::AssertionResult ClassUses(const wchar_t* className, WNDPROC proc) {
  WNDCLASSEXW info = {};
  info.cbSize = sizeof info;
  if (!GetClassInfoExW(AppInstance, className, &info)) {
    return testing::AssertionFailure() << "class not registered";
  }
  if (info.lpfnWndProc != proc) return testing::AssertionFailure() << "another window procedure";
  return testing::AssertionSuccess();
}

}  // namespace

bool PumpUntil(const std::function<bool()>& done, DWORD ms) {
  const DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (GetTickCount() - start < ms && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (done()) return true;
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= ms) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min<DWORD>(ms - elapsed, 20), QS_ALLINPUT);
  }
}

void Pump(DWORD ms) {
  PumpUntil([] { return false; }, ms);
}

LPARAM At(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Show(const RECT& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) +
         ", " + std::to_string(r.bottom) + ")";
}

std::wstring LoadText(UINT id) {
  wchar_t text[500] = L"";
  LoadStringW(AppInstance, id, text, ARRAYSIZE(text));
  return text;
}

int TextWidth(const std::wstring& text, int height, int weight) {
  const std::wstring face = LoadText(128);
  HDC dc = GetDC(nullptr);
  HFONT font = CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                           FF_SWISS | DEFAULT_PITCH, face.c_str());
  HGDIOBJ previous = SelectObject(dc, font);
  SIZE size = {};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, previous);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
  return size.cx;
}

const wchar_t ProgramWindowTest::kTestOwnerClass[] = L"AmbriskTestOwner";

void ProgramWindowTest::SetUp() {
  ResetUserData();
  AppInstance = GetModuleHandleW(nullptr);
  Gdiplus::GdiplusStartupInput input;
  ASSERT_EQ(Gdiplus::GdiplusStartup(&gdiplus_, &input, nullptr), Gdiplus::Ok);

  // A second registration in the same process changes nothing.
  RegisterWindowClasses(AppInstance);
  ASSERT_TRUE(ClassUses(kControllerClass, ControllerWindowProc)) << "NorvaneAmbrisk";
  ASSERT_TRUE(ClassUses(kPopupClass, ModePopupProc)) << "NorvaneAmbriskPopup";
  ASSERT_TRUE(ClassUses(kAboutClass, AboutWindowProc)) << "NorvaneAmbriskAbout";
  WNDCLASSEXW owner = {};
  owner.cbSize = sizeof owner;
  if (!GetClassInfoExW(AppInstance, kTestOwnerClass, &owner)) {
    owner.lpfnWndProc = ownerProc_;
    owner.hInstance = AppInstance;
    owner.lpszClassName = kTestOwnerClass;
    ASSERT_NE(RegisterClassExW(&owner), 0);
  }
  ASSERT_TRUE(ClassUses(kTestOwnerClass, ownerProc_)) << "the owner class of an earlier test";

  LoadControllerImages();
  owner_ = CreateWindowExW(0, kTestOwnerClass, L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr,
                           nullptr, AppInstance, nullptr);
  ASSERT_NE(owner_, nullptr);
}

void ProgramWindowTest::TearDown() {
  if (owner_ != nullptr) DestroyWindow(owner_);
  owner_ = nullptr;
  ReleaseControllerImages();
  if (gdiplus_ != 0) Gdiplus::GdiplusShutdown(gdiplus_);
  ResetUserData();
}
