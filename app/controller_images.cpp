#include "controller_images.h"

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "image_loader.h"
#include "ui_shared.h"

namespace {

const int kImageIds[12] = {135, 116, 119, 136, 124, 123, 125, 126, 128, 129, 130, 131};
Gdiplus::Image* Images[12] = {};

}  // namespace

void LoadControllerImages() {
  for (int i = 0; i < 12; ++i) Images[i] = LoadFromReaource(kImageIds[i]);
}

void ReleaseControllerImages() {
  for (Gdiplus::Image*& image : Images) {
    delete image;
    image = nullptr;
  }
}

Gdiplus::Image* ControllerImage(int resourceId) {
  for (int i = 0; i < 12; ++i) {
    if (kImageIds[i] == resourceId) return Images[i];
  }
  return nullptr;
}
