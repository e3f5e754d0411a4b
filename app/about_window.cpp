// The About window: a skinned, fixed-size window without a caption that
// explains the two modes and carries the start-at-logon check box. It draws
// its own close and minimize buttons and can be dragged by any other point.
// Geometry and the meaning of mouse messages come from about_layout; this file
// only loads the texts, paints and carries out what the mouse handlers decide.
#include <windows.h>
#include <windowsx.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdint>
#include <cwchar>

#include "about_layout.h"
#include "settings_profile.h"
#include "startup_state.h"
#include "about_window.h"
#include "controller_images.h"
#include "gdi_owners.h"
#include "ui_direction.h"
#include "window_class_names.h"
#include "window_state.h"
#include "window_support.h"

HWND AboutWindow = nullptr;

namespace {

static_assert(kAlignLeftTop == (TA_LEFT | TA_TOP), "left-to-right text alignment");
static_assert(kAlignRightRtlReading == (TA_RIGHT | TA_RTLREADING), "right-to-left text alignment");
static_assert(kFormatWordBreak == DT_WORDBREAK, "left-to-right text box format");
static_assert(kFormatWordBreakRightRtl == (DT_WORDBREAK | DT_RIGHT | DT_RTLREADING),
              "right-to-left text box format");

const DWORD kAboutStyle = WS_POPUP | WS_BORDER;

// Program-wide: the hot areas and the interaction state outlive one window.
WindowState<AboutLayout, AboutInteraction> State = {
    InitialAboutLayout(), {kPressedNone, kLookNormal, kLookNormal, {0, 0}, {0, 0}}, false};

// The texts, loaded at creation.
wchar_t Heading[IDS_ABOUT_HEADING_CAPACITY];
wchar_t Introduction[IDS_ABOUT_INTRODUCTION_CAPACITY];
wchar_t OnLabel[IDS_ON_CAPACITY];
wchar_t OffLabel[IDS_OFF_CAPACITY];
wchar_t OnText[IDS_ABOUT_ON_TEXT_CAPACITY];
wchar_t OffText[IDS_ABOUT_OFF_TEXT_CAPACITY];
wchar_t CheckBoxLabel[IDS_SHOW_AT_STARTUP_CAPACITY];
wchar_t VersionLine[IDS_VERSION_CAPACITY];
wchar_t FontFace[IDS_FONT_FACE_CAPACITY];

void LoadTexts() {
  LoadText(IDS_ABOUT_HEADING, Heading, ARRAYSIZE(Heading));
  LoadText(IDS_ABOUT_INTRODUCTION, Introduction, ARRAYSIZE(Introduction));
  LoadText(IDS_ON, OnLabel, ARRAYSIZE(OnLabel));
  LoadText(IDS_OFF, OffLabel, ARRAYSIZE(OffLabel));
  LoadText(IDS_ABOUT_ON_TEXT, OnText, ARRAYSIZE(OnText));
  LoadText(IDS_ABOUT_OFF_TEXT, OffText, ARRAYSIZE(OffText));
  LoadText(IDS_SHOW_AT_STARTUP, CheckBoxLabel, ARRAYSIZE(CheckBoxLabel));
  LoadText(IDS_VERSION, VersionLine, ARRAYSIZE(VersionLine));
  LoadText(IDS_FONT_FACE, FontFace, ARRAYSIZE(FontFace));
}

void Invalidate(HWND window, const UiRect& r) {
  RECT rect = ToRect(r);
  InvalidateRect(window, &rect, FALSE);
}

// Top corners rounded, bottom corners square, top pixel row cut off.
void ShapeWindow(HWND window) {
  RECT bounds;
  GetWindowRect(window, &bounds);
  int ww = bounds.right - bounds.left;
  int wh = bounds.bottom - bounds.top;
  GdiObject<HRGN> shape(CreateRoundRectRgn(0, 1, ww, wh, 12, 12));
  {
    GdiObject<HRGN> lower(CreateRectRgn(0, 12, ww, wh));
    CombineRgn(shape.Get(), shape.Get(), lower.Get(), RGN_OR);
  }
  SetWindowRgn(window, shape.Release(), TRUE);  // the system owns the region from here
}

void DrawImage(Gdiplus::Graphics& graphics, int resourceId, const AboutImageBox& box) {
  DrawControllerImage(graphics, resourceId, box.x, box.y, box.width, box.height);
}

// The font of one paint step, selected with its colour for as long as the
// step lives; its end puts the previous font back and deletes this one.
class FontStep {
 public:
  FontStep(HDC dc, const AboutFont& f)
      : font_(CreateFontW(f.height, 0, 0, 0, f.weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                          FF_SWISS | DEFAULT_PITCH, FontFace)),
        selection_(dc, font_.Get()) {
    SetTextColor(dc, static_cast<COLORREF>(f.colour));
  }

