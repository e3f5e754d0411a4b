// The names of the tray application's three window classes, for the windows
// that create or look for them; window_classes registers them.
#pragma once

inline constexpr wchar_t kControllerClass[] = L"NorvaneAmbrisk";
inline constexpr wchar_t kPopupClass[] = L"NorvaneAmbriskPopup";
inline constexpr wchar_t kAboutClass[] = L"NorvaneAmbriskAbout";
