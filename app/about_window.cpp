// The About window: a skinned, fixed-size window without a caption that
// explains the two modes and carries the start-at-logon check box. It draws
// its own close and minimize buttons and can be dragged by any other point.
// Geometry and the meaning of mouse messages come from about_layout; this file
// only loads the texts, paints and carries out what the mouse handlers decide.
#include <windows.h>
#include <windowsx.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cwchar>

#include "about_layout.h"
#include "settings_profile.h"
#include "startup.h"
#include "ui_shared.h"

HWND AboutWindow = nullptr;

namespace {

static_assert(kAlignLeftTop == (TA_LEFT | TA_TOP), "left-to-right text alignment");
static_assert(kAlignRightRtlReading == (TA_RIGHT | TA_RTLREADING), "right-to-left text alignment");
static_assert(kFormatWordBreak == DT_WORDBREAK, "left-to-right text box format");
static_assert(kFormatWordBreakRightRtl == (DT_WORDBREAK | DT_RIGHT | DT_RTLREADING),
              "right-to-left text box format");

const DWORD kAboutStyle = WS_POPUP | WS_BORDER;

// Program-wide: the hot areas and the interaction state outlive one window.
AboutLayout Layout = InitialAboutLayout();
AboutInteraction Interaction = {kPressedNone, kLookNormal, kLookNormal, {0, 0}};

// The texts, loaded at creation.
wchar_t Heading[100];
wchar_t Introduction[500];
wchar_t OnLabel[20];
wchar_t OffLabel[20];
wchar_t OnText[500];
wchar_t OffText[500];
wchar_t CheckBoxLabel[100];
wchar_t VersionLine[100];
wchar_t FontFace[100];

void LoadText(int id, wchar_t* buffer, int capacity) {
  buffer[0] = L'\0';
  LoadStringW(AppInstance, static_cast<UINT>(id), buffer, capacity);
}

void LoadTexts() {
  LoadText(kAboutHeadingString, Heading, 100);
  LoadText(kAboutIntroString, Introduction, 500);
  LoadText(kAboutOnLabelString, OnLabel, 20);
  LoadText(kAboutOffLabelString, OffLabel, 20);
  LoadText(kAboutOnTextString, OnText, 500);
  LoadText(kAboutOffTextString, OffText, 500);
  LoadText(kAboutCheckLabelString, CheckBoxLabel, 100);
  LoadText(kAboutVersionString, VersionLine, 100);
  LoadText(kAboutFontFaceString, FontFace, 100);
}

RECT ToRect(const AboutRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

void Invalidate(HWND window, const AboutRect& r) {
  RECT rect = ToRect(r);
  InvalidateRect(window, &rect, FALSE);
}

// Top corners rounded, bottom corners square, top pixel row cut off.
void ShapeWindow(HWND window) {
  RECT bounds;
  GetWindowRect(window, &bounds);
  int ww = bounds.right - bounds.left;
  int wh = bounds.bottom - bounds.top;
  HRGN shape = CreateRoundRectRgn(0, 1, ww, wh, 12, 12);
  HRGN lower = CreateRectRgn(0, 12, ww, wh);
  CombineRgn(shape, shape, lower, RGN_OR);
  DeleteObject(lower);
  SetWindowRgn(window, shape, TRUE);  // the system owns the region from here
}

void DrawImage(Gdiplus::Graphics& graphics, int resourceId, const AboutImageBox& box) {
  // A missing image is passed as null: GDI+ refuses it and nothing is drawn.
  graphics.DrawImage(ControllerImage(resourceId), static_cast<Gdiplus::REAL>(box.x),
                     static_cast<Gdiplus::REAL>(box.y), static_cast<Gdiplus::REAL>(box.width),
                     static_cast<Gdiplus::REAL>(box.height));
}

// Selects a new font for one paint step; EndFont puts the previous one back
// and deletes it.
struct FontStep {
  HFONT font;
  HGDIOBJ previous;
};

FontStep BeginFont(HDC dc, const AboutFont& f) {
  FontStep step;
  step.font = CreateFontW(f.height, 0, 0, 0, f.weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FF_SWISS | DEFAULT_PITCH, FontFace);
  step.previous = SelectObject(dc, step.font);
  SetTextColor(dc, static_cast<COLORREF>(f.colour));
  return step;
}

void EndFont(HDC dc, const FontStep& step) {
  SelectObject(dc, step.previous);
  DeleteObject(step.font);
}

void TextAt(HDC dc, const AboutPoint& p, const wchar_t* text) {
  TextOutW(dc, p.x, p.y, text, static_cast<int>(wcslen(text)));
}

void TextInBox(HDC dc, const AboutRect& box, const wchar_t* text, uint32_t format) {
  RECT rect = ToRect(box);
  DrawTextW(dc, text, -1, &rect, format);
}

void Paint(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  bool rtl = IsRtlUiLanguage();
  AboutTextPlan plan = AboutTextPlanFor(rtl);
  {
    Gdiplus::Graphics graphics(dc);
    DrawImage(graphics, kAboutBackgroundImage, BackgroundImageBox());
    DrawImage(graphics, CloseImageFor(Interaction.closeLook), CloseImageBox(Layout.closeButton));
    DrawImage(graphics, MinimizeImageFor(Interaction.minimizeLook), MinimizeImageBox(Layout.minimizeButton));

    FontStep step = BeginFont(dc, kHeadingFont);
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, plan.lineAlign);
    TextAt(dc, plan.heading, Heading);
    EndFont(dc, step);

    step = BeginFont(dc, kIntroductionFont);
    SetTextAlign(dc, kAlignLeftTop);
    TextInBox(dc, kAboutIntroductionBox, Introduction, plan.boxFormat);
    EndFont(dc, step);

    step = BeginFont(dc, kSectionHeadingFont);
    SetTextAlign(dc, plan.lineAlign);
    TextAt(dc, plan.onHeading, OnLabel);
    TextAt(dc, plan.offHeading, OffLabel);
    EndFont(dc, step);

    step = BeginFont(dc, kSectionTextFont);
    SetTextAlign(dc, kAlignLeftTop);
    TextInBox(dc, kAboutOnTextBox, OnText, plan.boxFormat);
    TextInBox(dc, kAboutOffTextBox, OffText, plan.boxFormat);
    EndFont(dc, step);

    step = BeginFont(dc, kBottomLineFont);
    SIZE extent = {0, 0};
    GetTextExtentPoint32W(dc, CheckBoxLabel, static_cast<int>(wcslen(CheckBoxLabel)), &extent);
    AboutBottomLine line = AboutBottomLineFor(rtl, extent.cx);
    SetTextAlign(dc, plan.lineAlign);
    TextAt(dc, line.label, CheckBoxLabel);
    TextAt(dc, line.version, VersionLine);
    EndFont(dc, step);

    Layout.checkBox = line.checkBox;
    DrawImage(graphics, CheckBoxImageFor(Autostart), CheckBoxImageBox(Layout.checkBox));
  }
  EndPaint(window, &ps);
}

void Carry(HWND window, const AboutResponse& r) {
  if (r.actions & kInvalidateClose) Invalidate(window, Layout.closeButton);
  if (r.actions & kInvalidateMinimize) Invalidate(window, Layout.minimizeButton);
  if (r.actions & kInvalidateCheckBox) Invalidate(window, Layout.checkBox);
  if (r.actions & kSetCapture) SetCapture(window);
  if (r.actions & kReleaseCapture) ReleaseCapture();
  if (r.actions & kMoveWindow) {
    RECT bounds;
    GetWindowRect(window, &bounds);
    MoveWindow(window, bounds.left + r.dx, bounds.top + r.dy, bounds.right - bounds.left,
               bounds.bottom - bounds.top, TRUE);
  }
  if (r.actions & kToggleAutostart) {
    Autostart = ToggledAutostart(Autostart);
    SetProfile();
    Invalidate(window, Layout.checkBox);
  }
  if (r.actions & kInvalidateAllErase) InvalidateRect(window, nullptr, TRUE);
  if (r.actions & kMinimizeWindow) ShowWindow(window, SW_MINIMIZE);
  if (r.actions & kDestroyWindow) DestroyWindow(window);
}

// The button messages take the point's halves as unsigned values.
int ButtonX(LPARAM lParam) { return static_cast<int>(LOWORD(lParam)); }
int ButtonY(LPARAM lParam) { return static_cast<int>(HIWORD(lParam)); }

}  // namespace

