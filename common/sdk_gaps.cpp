/*
 * Finds each function on its first call and keeps the pointer in a static, so a null result is
 * kept too and not looked up again.
 */
#include "sdk_gaps.h"

namespace {

template <typename Fn>
Fn Lookup(const wchar_t* module, const char* name) {
  HMODULE handle = GetModuleHandleW(module);
  // There is no matching FreeLibrary: the callers keep the pointer, so the module must stay
  // loaded.
  if (handle == nullptr) handle = LoadLibraryW(module);
  if (handle == nullptr) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
}

}  // namespace

BOOL CalculatePopupWindowPositionIfPresent(const POINT* anchor, const SIZE* windowSize, UINT flags,
                                           RECT* exclude, RECT* popupWindowPosition) {
  using Fn = BOOL(WINAPI*)(const POINT*, const SIZE*, UINT, RECT*, RECT*);
  static Fn fn = Lookup<Fn>(L"user32.dll", "CalculatePopupWindowPosition");
  if (fn == nullptr) return FALSE;
  return fn(anchor, windowSize, flags, exclude, popupWindowPosition);
}

HRESULT LoadIconMetricIfPresent(HINSTANCE instance, PCWSTR name, int metric, HICON* icon) {
  using Fn = HRESULT(WINAPI*)(HINSTANCE, PCWSTR, int, HICON*);
  // MAKEINTRESOURCEA carries the ordinal in the name argument's low word, which GetProcAddress
  // recognises as a number and not a string.
  static Fn fn = Lookup<Fn>(L"comctl32.dll", MAKEINTRESOURCEA(380));
  *icon = nullptr;
  if (fn == nullptr) return E_NOTIMPL;
  return fn(instance, name, metric, icon);
}
