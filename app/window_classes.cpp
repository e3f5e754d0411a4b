/*
 * Registers the three window classes from one shared description; they differ only in name, window
 * procedure and class menu.
 */
#include "window_classes.h"

#include "about_window.h"
#include "controller_window.h"
#include "mode_popup.h"
#include "resource.h"

namespace {

void RegisterWindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC procedure, int menu) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = procedure;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_MODE_ON));
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // A system colour used as a class brush is passed as its index plus one, which keeps index 0
  // distinct from a null brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszMenuName = menu != 0 ? MAKEINTRESOURCEW(menu) : nullptr;
  wc.lpszClassName = name;
  RegisterClassExW(&wc);
}

}  // namespace

void RegisterWindowClasses(HINSTANCE instance) {
  RegisterWindowClass(instance, kControllerClass, ControllerWindowProc, IDR_CLASS_MENU);
  RegisterWindowClass(instance, kPopupClass, ModePopupProc, 0);
  RegisterWindowClass(instance, kAboutClass, AboutWindowProc, 0);
}
