// The mode popup as a real window under a hidden owner, against the simulated
// firmware: its shape and place, the road from a click to the firmware, the
// settings file and back, and the ways it asks its owner to close it. The
// popup's program-wide state is reset before each test, so it starts at its
// defaults.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "about_window.h"
#include "controller_images.h"
#include "controller_window.h"
#include "mode_popup.h"
#include "popup_layout.h"
#include "settings_profile.h"
#include "startup_state.h"
#include "test_support.h"
#include "thermal_control.h"
#include "window_test_support.h"

namespace {

// What the owner has been asked.
int CloseRequests = 0;
DWORD FirstCloseRequestAt = 0;

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP_POPUPCLOSED) {
    if (CloseRequests++ == 0) FirstCloseRequestAt = GetTickCount();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

UiPoint Centre(const UiRect& r) { return UiPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// The layout a first popup of this process has after its first paint, from
// the labels and the link text of the user's language.
struct Expected {
  PopupSize size;
  PopupLayout layout;
};

Expected ExpectedLayout() {
  Expected e;
  e.layout = DefaultPopupLayout();
  const int m = std::max(TextWidth(LoadText(108), 16), TextWidth(LoadText(107), 16));
  e.size = SizePopupForLabels(&e.layout, m);
  FitLinkToText(&e.layout, TextWidth(LoadText(110), 14));
  return e;
}

RECT ToRect(const UiRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

// Generous bounds for what the message loop has to do; the waits end as soon
// as it is done.
constexpr DWORD kSettleMs = 10000;

class Popup : public ProgramWindowTest {
 protected:
  Popup() : ProgramWindowTest(OwnerProc) {}

  void SetUp() override {
    ProgramWindowTest::SetUp();
    if (HasFatalFailure()) return;
    ControllerWindow = owner_;
    // The suite links the program's resources: without them every layout
    // and picture check below would be void.
    ASSERT_FALSE(LoadText(110).empty()) << "the program's strings are not linked in";
    ASSERT_NE(ControllerImage(IDB_RADIO_SELECTED), nullptr)
        << "the program's pictures are not linked in";
    ASSERT_NE(ControllerImage(IDB_RADIO_EMPTY), nullptr)
        << "the program's pictures are not linked in";
    fw.SetBlock("01 01 00 00");
    ASSERT_EQ(InitThermalControl(), 1);
    expected_ = ExpectedLayout();
  }

  void TearDown() override {
    Close();
    ProgramWindowTest::TearDown();
  }

  // Opens a popup and lets it paint; the paint's apply finds nothing to do.
  HWND Open() {
    Close();
    CloseRequests = 0;
    popup_ = CreateModePopup(owner_);
    openedAt_ = GetTickCount();
    EXPECT_NE(popup_, nullptr);
    PointerInto(popup_);
    Settle();
    return popup_;
  }

  // Destroys the popup as its owner would; the request to close that its
  // loss of activation posts is taken before the next popup is counted.
  void Close() {
    if (popup_ != nullptr) DestroyWindow(popup_);
    popup_ = nullptr;
    Pump(50);
  }

  // Until every paint and the applies it posts are done.
  void Settle() {
    EXPECT_TRUE(PumpUntil([this] { return !GetUpdateRect(popup_, nullptr, FALSE); }, kSettleMs));
    Pump(100);
  }

  void Press(UINT message, UiPoint p) {
    SendMessageW(popup_, message, message == WM_RBUTTONDOWN ? MK_RBUTTON : MK_LBUTTON,
                 At(p.x, p.y));
  }
  void Click(UiPoint down, UiPoint up) {
    Press(WM_LBUTTONDOWN, down);
    SendMessageW(popup_, WM_LBUTTONUP, 0, At(up.x, up.y));
  }

  static std::wstring IniPath() { return DataFolder() + L"\\Ambrisk.ini"; }

  // Which radio shows the selected picture, by the brightness of the radios'
  // centres: 1 On, 0 Off.
  int SelectedRadio() const {
    HDC dc = GetDC(popup_);
    UiPoint on = Centre(expected_.layout.onRadio);
    UiPoint off = Centre(expected_.layout.offRadio);
    COLORREF a = GetPixel(dc, on.x, on.y);
    COLORREF b = GetPixel(dc, off.x, off.y);
    ReleaseDC(popup_, dc);
    auto light = [](COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c); };
    EXPECT_NE(light(a), light(b)) << "the radios look alike";
    return light(a) > light(b) ? 1 : 0;
  }

  SimulatedFirmware fw;
  HWND popup_ = nullptr;
  DWORD openedAt_ = 0;
  Expected expected_;
};

using Lines = std::vector<std::string>;

}  // namespace

TEST_F(Popup, OpensSizedRoundedTopMostAndInTheForeground) {
  HWND popup = Open();
  ASSERT_NE(popup, nullptr);

  EXPECT_EQ(GetParent(popup), owner_);
  EXPECT_TRUE(IsWindowVisible(popup));
  EXPECT_EQ(GetForegroundWindow(), popup);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(popup, GWL_STYLE)) &
                (WS_POPUP | WS_CAPTION | WS_THICKFRAME),
            static_cast<DWORD>(WS_POPUP));
  const DWORD exStyle = static_cast<DWORD>(GetWindowLongW(popup, GWL_EXSTYLE));
  EXPECT_EQ(exStyle & WS_EX_TOOLWINDOW, static_cast<DWORD>(WS_EX_TOOLWINDOW));
  EXPECT_EQ(exStyle & WS_EX_TOPMOST, static_cast<DWORD>(WS_EX_TOPMOST));

  RECT window;
  GetWindowRect(popup, &window);
  EXPECT_EQ(window.right - window.left, expected_.size.width);
  EXPECT_EQ(window.bottom - window.top, expected_.size.height);
  RECT client;
  GetClientRect(popup, &client);
  EXPECT_EQ(client.right, expected_.size.width);
  EXPECT_EQ(client.bottom, expected_.size.height);

  // Rounded corners: the region leaves out the corner pixels but holds the
  // middle of every edge.
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(GetWindowRgn(popup, region), ERROR);
  const int w = expected_.size.width, h = expected_.size.height;
  EXPECT_FALSE(PtInRegion(region, 0, 0));
  EXPECT_FALSE(PtInRegion(region, w - 1, 0));
  EXPECT_FALSE(PtInRegion(region, 0, h - 1));
  EXPECT_FALSE(PtInRegion(region, w - 1, h - 1));
  EXPECT_TRUE(PtInRegion(region, w / 2, 0));
  EXPECT_TRUE(PtInRegion(region, 0, h / 2));
  EXPECT_TRUE(PtInRegion(region, w / 2, h - 2));
  EXPECT_TRUE(PtInRegion(region, w - 2, h / 2));
  EXPECT_FALSE(PtInRegion(region, w / 2, h));
  // The last column and row lie outside it, as the skin's rim expects.
  EXPECT_FALSE(PtInRegion(region, w - 1, h / 2));
  EXPECT_FALSE(PtInRegion(region, w / 2, h - 1));
  DeleteObject(region);

  // Where the shell cannot tell where the icon is, the popup stays at the
  // top-left corner.
  NOTIFYICONIDENTIFIER icon = {};
  icon.cbSize = sizeof icon;
  icon.hWnd = owner_;
  RECT iconRect;
  if (SUCCEEDED(Shell_NotifyIconGetRect(&icon, &iconRect))) {
    GTEST_SKIP() << "the shell knows the icon's place; the popup was placed beside it";
  }
  EXPECT_EQ(window.left, 0);
  EXPECT_EQ(window.top, 0);
}