 private:
  GdiObject<HFONT> font_;
  SelectedObject selection_;
};

void TextAt(HDC dc, const UiPoint& p, const wchar_t* text) {
  TextOutW(dc, p.x, p.y, text, static_cast<int>(wcslen(text)));
}

void TextInBox(HDC dc, const UiRect& box, const wchar_t* text, uint32_t format) {
  RECT rect = ToRect(box);
  DrawTextW(dc, text, -1, &rect, format);
}

// The skin scaled to the client area, made by the window's first paint and
// deleted with the window: scaling the whole picture takes far longer than
// copying it, and every hover change repaints.
GdiObject<HBITMAP> ScaledSkin;

// A top-down 32-bit DIB section of width x height; bits receives its pixels.
HBITMAP PixelSection(HDC dc, int width, int height, void** bits) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // rows from the top, as GDI+ writes them
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  *bits = nullptr;
  HBITMAP section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, bits, nullptr, 0);
  if (section != nullptr && *bits == nullptr) {
    DeleteObject(section);
    return nullptr;
  }
  return section;
}

}  // namespace

HBITMAP DecodeAboutSkin(HDC dc, AboutSkinPixels* skin) {
  *skin = {};
  // The loaded resource is a bitmap image (GDI+ decodes a PNG stream into
  // one), whose pixels GDI+ converts straight into premultiplied form.
  Gdiplus::Image* image = ControllerImage(IDB_ABOUT_SKIN);
  if (image == nullptr || image->GetType() != Gdiplus::ImageTypeBitmap) return nullptr;
  Gdiplus::Bitmap* picture = static_cast<Gdiplus::Bitmap*>(image);
  const int width = static_cast<int>(picture->GetWidth());
  const int height = static_cast<int>(picture->GetHeight());
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return nullptr;
  void* decoded = nullptr;
  GdiObject<HBITMAP> section(PixelSection(dc, width, height, &decoded));
  if (section.Get() == nullptr) return nullptr;
  Gdiplus::BitmapData data = {};
  data.Width = static_cast<UINT>(width);
  data.Height = static_cast<UINT>(height);
  data.Stride = width * 4;
  data.PixelFormat = PixelFormat32bppPARGB;
  data.Scan0 = decoded;
  Gdiplus::Rect whole(0, 0, width, height);
  if (picture->LockBits(&whole, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf,
                        PixelFormat32bppPARGB, &data) != Gdiplus::Ok) {
    return nullptr;
  }
  picture->UnlockBits(&data);
  *skin = {static_cast<const uint32_t*>(decoded), width, height};
  return section.Release();
}

HBITMAP ScaleAboutSkin(HDC dc) {
  AboutSkinPixels skin;
  GdiObject<HBITMAP> source(DecodeAboutSkin(dc, &skin));
  if (source.Get() == nullptr) return nullptr;
  // The premultiplied colours are the skin as drawn over black, as the
  // window shows it: GDI copies them as they are.
  const AboutImageBox box = BackgroundImageBox();
  void* bits = nullptr;
  HBITMAP scaled = PixelSection(dc, box.width, box.height, &bits);
  if (scaled == nullptr) return nullptr;
  ScaleSkinPixels(skin.pixels, skin.width, skin.height, static_cast<uint32_t*>(bits), box.width,
                  box.height);
  return scaled;
}

namespace {

// Copies the part of the scaled skin that the paint needs.
void DrawSkin(HDC dc, const RECT& area) {
  if (ScaledSkin.Get() == nullptr) return;
  MemoryDc memory(dc);
  if (memory.Get() == nullptr) return;
  SelectedObject selection(memory.Get(), ScaledSkin.Get());
  BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, memory.Get(),
         area.left, area.top, SRCCOPY);
}

void Paint(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  bool rtl = IsRtlUiLanguage();
  AboutTextPlan plan = AboutTextPlanFor(rtl);
  if (ScaledSkin.Get() == nullptr) ScaledSkin.Reset(ScaleAboutSkin(dc));
  DrawSkin(dc, ps.rcPaint);
  {
    Gdiplus::Graphics graphics(dc);
    DrawImage(graphics, CloseImageFor(State.interaction.closeLook),
              CloseImageBox(State.layout.closeButton));
    DrawImage(graphics, MinimizeImageFor(State.interaction.minimizeLook),
              MinimizeImageBox(State.layout.minimizeButton));

    {
      FontStep step(dc, kHeadingFont);
      SetBkMode(dc, TRANSPARENT);
      SetTextAlign(dc, plan.lineAlign);
      TextAt(dc, plan.heading, Heading);
    }

    {
      FontStep step(dc, kIntroductionFont);
      SetTextAlign(dc, kAlignLeftTop);
      TextInBox(dc, kAboutIntroductionBox, Introduction, plan.boxFormat);
    }

    {
      FontStep step(dc, kSectionHeadingFont);
      SetTextAlign(dc, plan.lineAlign);
      TextAt(dc, plan.onHeading, OnLabel);
      TextAt(dc, plan.offHeading, OffLabel);
    }

    {
      FontStep step(dc, kSectionTextFont);
      SetTextAlign(dc, kAlignLeftTop);
      TextInBox(dc, kAboutOnTextBox, OnText, plan.boxFormat);
      TextInBox(dc, kAboutOffTextBox, OffText, plan.boxFormat);
    }

    {
      FontStep step(dc, kBottomLineFont);
      SIZE extent = {0, 0};
      GetTextExtentPoint32W(dc, CheckBoxLabel, static_cast<int>(wcslen(CheckBoxLabel)), &extent);
      AboutBottomLine line = AboutBottomLineFor(rtl, extent.cx);
      SetTextAlign(dc, plan.lineAlign);
      TextAt(dc, line.label, CheckBoxLabel);
      TextAt(dc, line.version, VersionLine);
      State.layout.checkBox = line.checkBox;
    }
    DrawImage(graphics, CheckBoxImageFor(Autostart), CheckBoxImageBox(State.layout.checkBox));
  }
  EndPaint(window, &ps);
}

