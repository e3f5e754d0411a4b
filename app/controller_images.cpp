/*
 * Keeps a list of resource ids and a parallel array of images that share one index; one pass loads
 * them, a linear search finds one by id, and another pass deletes them.
 */
#include "controller_images.h"

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "image_loader.h"
#include "resource.h"

namespace {

const int kImageIds[] = {IDB_POPUP_SKIN,      IDB_RADIO_SELECTED,   IDB_RADIO_EMPTY,
                         IDB_ABOUT_SKIN,      IDB_CHECKBOX_TICKED,  IDB_CHECKBOX_EMPTY,
                         IDB_CLOSE_NORMAL,    IDB_CLOSE_PRESSED,    IDB_CLOSE_HOVER,
                         IDB_MINIMIZE_NORMAL, IDB_MINIMIZE_PRESSED, IDB_MINIMIZE_HOVER};
constexpr int kImageCount = sizeof kImageIds / sizeof kImageIds[0];
Gdiplus::Image* Images[kImageCount] = {};

}  // namespace

void LoadControllerImages() {
  for (int i = 0; i < kImageCount; ++i) Images[i] = LoadFromReaource(kImageIds[i]);
}

void ReleaseControllerImages() {
  for (Gdiplus::Image*& image : Images) {
    // Deleting null does nothing, so failed loads need no test; clearing the slot makes later
    // lookups give null.
    delete image;
    image = nullptr;
  }
}

Gdiplus::Image* ControllerImage(int resourceId) {
  for (int i = 0; i < kImageCount; ++i) {
    if (kImageIds[i] == resourceId) return Images[i];
  }
  return nullptr;
}