void ShowAboutWindow(HWND owner) {
  if (AboutWindow != nullptr) {
    ShowWindow(AboutWindow, SW_RESTORE);
    return;
  }

  RECT frame = {0, 0, kAboutClientWidth, kAboutClientHeight};
  AdjustWindowRectEx(&frame, kAboutStyle, FALSE, WS_EX_TOOLWINDOW);
  int w = frame.right - frame.left;
  int h = frame.bottom - frame.top;

  RECT work = {0, 0, 0, 0};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  AboutPoint origin = AboutWindowOrigin(AboutRect{work.left, work.top, work.right, work.bottom}, w, h);

  wchar_t title[100];
  LoadText(kAboutTitleString, title, 100);

  HWND window = CreateWindowExW(WS_EX_APPWINDOW, kAboutClass, title, kAboutStyle, origin.x, origin.y, w, h, owner,
                                nullptr, AppInstance, nullptr);
  if (window == nullptr) return;
  ShowWindow(window, SW_SHOWNORMAL);
}

LRESULT CALLBACK AboutWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      LoadTexts();
      AboutWindow = window;
      ShapeWindow(window);
      PlaceAboutButtons(&Layout, IsRtlUiLanguage());
      return 0;
    case WM_PAINT:
      Paint(window);
      return 0;
    case WM_ERASEBKGND:
      return 0;  // the background image covers the whole client area
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) DestroyWindow(window);
      return 0;
    case WM_MOUSEMOVE:
      Carry(window, AboutMouseMove(&Interaction, Layout, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
      return 0;
    case WM_LBUTTONDOWN:
      Carry(window, AboutButtonDown(&Interaction, Layout, ButtonX(lParam), ButtonY(lParam)));
      return 0;
    case WM_LBUTTONUP:
      Carry(window, AboutButtonUp(&Interaction, Layout, ButtonX(lParam), ButtonY(lParam)));
      return 0;
    case WM_APP_REFRESHABOUT:
      Invalidate(window, Layout.checkBox);
      return 0;
    case WM_DESTROY:
      AboutWindow = nullptr;
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}