// The work areas of the monitors, for the drag.
struct WorkAreas {
  UiRect areas[16];
  int count = 0;
};

BOOL CALLBACK AddWorkArea(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  WorkAreas* works = reinterpret_cast<WorkAreas*>(data);
  MONITORINFO info = {};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(monitor, &info)) {
    const RECT& w = info.rcWork;
    works->areas[works->count++] = UiRect{w.left, w.top, w.right, w.bottom};
  }
  return works->count < static_cast<int>(ARRAYSIZE(works->areas)) ? TRUE : FALSE;
}

void Carry(HWND window, const AboutResponse& r) {
  if (r.actions & kInvalidateClose) Invalidate(window, State.layout.closeButton);
  if (r.actions & kInvalidateMinimize) Invalidate(window, State.layout.minimizeButton);
  if (r.actions & kInvalidateCheckBox) Invalidate(window, State.layout.checkBox);
  if (r.actions & kSetCapture) SetCapture(window);
  if (r.actions & kReleaseCapture) ReleaseOwnCapture(window);
  if (r.actions & kMoveWindow) {
    RECT bounds;
    GetWindowRect(window, &bounds);
    int width = bounds.right - bounds.left;
    UiPoint origin = {r.left, r.top};
    WorkAreas works;
    EnumDisplayMonitors(nullptr, nullptr, AddWorkArea, reinterpret_cast<LPARAM>(&works));
    origin = ClampAboutOrigin(origin, width, works.areas, works.count);
    MoveWindow(window, origin.x, origin.y, width, bounds.bottom - bounds.top, TRUE);
  }
  if (r.actions & kToggleAutostart) {
    ToggleAutostart();
    Invalidate(window, State.layout.checkBox);
  }
  if (r.actions & kInvalidateAllErase) InvalidateRect(window, nullptr, TRUE);
  if (r.actions & kMinimizeWindow) ShowWindow(window, SW_MINIMIZE);
  if (r.actions & kDestroyWindow) DestroyWindow(window);
}

// The pointer's screen position when the message being handled was made.
UiPoint MessagePointer() {
  const DWORD at = GetMessagePos();
  return UiPoint{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
}

// The window's top-left corner on the screen.
UiPoint WindowOrigin(HWND window) {
  RECT bounds = {};
  GetWindowRect(window, &bounds);
  return UiPoint{bounds.left, bounds.top};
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
  UiPoint origin = AboutWindowOrigin(UiRect{work.left, work.top, work.right, work.bottom}, w, h);

  wchar_t title[IDS_PRODUCT_NAME_CAPACITY];
  LoadText(IDS_PRODUCT_NAME, title, ARRAYSIZE(title));

  HWND window = CreateWindowExW(WS_EX_APPWINDOW, kAboutClass, title, kAboutStyle, origin.x,
                                origin.y, w, h, owner, nullptr, AppInstance, nullptr);
  if (window == nullptr) return;
  ShowWindow(window, SW_SHOWNORMAL);
}

LRESULT CALLBACK AboutWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      LoadTexts();
      AboutWindow = window;
      ShapeWindow(window);
      PlaceAboutButtons(&State.layout, IsRtlUiLanguage());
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
      TrackPointerLeave(window, &State.trackingLeave);
      Carry(window, AboutMouseMove(&State.interaction, State.layout, GET_X_LPARAM(lParam),
                                   GET_Y_LPARAM(lParam), MessagePointer()));
      return 0;
    case WM_MOUSELEAVE:
      State.trackingLeave = false;
      Carry(window, AboutMouseLeave(&State.interaction));
      return 0;
    case WM_LBUTTONDOWN:
      Carry(window, AboutButtonDown(&State.interaction, State.layout, ButtonX(lParam),
                                    ButtonY(lParam), MessagePointer(), WindowOrigin(window)));
      return 0;
    case WM_LBUTTONUP:
      Carry(window,
            AboutButtonUp(&State.interaction, State.layout, ButtonX(lParam), ButtonY(lParam)));
      return 0;
    case WM_APP_REFRESHABOUT:
      Invalidate(window, State.layout.checkBox);
      return 0;
    case WM_DESTROY:
      AboutWindow = nullptr;
      State.trackingLeave = false;
      ScaledSkin.Reset();
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

void ResetAboutWindow() {
  State = {InitialAboutLayout(), {kPressedNone, kLookNormal, kLookNormal, {0, 0}, {0, 0}}, false};
}
