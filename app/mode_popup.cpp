// The mode popup: a small skinned window beside the notification icon with an
// On and an Off radio and a link to the About window. It sizes itself from its
// labels, closes by itself after 5.5 s unless a button is pressed in it, and
// applies a new mode only after the paint that shows it.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
#include <shellapi.h>

#include <algorithm>

#include "popup_layout.h"
#include "sdk_gaps.h"
#include "settings_profile.h"
#include "startup_state.h"
#include "thermal_control.h"
#include "about_window.h"
#include "controller_images.h"
#include "gdi_owners.h"
#include "mode_popup.h"
#include "notification_icon.h"
#include "ui_direction.h"
#include "window_class_names.h"
#include "window_state.h"
#include "window_support.h"

static_assert(kAlignCentreTop == (TA_CENTER | TA_TOP) && kAlignRtlReading == TA_RTLREADING,
              "label text alignment");

namespace {

const UINT_PTR kAutoCloseTimer = 1;
const UINT kAutoCloseMs = 5500;

// Program-wide, so that they carry over from one popup to the next.
int32_t PendingMode = 0;
WindowState<PopupLayout, PopupInteraction> State = {DefaultPopupLayout(), {}, false};

// Loaded at each creation; painting only reads them.
wchar_t OnText[IDS_ON_CAPACITY];
wchar_t OffText[IDS_OFF_CAPACITY];
wchar_t AboutText[IDS_ABOUT_LINK_CAPACITY];
wchar_t FaceName[IDS_FONT_FACE_CAPACITY];

HFONT CreatePopupFont(int height, bool underlined) {
  return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, underlined ? TRUE : FALSE, FALSE,
                     DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                     FF_SWISS | DEFAULT_PITCH, FaceName);
}

HFONT CreateLabelFont() { return CreatePopupFont(kPopupLabelFontHeight, false); }
HFONT CreateLinkFont(bool underlined) { return CreatePopupFont(kPopupLinkFontHeight, underlined); }

int TextWidth(HDC dc, const wchar_t* text) {
  SIZE size = {};
  GetTextExtentPoint32W(dc, text, lstrlenW(text), &size);
  return size.cx;
}

void InvalidateLink(HWND window) {
  RECT r = ToRect(State.layout.linkRect);
  InvalidateRect(window, &r, FALSE);
}

void InvalidateRadios(HWND window) {
  RECT on = ToRect(State.layout.onRadio);
  RECT off = ToRect(State.layout.offRadio);
  InvalidateRect(window, &on, FALSE);
  InvalidateRect(window, &off, FALSE);
}

void CarryOut(HWND window, const PopupReaction& r) {
  if (r.actions & kPopupKillTimer) KillTimer(window, kAutoCloseTimer);
  if (r.actions & kPopupSetPendingMode) PendingMode = r.pendingMode;
  if (r.actions & kPopupInvalidateRadios) InvalidateRadios(window);
  if (r.actions & kPopupInvalidateLink) InvalidateLink(window);
  if (r.actions & kPopupSetCapture) SetCapture(window);
  if (r.actions & kPopupReleaseCapture) ReleaseOwnCapture(window);
  if (r.actions & kPopupShowAbout) ShowAboutWindow(GetParent(window));
}

// The message names the popup, so that the owner can tell one about a popup
// it has already closed (one that lost activation while it was destroyed).
void AskOwnerToClose(HWND window) {
  PostMessageW(GetParent(window), WM_APP_POPUPCLOSED, reinterpret_cast<WPARAM>(window), 0);
}