// Each direction is a test case of its own: the core's mode and the popup's
// program-wide state start afresh in its process.
struct ModeClick {
  const char* name;
  const char* block;
  bool offRadio;
  const char* written;
  int32_t mode;
  const char* ini;
};

const ModeClick kModeClicks[] = {
    {"OnToOff", "01 01 00 00", true, "put 01 00 00 00", 0, "mode=off"},
    {"OffToOn", "01 00 00 5A", false, "put 01 01 00 5A", 1, "mode=on"},
};

class PopupModeClick : public Popup, public testing::WithParamInterface<ModeClick> {};

TEST_P(PopupModeClick, ClickOnTheOtherRadioIsPaintedFirstThenApplied) {
  const ModeClick& c = GetParam();
  fw.SetBlock(c.block);
  InitThermalControl();
  ASSERT_EQ(GetAmbriskMode(), 1 - c.mode);
  Open();
  fw.ClearCalls();

  const UiRect& radio = c.offRadio ? expected_.layout.offRadio : expected_.layout.onRadio;
  Click(Centre(radio), Centre(radio));
  // Both radios wait to be painted (without erasing), and nothing has been
  // written yet.
  RECT update;
  ASSERT_TRUE(GetUpdateRect(popup_, &update, FALSE));
  RECT both;
  RECT on = ToRect(expected_.layout.onRadio), off = ToRect(expected_.layout.offRadio);
  UnionRect(&both, &on, &off);
  EXPECT_TRUE(SameRect(update, both)) << Show(update);
  EXPECT_TRUE(fw.Calls().empty());
  EXPECT_FALSE(FileExists(IniPath()));

  Settle();
  EXPECT_EQ(fw.Writes(), Lines{c.written});
  EXPECT_EQ(GetAmbriskMode(), c.mode);
  EXPECT_NE(ReadBytes(IniPath()).find(c.ini), std::string::npos) << ReadBytes(IniPath());
  EXPECT_EQ(SelectedRadio(), c.mode);
  EXPECT_EQ(CloseRequests, 0);  // a change of mode leaves the popup open
}

