// What the tests of the program's own windows share: a message pump, the
// program's texts and font, rectangles in failure messages, and a fixture
// with GDI+, the controller's images, the window classes and a hidden owner.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "import_hook.h"

// Runs the message loop until done() holds or ms milliseconds have passed,
// also while messages keep coming; gives done().
bool PumpUntil(const std::function<bool()>& done, DWORD ms);

// Runs the message loop for ms milliseconds.
void Pump(DWORD ms);

// The lParam of a mouse message at a client point; negative coordinates as
// the 16-bit values the system sends.
LPARAM At(int x, int y);

// Puts the pointer over the middle of a window, so that the mouse messages a
// test sends find it where they say, as the system's would; a window that
// asks to hear of the pointer leaving is then not told at once.
void PointerInto(HWND window);

// The orders in which the messages of the pointer's way out of a window can
// arrive while the pointer is already outside: a posted WM_MOUSELEAVE is
// taken before input still queued, so the last move over a lit control can
// come after the leave; and the paint can come before, between or after.
enum class LeaveStep { kMove, kLeave, kPaint };
struct LeaveOrder {
  const char* name;
  std::vector<LeaveStep> steps;
};
extern const std::vector<LeaveOrder> kLeaveOrders;
// Sends one order's messages to window: each move at moveAt (client
// coordinates over the control), the leave, the paint.
void DeliverLeaveOrder(HWND window, const LeaveOrder& order, LPARAM moveAt);

bool SameRect(const RECT& a, const RECT& b);
std::string Show(const RECT& r);  // "(left, top, right, bottom)"

// A string of the program, loaded from AppInstance as its windows load it.
std::wstring LoadText(UINT id);

// Width of text in the windows' font (the face of string 128) at a height and
// weight, as GetTextExtentPoint32W measures it on the screen.
int TextWidth(const std::wstring& text, int height, int weight = FW_NORMAL);

// The tray application's windows in this process: the user's data folder
// emptied, AppInstance set, GDI+ started, the three window classes registered
// (checked against their procedures), the controller's images loaded, and a
// hidden owner window of the class kTestOwnerClass with the procedure given.
class ProgramWindowTest : public testing::Test {
 protected:
  explicit ProgramWindowTest(WNDPROC ownerProc = DefWindowProcW) : ownerProc_(ownerProc) {}

  void SetUp() override;
  void TearDown() override;

  static const wchar_t kTestOwnerClass[];
  HWND owner_ = nullptr;

 private:
  WNDPROC ownerProc_;
  ULONG_PTR gdiplus_ = 0;
};

// Counts the GDI objects the program's own code makes (fonts, regions,
// brushes, pens, bitmaps, memory DCs) and deletes, through the test
// program's imports, for the life of the object. GDI+ and the system keep
// their own. An object deleted while it is still selected into a DC stays
// live, as Windows refuses that deletion.
class GdiObjectCount {
 public:
  GdiObjectCount();
  ~GdiObjectCount();
  GdiObjectCount(const GdiObjectCount&) = delete;
  GdiObjectCount& operator=(const GdiObjectCount&) = delete;

  // True when the creations and the deletions are counted.
  bool Installed() const;
  int Made() const;  // objects made since the start
  int Live() const;  // of those, the ones not deleted yet

 private:
  std::vector<std::unique_ptr<ImportHook>> hooks_;
};

// One call of Shell_NotifyIconW as the program made it.
struct IconCall {
  DWORD message;
  UINT flags;
  std::wstring tip;
  HICON icon;
};

// Records the program's notification icon calls and the icon handles it
// destroys, through the test program's imports, for the life of the object.
class IconCallRecord {
 public:
  IconCallRecord();
  ~IconCallRecord();
  IconCallRecord(const IconCallRecord&) = delete;
  IconCallRecord& operator=(const IconCallRecord&) = delete;

  bool Installed() const { return notify_.Installed() && destroy_.Installed(); }
  const std::vector<IconCall>& Calls() const { return calls_; }
  const std::vector<HICON>& Destroyed() const { return destroyed_; }

 private:
  std::vector<IconCall> calls_;
  std::vector<HICON> destroyed_;
  ImportHook notify_;
  ImportHook destroy_;
};
