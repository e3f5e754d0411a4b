// What each of the program's skinned windows keeps between its messages: the
// layout with its hot areas, the pointer's interaction state and whether a
// WM_MOUSELEAVE has been asked for. Program-wide, so that it outlives one
// window; the window's reset puts back its initial value.
#pragma once

template <typename LayoutType, typename InteractionType>
struct WindowState {
  LayoutType layout;
  InteractionType interaction;
  bool trackingLeave;  // a WM_MOUSELEAVE has been asked for
};