// Moves the popup next to the owner's notification icon (number 0). Where the
// shell cannot say where the icon is, or no position can be worked out, the
// popup stays where it is, at (0, 0).
void PlacePopupNearIcon(HWND owner, HWND popup) {
  static_assert(sizeof(void*) != 4 || sizeof(NOTIFYICONIDENTIFIER) == 28,
                "the identifier of a 32-bit program is 28 bytes");
  NOTIFYICONIDENTIFIER icon = {};
  icon.cbSize = sizeof icon;
  icon.hWnd = owner;
  icon.uID = 0;
  RECT iconRect = {};
  if (FAILED(Shell_NotifyIconGetRect(&icon, &iconRect))) return;

  POINT anchor = {(iconRect.left + iconRect.right) / 2, (iconRect.top + iconRect.bottom) / 2};
  RECT window = {};
  GetWindowRect(popup, &window);
  SIZE size = {window.right - window.left, window.bottom - window.top};
  RECT placed = {};
  if (!CalculatePopupWindowPositionIfPresent(
          &anchor, &size, TPM_CENTERALIGN | TPM_VCENTERALIGN | TPM_VERTICAL | TPM_WORKAREA,
          &iconRect, &placed)) {
    return;
  }
  SetWindowPos(popup, HWND_TOPMOST, placed.left, placed.top, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
}

void OnCreate(HWND window) {
  PendingMode = GetAmbriskMode();
  State.trackingLeave = false;

  LoadText(IDS_ON, OnText, ARRAYSIZE(OnText));
  LoadText(IDS_OFF, OffText, ARRAYSIZE(OffText));
  LoadText(IDS_ABOUT_LINK, AboutText, ARRAYSIZE(AboutText));
  LoadText(IDS_FONT_FACE, FaceName, ARRAYSIZE(FaceName));

  int labelWidth = 0;
  {
    WindowDc dc(window);
    GdiObject<HFONT> font(CreateLabelFont());
    SelectedObject selection(dc.Get(), font.Get());
    labelWidth = std::max(TextWidth(dc.Get(), OnText), TextWidth(dc.Get(), OffText));
  }

  const PopupSize size = SizePopupForLabels(&State.layout, labelWidth);
  RECT frame = {0, 0, size.width, size.height};
  AdjustWindowRectEx(&frame, WS_POPUP, FALSE, WS_EX_TOOLWINDOW);
  SetWindowPos(window, HWND_TOPMOST, 0, 0, frame.right - frame.left, frame.bottom - frame.top, 0);
  SetWindowRgn(window, CreateRoundRectRgn(0, 0, size.width, size.height, 12, 12), TRUE);

  PlacePopupNearIcon(GetParent(window), window);
  ShowWindow(window, SW_SHOWNORMAL);
  SetForegroundWindow(window);

  PopupCreated(&State.interaction);
  SetTimer(window, kAutoCloseTimer, kAutoCloseMs, nullptr);
}

void DrawPicture(Gdiplus::Graphics& graphics, int id, const UiRect& r) {
  DrawControllerImage(graphics, id, r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void OnPaint(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  {
    Gdiplus::Graphics graphics(dc);
    DrawPicture(graphics, IDB_POPUP_SKIN, State.layout.background);
    const RadioPictures radios = RadioPicturesFor(PendingMode);
    if (radios.on != 0) {
      DrawPicture(graphics, radios.on, State.layout.onRadio);
      DrawPicture(graphics, radios.off, State.layout.offRadio);
    }

    const UINT previousAlign = SetTextAlign(dc, PopupTextAlignment(IsRtlUiLanguage()));
    {
      GdiObject<HFONT> labelFont(CreateLabelFont());
      SelectedObject selection(dc, labelFont.Get());
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, kPopupLabelColour);
      TextOutW(dc, State.layout.onLabel.x, State.layout.onLabel.y, OnText, lstrlenW(OnText));
      TextOutW(dc, State.layout.offLabel.x, State.layout.offLabel.y, OffText, lstrlenW(OffText));
    }
    {
      // The link is measured in its plain font; the hover look underlines it.
      GdiObject<HFONT> linkFont(CreateLinkFont(false));
      GdiObject<HFONT> hoverFont;
      SelectedObject selection(dc, linkFont.Get());
      FitLinkToText(&State.layout, TextWidth(dc, AboutText));
      const LinkStyle style = LinkStyleFor(State.interaction.linkLook);
      if (style.underlined) {
        hoverFont.Reset(CreateLinkFont(true));
        selection.Select(hoverFont.Get());
      }
      SetTextColor(dc, style.colour);
      TextOutW(dc, State.layout.linkPoint.x, State.layout.linkPoint.y, AboutText,
               lstrlenW(AboutText));
    }
    SetTextAlign(dc, previousAlign);

    // The new selection is on the screen before the firmware is asked.
    PostMessageW(window, WM_APP_APPLYMODE, static_cast<WPARAM>(PendingMode), 0);
  }
  EndPaint(window, &ps);
}

// Applies the mode the paint showed.
void ApplyMode(HWND window, int32_t mode) {
  if (mode == GetAmbriskMode()) return;
  if (SetAmbriskMode(mode)) {
    SetProfile();
    ChangeNotificationTip(GetParent(window));
  } else {
    // The firmware refused: show the mode in force again. The next paint's
    // apply then finds nothing to do.
    PendingMode = GetAmbriskMode();
    InvalidateRadios(window);
  }
}

// Mouse positions in the client area, taken as unsigned 16-bit values.
int MouseX(LPARAM lParam) { return static_cast<int>(static_cast<UINT>(lParam) & 0xFFFF); }
int MouseY(LPARAM lParam) { return static_cast<int>((static_cast<UINT>(lParam) >> 16) & 0xFFFF); }

}  // namespace

HWND CreateModePopup(HWND owner) {
  RECT frame = {0, 0, kPopupDefaultWidth, kPopupDefaultHeight};
  AdjustWindowRectEx(&frame, WS_POPUP, FALSE, WS_EX_TOOLWINDOW);
  return CreateWindowExW(WS_EX_TOOLWINDOW, kPopupClass, nullptr, WS_POPUP, CW_USEDEFAULT, 0,
                         frame.right - frame.left, frame.bottom - frame.top, owner, nullptr,
                         AppInstance, nullptr);
}

LRESULT CALLBACK ModePopupProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      OnCreate(window);
      return 0;
    case WM_ACTIVATE:
      // The default handling gives the activated popup the keyboard focus,
      // so that Escape reaches it.
      DefWindowProcW(window, message, wParam, lParam);
      if (LOWORD(wParam) == WA_INACTIVE) AskOwnerToClose(window);
      return 0;
    case WM_PAINT:
      OnPaint(window);
      return 0;
    case WM_KEYDOWN:
      // Escape closes the popup the way every other close does: the owner
      // destroys it, forgets its handle and guards the icon against the
      // click that may follow.
      if (wParam == VK_ESCAPE) AskOwnerToClose(window);
      return 0;
    case WM_TIMER:
      if (wParam == kAutoCloseTimer) {
        KillTimer(window, kAutoCloseTimer);
        AskOwnerToClose(window);
      }
      return 0;
    case WM_MOUSEMOVE:
      TrackPointerLeave(window, &State.trackingLeave);
      CarryOut(window,
               PopupMouseMove(&State.interaction, State.layout, MouseX(lParam), MouseY(lParam)));
      return 0;
    case WM_MOUSELEAVE:
      State.trackingLeave = false;
      CarryOut(window, PopupMouseLeave(&State.interaction));
      return 0;
    case WM_LBUTTONDOWN:
      CarryOut(window, PopupLeftButtonDown(&State.interaction, State.layout, MouseX(lParam),
                                           MouseY(lParam)));
      return 0;
    case WM_LBUTTONUP:
      CarryOut(window, PopupLeftButtonUp(&State.interaction, State.layout, MouseX(lParam),
                                         MouseY(lParam), GetAmbriskMode()));
      return 0;
    case WM_RBUTTONDOWN:
      CarryOut(window, PopupRightButtonDown(&State.interaction));
      return 0;
    case WM_APP_APPLYMODE:
      ApplyMode(window, static_cast<int32_t>(wParam));
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

void ResetModePopup() {
  PendingMode = 0;
  State = {DefaultPopupLayout(), {}, false};
}
