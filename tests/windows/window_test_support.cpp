/*
 * Shared support for the window tests: it pumps messages under a time limit, sends scripted mouse
 * sequences, measures text, and sets up GDI+, the window classes and an owner window around each
 * test. It also counts GDI objects and records tray icon calls by hooking imported functions with
 * replacements that note the call and pass it on to the real one. The replacements are plain
 * functions, so they reach the current recorder through file-level pointers, set when it is built
 * and cleared when it is destroyed. For that reason one recorder of a kind can be alive at a time.
 */
#include "window_test_support.h"

#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <map>

#include "about_window.h"
#include "controller_images.h"
#include "controller_window.h"
#include "mode_popup.h"
#include "startup_state.h"
#include "test_support.h"
#include "window_classes.h"

namespace {

// Looking up the name is not enough: a class registered earlier under the same name with another
// procedure would be found too, so the procedure is compared as well.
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

// The condition is tested after the queue has been drained, and at least once even when ms is 0.
// Unsigned subtraction keeps the elapsed time right when GetTickCount wraps round.
bool PumpUntil(const std::function<bool()>& done, DWORD ms) {
  const DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    // The time is checked for each message too; otherwise a window that keeps posting messages
    // could hold the loop past its limit.
    while (GetTickCount() - start < ms && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (done()) return true;
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= ms) return false;
    // The wait is cut to 20 ms so that a condition that changes without a message is still
    // noticed. With 45 of 50 ms gone it waits at most 5.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min<DWORD>(ms - elapsed, 20), QS_ALLINPUT);
  }
}

void Pump(DWORD ms) {
  // The condition is never true, so this handles messages for the full time.
  PumpUntil([] { return false; }, ms);
}