INSTANTIATE_TEST_SUITE_P(Popup, PopupModeClick, testing::ValuesIn(kModeClicks), RowName());

TEST_P(PopupModeClick, TheIconTakesTheNewModesTipAndPictureAndItsHandleIsFreed) {
  const ModeClick& c = GetParam();
  fw.SetBlock(c.block);
  InitThermalControl();
  ASSERT_EQ(GetAmbriskMode(), 1 - c.mode);
  Open();

  IconCallRecord record;
  ASSERT_TRUE(record.Installed());
  const std::vector<IconCall>& calls = record.Calls();

  const UiRect& radio = c.offRadio ? expected_.layout.offRadio : expected_.layout.onRadio;
  Click(Centre(radio), Centre(radio));
  Settle();
  ASSERT_EQ(GetAmbriskMode(), c.mode);
  ASSERT_EQ(calls.size(), 1u) << "one change of the icon";
  EXPECT_EQ(calls[0].message, static_cast<DWORD>(NIM_MODIFY));
  EXPECT_TRUE(calls[0].flags & NIF_TIP);
  EXPECT_TRUE(calls[0].tip == LoadText(c.mode == 1 ? IDS_TIP_ON : IDS_TIP_OFF))
      << "the tooltip names the old mode";
  EXPECT_TRUE(calls[0].flags & NIF_ICON);
  ASSERT_NE(calls[0].icon, nullptr);
  EXPECT_EQ(record.Destroyed(), std::vector<HICON>{calls[0].icon}) << "the icon's handle is kept";
}

TEST_F(Popup, ClicksThatSelectNothingApplyNothing) {
  Open();
  const UiPoint on = Centre(expected_.layout.onRadio);
  const UiPoint off = Centre(expected_.layout.offRadio);
  const UiPoint outside{5, expected_.size.height / 2};
  struct Case {
    const char* name;
    UiPoint down, up;
  } cases[] = {
      {"the radio of the mode in force", on, on},
      {"pressed on Off, released on On", off, on},
      {"pressed on Off, released outside", off, outside},
      {"pressed outside, released on Off", outside, off},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fw.ClearCalls();
    Click(c.down, c.up);
    EXPECT_FALSE(GetUpdateRect(popup_, nullptr, FALSE));
    Settle();
    EXPECT_EQ(fw.Writes(), Lines{});
    EXPECT_EQ(GetAmbriskMode(), 1);
    EXPECT_FALSE(FileExists(IniPath()));
  }
}

TEST_F(Popup, RefusedWriteReturnsTheSelection) {
  Open();
  fw.AddFault("put 0x80004005");
  fw.ClearCalls();
  Click(Centre(expected_.layout.offRadio), Centre(expected_.layout.offRadio));
  Settle();
  EXPECT_EQ(fw.Writes(), (Lines{"put failed 0x80004005"}));
  EXPECT_EQ(GetAmbriskMode(), 1);
  EXPECT_EQ(fw.Block(), "01 01 00 00");
  EXPECT_FALSE(FileExists(IniPath()));
  // The radios were painted again, with On selected.
  EXPECT_EQ(SelectedRadio(), 1);

  // The selection is On: painting the whole popup again asks for nothing.
  fw.ClearCalls();
  InvalidateRect(popup_, nullptr, FALSE);
  Settle();
  EXPECT_EQ(fw.Writes(), Lines{});
}

TEST_F(Popup, ApplyTakesTheModeItsMessageCarries) {
  // The paint names the mode it showed in its message; the apply writes that
  // mode, not whatever the selection is when the message is taken.
  Open();
  ASSERT_EQ(GetAmbriskMode(), 1);
  ASSERT_EQ(SelectedRadio(), 1);
  fw.ClearCalls();
  PostMessageW(popup_, WM_APP_APPLYMODE, 0, 0);
  EXPECT_TRUE(PumpUntil([this] { return GetAmbriskMode() == 0; }, kSettleMs));
  Settle();
  EXPECT_EQ(fw.Writes(), Lines{"put 01 00 00 00"});
  EXPECT_EQ(GetAmbriskMode(), 0);
  EXPECT_NE(ReadBytes(IniPath()).find("mode=off"), std::string::npos) << ReadBytes(IniPath());
}

TEST_F(Popup, RadioPicturesFollowTheSelection) {
  Open();
  EXPECT_EQ(SelectedRadio(), 1);
  Click(Centre(expected_.layout.offRadio), Centre(expected_.layout.offRadio));
  Settle();
  EXPECT_EQ(SelectedRadio(), 0);
  Click(Centre(expected_.layout.onRadio), Centre(expected_.layout.onRadio));
  Settle();
  EXPECT_EQ(SelectedRadio(), 1);
  EXPECT_EQ(fw.Writes(), (Lines{"put 01 00 00 00", "put 01 01 00 00"}));
}