// The WORD casts keep the low 16 bits, so a negative coordinate survives: -1 is packed as 0xFFFF,
// which GET_X_LPARAM reads back as -1.
LPARAM At(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

// This moves the real cursor, in screen coordinates, which is what GetWindowRect returns.
void PointerInto(HWND window) {
  RECT bounds = {};
  GetWindowRect(window, &bounds);
  SetCursorPos((bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2);
}

// In the last two orders a move arrives after the leave, as it can when it was already queued.
// Each order ends with a paint, so the final state gets drawn.
const std::vector<LeaveOrder> kLeaveOrders = {
    {"move, leave, paint", {LeaveStep::kMove, LeaveStep::kLeave, LeaveStep::kPaint}},
    {"move, paint, leave, paint",
     {LeaveStep::kMove, LeaveStep::kPaint, LeaveStep::kLeave, LeaveStep::kPaint}},
    {"leave, then a move queued before it, paint",
     {LeaveStep::kLeave, LeaveStep::kMove, LeaveStep::kPaint}},
    {"move, paint, leave, a move queued before it, paint",
     {LeaveStep::kMove, LeaveStep::kPaint, LeaveStep::kLeave, LeaveStep::kMove,
      LeaveStep::kPaint}},
};

// SendMessageW calls the window procedure directly and UpdateWindow paints without going through
// the queue, so the steps arrive in exactly the listed order. UpdateWindow sends no paint if
// nothing has been invalidated.
void DeliverLeaveOrder(HWND window, const LeaveOrder& order, LPARAM moveAt) {
  for (LeaveStep step : order.steps) {
    if (step == LeaveStep::kMove) SendMessageW(window, WM_MOUSEMOVE, 0, moveAt);
    if (step == LeaveStep::kLeave) SendMessageW(window, WM_MOUSELEAVE, 0, 0);
    if (step == LeaveStep::kPaint) UpdateWindow(window);
  }
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Show(const RECT& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
         std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}

// AppInstance must be set first, as SetUp does. An id without a string gives an empty result, and
// text beyond 499 characters is cut off.
std::wstring LoadText(UINT id) {
  wchar_t text[500] = L"";
  LoadStringW(AppInstance, id, text, ARRAYSIZE(text));
  return text;
}

int TextWidth(const std::wstring& text, int height, int weight) {
  const std::wstring face = LoadText(128);
  HDC dc = GetDC(nullptr);
  HFONT font =
      CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FF_SWISS | DEFAULT_PITCH, face.c_str());
  HGDIOBJ previous = SelectObject(dc, font);
  SIZE size = {};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  // The font has to be out of the DC before it is deleted, as GDI does not delete a selected
  // object.
  SelectObject(dc, previous);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
  return size.cx;
}

const wchar_t ProgramWindowTest::kTestOwnerClass[] = L"AmbriskTestOwner";

void ProgramWindowTest::SetUp() {
  ResetUserData();
  // The class checks, the string lookups and the window creation below all use AppInstance, so it
  // is set before them.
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
  // A window class lasts as long as the process, so a later test in the same process finds it
  // already there and must not register it again.
  if (!GetClassInfoExW(AppInstance, kTestOwnerClass, &owner)) {
    owner.lpfnWndProc = ownerProc_;
    owner.hInstance = AppInstance;
    owner.lpszClassName = kTestOwnerClass;
    ASSERT_NE(RegisterClassExW(&owner), 0);
  }
  // The class keeps the procedure it was first registered with. A fixture with a different
  // ownerProc_ in the same process stops here instead of running with the wrong one.
  ASSERT_TRUE(ClassUses(kTestOwnerClass, ownerProc_)) << "the owner class of an earlier test";

  LoadControllerImages();
  owner_ = CreateWindowExW(0, kTestOwnerClass, L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200,
                           nullptr, nullptr, AppInstance, nullptr);
  ASSERT_NE(owner_, nullptr);
}

// GoogleTest calls TearDown even when an ASSERT in SetUp failed, hence the checks. The order
// mirrors SetUp: the window goes first, then the images, and GDI+ last.
void ProgramWindowTest::TearDown() {
  if (owner_ != nullptr) DestroyWindow(owner_);
  owner_ = nullptr;
  ReleaseControllerImages();
  if (gdiplus_ != 0) Gdiplus::GdiplusShutdown(gdiplus_);
  ResetUserData();
}

namespace {

// The objects made while a GdiObjectCount lives; one at a time.
std::set<HGDIOBJ>* LiveObjects = nullptr;
// Deletions do not lower this total, so a test can tell objects that were made and freed from none
// made at all.
int MadeObjects = 0;
// What the program's code last selected into each DC, by object type.
// Windows refuses to delete an object that is selected into a DC (Wine
// defers the deletion until it is not), so such a deletion leaves the
// object live.
std::map<HDC, std::map<DWORD, HGDIOBJ>>* Selections = nullptr;
// Each pointer is filled when its hook is installed. If the import is not there, no replacement is
// put in place that would need it.
void* RealCreateFontW = nullptr;
void* RealCreateFontIndirectW = nullptr;
void* RealCreateRoundRectRgn = nullptr;
void* RealCreateRectRgn = nullptr;
void* RealCreateSolidBrush = nullptr;
void* RealCreatePen = nullptr;
void* RealCreateCompatibleBitmap = nullptr;
void* RealCreateCompatibleDC = nullptr;
void* RealDeleteObject = nullptr;
void* RealDeleteDC = nullptr;
void* RealSelectObject = nullptr;

// Returns its argument unchanged so that a replacement can wrap the real call in it. A null result
// is a failed creation and is not counted.
template <typename T>
T Made(T object) {
  if (object != nullptr && LiveObjects != nullptr) {
    LiveObjects->insert(object);
    ++MadeObjects;
  }
  return object;
}

// A DC holds one object of each type, so the lookup goes by type within each DC. The handle must
// still be valid, because GetObjectType is asked about it.
bool Selected(HGDIOBJ object) {
  if (Selections == nullptr) return false;
  const DWORD type = GetObjectType(object);
  for (const auto& dc : *Selections) {
    auto found = dc.second.find(type);
    if (found != dc.second.end() && found->second == object) return true;
  }
  return false;
}

// An object deleted while still selected stays in the set and so shows up as a leak. Erasing a
// handle that was made before counting began does nothing.
void Gone(HGDIOBJ object) {
  if (LiveObjects != nullptr && !Selected(object)) LiveObjects->erase(object);
}

HFONT WINAPI CountedCreateFontW(int h, int w, int e, int o, int weight, DWORD italic,
                                DWORD underline, DWORD strike, DWORD charset, DWORD precision,
                                DWORD clip, DWORD quality, DWORD pitch, LPCWSTR face) {
  auto real = reinterpret_cast<decltype(&CreateFontW)>(RealCreateFontW);
  return Made(real(h, w, e, o, weight, italic, underline, strike, charset, precision, clip, quality,
                   pitch, face));
}
HFONT WINAPI CountedCreateFontIndirectW(const LOGFONTW* font) {
  return Made(reinterpret_cast<decltype(&CreateFontIndirectW)>(RealCreateFontIndirectW)(font));
}
HRGN WINAPI CountedCreateRoundRectRgn(int l, int t, int r, int b, int w, int h) {
  return Made(
      reinterpret_cast<decltype(&CreateRoundRectRgn)>(RealCreateRoundRectRgn)(l, t, r, b, w, h));
}
HRGN WINAPI CountedCreateRectRgn(int l, int t, int r, int b) {
  return Made(reinterpret_cast<decltype(&CreateRectRgn)>(RealCreateRectRgn)(l, t, r, b));
}
HBRUSH WINAPI CountedCreateSolidBrush(COLORREF colour) {
  return Made(reinterpret_cast<decltype(&CreateSolidBrush)>(RealCreateSolidBrush)(colour));
}
HPEN WINAPI CountedCreatePen(int style, int width, COLORREF colour) {
  return Made(reinterpret_cast<decltype(&CreatePen)>(RealCreatePen)(style, width, colour));
}
HBITMAP WINAPI CountedCreateCompatibleBitmap(HDC dc, int w, int h) {
  return Made(
      reinterpret_cast<decltype(&CreateCompatibleBitmap)>(RealCreateCompatibleBitmap)(dc, w, h));
}
HDC WINAPI CountedCreateCompatibleDC(HDC dc) {
  return Made(reinterpret_cast<decltype(&CreateCompatibleDC)>(RealCreateCompatibleDC)(dc));
}
BOOL WINAPI CountedDeleteObject(HGDIOBJ object) {
  // This comes before the real deletion, since afterwards the handle's type could no longer be
  // looked up.
  Gone(object);
  return reinterpret_cast<decltype(&DeleteObject)>(RealDeleteObject)(object);
}
BOOL WINAPI CountedDeleteDC(HDC dc) {
  Gone(dc);
  // Dropping the DC's selections lets objects that were still selected into it count as gone when
  // they are deleted later.
  if (Selections != nullptr) Selections->erase(dc);
  return reinterpret_cast<decltype(&DeleteDC)>(RealDeleteDC)(dc);
}
HGDIOBJ WINAPI CountedSelectObject(HDC dc, HGDIOBJ object) {
  // The real call goes first because a null result means the selection failed and must not be
  // recorded.
  HGDIOBJ previous = reinterpret_cast<decltype(&SelectObject)>(RealSelectObject)(dc, object);
  // A region is copied into the DC, not selected.
  const DWORD type = GetObjectType(object);
  // Each selection overwrites the last of its type. Selecting font F records F; putting the old
  // font back records that one instead, so deleting F then counts.
  if (previous != nullptr && Selections != nullptr && type != OBJ_REGION) {
    (*Selections)[dc][type] = object;
  }
  return previous;
}

}  // namespace

// The containers are static and are emptied here, so a new counter starts from zero. Counting is
// switched on at the very end, when the hooks are in place.
GdiObjectCount::GdiObjectCount() {
  static std::set<HGDIOBJ> live;
  live.clear();
  static std::map<HDC, std::map<DWORD, HGDIOBJ>> selections;
  selections.clear();
  MadeObjects = 0;
  struct Hook {
    const char* name;
    void* replacement;
    void** real;
  } hooks[] = {
      {"CreateFontW", reinterpret_cast<void*>(CountedCreateFontW), &RealCreateFontW},
      {"CreateFontIndirectW", reinterpret_cast<void*>(CountedCreateFontIndirectW),
       &RealCreateFontIndirectW},
      {"CreateRoundRectRgn", reinterpret_cast<void*>(CountedCreateRoundRectRgn),
       &RealCreateRoundRectRgn},
      {"CreateRectRgn", reinterpret_cast<void*>(CountedCreateRectRgn), &RealCreateRectRgn},
      {"CreateSolidBrush", reinterpret_cast<void*>(CountedCreateSolidBrush), &RealCreateSolidBrush},
      {"CreatePen", reinterpret_cast<void*>(CountedCreatePen), &RealCreatePen},
      {"CreateCompatibleBitmap", reinterpret_cast<void*>(CountedCreateCompatibleBitmap),
       &RealCreateCompatibleBitmap},
      {"CreateCompatibleDC", reinterpret_cast<void*>(CountedCreateCompatibleDC),
       &RealCreateCompatibleDC},
      {"DeleteObject", reinterpret_cast<void*>(CountedDeleteObject), &RealDeleteObject},
      {"DeleteDC", reinterpret_cast<void*>(CountedDeleteDC), &RealDeleteDC},
      {"SelectObject", reinterpret_cast<void*>(CountedSelectObject), &RealSelectObject},
  };
  for (const Hook& h : hooks) {
    auto hook = std::make_unique<ImportHook>("gdi32.dll", h.name, h.replacement);
    if (!hook->Installed()) continue;  // not imported: nothing of the program calls it
    *h.real = hook->Original();
    // The hook object is kept in hooks_ so that it lives as long as the counter.
    hooks_.push_back(std::move(hook));
  }
  LiveObjects = &live;
  Selections = &selections;
}

// Counting stops before the hooks are removed, so calls made in between are passed on without
// touching the sets.
GdiObjectCount::~GdiObjectCount() {
  LiveObjects = nullptr;
  Selections = nullptr;
  hooks_.clear();
}

// The real pointers keep their values after a counter is gone, so hooks_ is checked as well to
// show that this one installed something.
bool GdiObjectCount::Installed() const {
  return RealCreateFontW != nullptr && RealDeleteObject != nullptr && RealSelectObject != nullptr &&
         !hooks_.empty();
}

int GdiObjectCount::Made() const { return MadeObjects; }

int GdiObjectCount::Live() const { return LiveObjects ? static_cast<int>(LiveObjects->size()) : 0; }

namespace {

// These point into the current IconCallRecord. While they are null the replacements still forward
// calls but note nothing.
std::vector<IconCall>* RecordedIconCalls = nullptr;
std::vector<HICON>* RecordedDestroyedIcons = nullptr;
void* RealShellNotifyIcon = nullptr;
void* RealDestroyIcon = nullptr;

// The call is noted before it is forwarded, so one that the shell turns down is in the record too.
BOOL WINAPI RecordShellNotifyIcon(DWORD message, PNOTIFYICONDATAW data) {
  if (RecordedIconCalls)
    RecordedIconCalls->push_back(IconCall{message, data->uFlags, data->szTip, data->hIcon});
  return reinterpret_cast<decltype(&Shell_NotifyIconW)>(RealShellNotifyIcon)(message, data);
}

// The icon is destroyed right after it is noted, so the recorded handles serve for comparison and
// not for drawing.
BOOL WINAPI RecordDestroyIcon(HICON icon) {
  if (RecordedDestroyedIcons) RecordedDestroyedIcons->push_back(icon);
  return reinterpret_cast<decltype(&DestroyIcon)>(RealDestroyIcon)(icon);
}

}  // namespace

// The initialisers install the hooks, the body then stores the real functions, and recording
// starts last, when a replacement has everything it needs.
IconCallRecord::IconCallRecord()
    : notify_("shell32.dll", "Shell_NotifyIconW", reinterpret_cast<void*>(RecordShellNotifyIcon)),
      destroy_("user32.dll", "DestroyIcon", reinterpret_cast<void*>(RecordDestroyIcon)) {
  RealShellNotifyIcon = notify_.Original();
  RealDestroyIcon = destroy_.Original();
  RecordedIconCalls = &calls_;
  RecordedDestroyedIcons = &destroyed_;
}

// The destructor body runs before the members are destroyed, so recording has stopped by the time
// the vectors and hooks go away.
IconCallRecord::~IconCallRecord() {
  RecordedIconCalls = nullptr;
  RecordedDestroyedIcons = nullptr;
}