TEST_F(Popup, HoverAndPressRepaintOnlyTheLink) {
  Open();
  ASSERT_GT(expected_.layout.linkRect.right - expected_.layout.linkRect.left, 2)
      << "the link has no width";
  const RECT link = ToRect(expected_.layout.linkRect);
  const UiPoint inside = Centre(expected_.layout.linkRect);
  const UiPoint beside{expected_.layout.linkRect.left - 1, inside.y};
  struct Step {
    const char* name;
    UINT message;
    UiPoint at;
    bool repaints;
  } steps[] = {
      {"move onto the link", WM_MOUSEMOVE, inside, true},
      {"move within the link", WM_MOUSEMOVE, {link.left, link.top}, false},
      {"move off the link", WM_MOUSEMOVE, beside, true},
      {"move beside the link", WM_MOUSEMOVE, {beside.x, beside.y + 1}, false},
      {"press on the link", WM_LBUTTONDOWN, inside, true},
      {"release beside the link", WM_LBUTTONUP, beside, true},
      {"move beside after the release", WM_MOUSEMOVE, beside, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    SendMessageW(popup_, s.message, 0, At(s.at.x, s.at.y));
    RECT update;
    const bool pending = GetUpdateRect(popup_, &update, FALSE) != FALSE;
    EXPECT_EQ(pending, s.repaints);
    if (pending) {
      EXPECT_TRUE(SameRect(update, link)) << Show(update);
    }
    Settle();
  }
  EXPECT_EQ(fw.Writes(), Lines{});
}

// The link's text is drawn in the colour of its look, counted as pixels of
// exactly that colour inside the link rectangle: 0x00FFD966 normal, 0x00CDAE52
// hovered and pressed; the hover font's underline adds a row of them.
TEST_F(Popup, LinkIsDrawnInTheColourOfItsLook) {
  Open();
  const RECT link = ToRect(expected_.layout.linkRect);
  auto count = [this, &link](COLORREF colour) {
    HDC dc = GetDC(popup_);
    int n = 0;
    for (int y = link.top; y < link.bottom; ++y) {
      for (int x = link.left; x < link.right; ++x) n += GetPixel(dc, x, y) == colour ? 1 : 0;
    }
    ReleaseDC(popup_, dc);
    return n;
  };
  const COLORREF normal = RGB(0x66, 0xD9, 0xFF), active = RGB(0x52, 0xAE, 0xCD);
  EXPECT_GT(count(normal), 0);
  EXPECT_EQ(count(active), 0);

  const UiPoint inside = Centre(expected_.layout.linkRect);
  SendMessageW(popup_, WM_MOUSEMOVE, 0, At(inside.x, inside.y));
  Settle();
  const int hovered = count(active);
  EXPECT_GT(hovered, 0);
  EXPECT_EQ(count(normal), 0);

  Press(WM_LBUTTONDOWN, inside);
  Settle();
  const int pressed = count(active);
  EXPECT_GT(pressed, 0);
  EXPECT_EQ(count(normal), 0);
  EXPECT_GE(hovered - pressed, (link.right - link.left) / 2) << "no underline in the hover look";
}

TEST_F(Popup, LinkOpensTheAboutWindowWhichTakesTheActivation) {
  Open();
  const UiPoint link = Centre(expected_.layout.linkRect);
  Press(WM_LBUTTONDOWN, link);
  EXPECT_EQ(AboutWindow, nullptr);  // a press alone opens nothing
  SendMessageW(popup_, WM_LBUTTONUP, 0, At(link.x, link.y));
  ASSERT_NE(AboutWindow, nullptr);
  EXPECT_EQ(GetWindow(AboutWindow, GW_OWNER), owner_);
  // The click does not close the popup; losing the activation to the About
  // window does, through the owner.
  EXPECT_TRUE(PumpUntil([] { return CloseRequests > 0; }, kSettleMs));
  Pump(100);
  EXPECT_EQ(CloseRequests, 1);
  EXPECT_TRUE(IsWindow(popup_));
  DestroyWindow(AboutWindow);
}

TEST_F(Popup, AsksItsOwnerToCloseOnEscapeAndOnLosingActivation) {
  struct Case {
    const char* name;
    std::function<void(HWND)> act;
    int requests;
  } cases[] = {
      {"Escape", [](HWND p) { SendMessageW(p, WM_KEYDOWN, VK_ESCAPE, 0x00010001); }, 1},
      {"other key", [](HWND p) { SendMessageW(p, WM_KEYDOWN, 'A', 0x001E0001); }, 0},
      {"WA_INACTIVE", [](HWND p) { SendMessageW(p, WM_ACTIVATE, WA_INACTIVE, 0); }, 1},
      {"WA_ACTIVE", [](HWND p) { SendMessageW(p, WM_ACTIVATE, WA_ACTIVE, 0); }, 0},
      {"WA_CLICKACTIVE", [](HWND p) { SendMessageW(p, WM_ACTIVATE, WA_CLICKACTIVE, 0); }, 0},
      {"another window activated",
       [](HWND) {
         HWND other = CreateWindowExW(0, ProgramWindowTest::kTestOwnerClass, L"other",
                                      WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 300, 200, 200, nullptr,
                                      nullptr, AppInstance, nullptr);
         SetForegroundWindow(other);
         PumpUntil([] { return CloseRequests > 0; }, kSettleMs);
         DestroyWindow(other);
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open();
    ASSERT_EQ(GetForegroundWindow(), popup_);
    c.act(popup_);
    // The request is posted while the popup handles the message; one round
    // of the loop takes it.
    Pump(200);
    EXPECT_EQ(CloseRequests, c.requests);
    // The owner decides: the popup itself is still there.
    EXPECT_TRUE(IsWindow(popup_));
  }
}

TEST_F(Popup, EscapeFromTheKeyboardReachesThePopup) {
  Open();
  ASSERT_EQ(GetForegroundWindow(), popup_);
  INPUT keys[2] = {};
  keys[0].type = keys[1].type = INPUT_KEYBOARD;
  keys[0].ki.wVk = keys[1].ki.wVk = VK_ESCAPE;
  keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
  ASSERT_EQ(SendInput(2, keys, sizeof(INPUT)), 2u);
  EXPECT_TRUE(PumpUntil([] { return CloseRequests > 0; }, kSettleMs));
  EXPECT_EQ(CloseRequests, 1);
}

// A timer never fires early, but a loaded machine delivers it late: the lower
// bound is tight, the upper one leaves room.
TEST_F(Popup, ClosesItselfAfterFiveAndAHalfSeconds) {
  Open();
  ASSERT_TRUE(PumpUntil([] { return CloseRequests > 0; }, 5500 + kSettleMs))
      << "no request to close";
  const DWORD after = FirstCloseRequestAt - openedAt_;
  EXPECT_GE(after, 5400u);
  EXPECT_LE(after, 5500u + 4000u);
  // The timer is gone: no second request.
  Pump(1500);
  EXPECT_EQ(CloseRequests, 1);
}

// Each press is a case of its own, so that the suite's shards wait out the
// timer for them side by side.
struct KeepingPress {
  const char* name;
  UINT message;
};

const KeepingPress kKeepingPresses[] = {
    {"LeftPressOutsideTheItems", WM_LBUTTONDOWN},
    {"RightPress", WM_RBUTTONDOWN},
};

class PopupKeepingPress : public Popup, public testing::WithParamInterface<KeepingPress> {};

TEST_P(PopupKeepingPress, ButtonPressKeepsItOpen) {
  Open();
  Press(GetParam().message, UiPoint{5, expected_.size.height / 2});
  // Past the time at which the timer would have fired, with room for a
  // late delivery.
  const DWORD waited = GetTickCount() - openedAt_;
  EXPECT_FALSE(
      PumpUntil([] { return CloseRequests > 0; }, 5500 + 3000 - std::min<DWORD>(waited, 5500)));
  EXPECT_TRUE(IsWindowVisible(popup_));
}
INSTANTIATE_TEST_SUITE_P(Popup, PopupKeepingPress, testing::ValuesIn(kKeepingPresses), RowName());

TEST_F(Popup, LinkPressCapturesThePointerUntilTheRelease) {
  Open();
  const RECT link = ToRect(expected_.layout.linkRect);
  const UiPoint inside = Centre(expected_.layout.linkRect);
  Press(WM_LBUTTONDOWN, inside);
  EXPECT_EQ(GetCapture(), popup_);
  Settle();
  // Released far outside the popup (client coordinates beyond its edges):
  // the press ends, the link is redrawn in its normal look, nothing opens.
  SendMessageW(popup_, WM_LBUTTONUP, 0, At(900, 700));
  EXPECT_EQ(GetCapture(), nullptr);
  RECT update;
  ASSERT_TRUE(GetUpdateRect(popup_, &update, FALSE));
  EXPECT_TRUE(SameRect(update, link)) << Show(update);
  Settle();
  EXPECT_EQ(AboutWindow, nullptr);
  // A press on a radio takes nothing.
  Press(WM_LBUTTONDOWN, Centre(expected_.layout.onRadio));
  EXPECT_EQ(GetCapture(), nullptr);
  SendMessageW(popup_, WM_LBUTTONUP, 0, At(900, 700));
  // A full click on the link now opens the About window at once.
  Click(inside, inside);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_NE(AboutWindow, nullptr);
  if (AboutWindow != nullptr) DestroyWindow(AboutWindow);
}

TEST_F(Popup, LeavingThePopupRedrawsTheHoveredLink) {
  Open();
  const RECT link = ToRect(expected_.layout.linkRect);
  const UiPoint inside = Centre(expected_.layout.linkRect);
  SendMessageW(popup_, WM_MOUSEMOVE, 0, At(inside.x, inside.y));
  Settle();
  SendMessageW(popup_, WM_MOUSELEAVE, 0, 0);
  RECT update;
  ASSERT_TRUE(GetUpdateRect(popup_, &update, FALSE));
  EXPECT_TRUE(SameRect(update, link)) << Show(update);
  Settle();
  SendMessageW(popup_, WM_MOUSELEAVE, 0, 0);  // nothing lit any more
  EXPECT_FALSE(GetUpdateRect(popup_, &update, FALSE));
}

TEST_F(Popup, LinkHoverEndsWhenThePointerLeavesInEveryOrder) {
  // The pointer is outside the popup while the messages of its way out
  // arrive in each order the queue can give them (kLeaveOrders).
  Open();
  const RECT link = ToRect(expected_.layout.linkRect);
  const UiPoint inside = Centre(expected_.layout.linkRect);
  auto pixels = [this, &link] {
    std::vector<COLORREF> shown;
    HDC dc = GetDC(popup_);
    for (int y = link.top; y < link.bottom; ++y) {
      for (int x = link.left; x < link.right; ++x) shown.push_back(GetPixel(dc, x, y));
    }
    ReleaseDC(popup_, dc);
    return shown;
  };
  const std::vector<COLORREF> normal = pixels();
  RECT bounds;
  GetWindowRect(popup_, &bounds);
  for (const LeaveOrder& order : kLeaveOrders) {
    SCOPED_TRACE(order.name);
    ASSERT_TRUE(SetCursorPos(bounds.right + 40, bounds.bottom + 40));
    PumpUntil([&] { return pixels() == normal; }, kSettleMs);
    DeliverLeaveOrder(popup_, order, At(inside.x, inside.y));
    EXPECT_TRUE(PumpUntil([&] { return pixels() == normal; }, kSettleMs))
        << "the hover look outlasted the pointer";
  }
}

// The popup is painted again at every hover and selection: its fonts are
// made and deleted within each paint, with the link plain and underlined.
TEST_F(Popup, HundredPaintsLeaveNoGdiObjectBehind) {
  Open();
  const UiPoint onLink = Centre(expected_.layout.linkRect);
  const UiPoint away{2, 2};
  GdiObjectCount gdi;
  ASSERT_TRUE(gdi.Installed()) << "the program's GDI calls are not seen";
  for (int i = 0; i < 100; ++i) {
    const UiPoint p = i % 2 ? onLink : away;
    SendMessageW(popup_, WM_MOUSEMOVE, 0, At(p.x, p.y));
    InvalidateRect(popup_, nullptr, FALSE);
    UpdateWindow(popup_);
  }
  EXPECT_GE(gdi.Made(), 200) << "the paints made no fonts: nothing was counted";
  EXPECT_EQ(gdi.Live(), 0) << "GDI objects made by the paints and never deleted";
}
