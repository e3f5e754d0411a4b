/*
 * Decodes the PNG resources into GDI+ images and keeps them in a table, so that painting looks an
 * image up by id instead of decoding it again. Lookups give null until the images are loaded and
 * again after their release, which must come before GDI+ shuts down.
 */
#include "controller_images.h"

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstring>

#include "app_log.h"
#include "com_owners.h"
#include "resource.h"
#include "startup_state.h"

namespace {

// An id's position here is also its image's slot in Images, so loading and lookup must walk the
// same order.
const int kImageIds[] = {IDB_POPUP_SKIN,      IDB_RADIO_SELECTED,   IDB_RADIO_EMPTY,
                         IDB_ABOUT_SKIN,      IDB_CHECKBOX_TICKED,  IDB_CHECKBOX_EMPTY,
                         IDB_CLOSE_NORMAL,    IDB_CLOSE_PRESSED,    IDB_CLOSE_HOVER,
                         IDB_MINIMIZE_NORMAL, IDB_MINIMIZE_PRESSED, IDB_MINIMIZE_HOVER};
constexpr int kImageCount = sizeof kImageIds / sizeof kImageIds[0];
Gdiplus::Image* Images[kImageCount] = {};

}  // namespace

Gdiplus::Image* LoadFromReaource(int resourceId) {
  HRSRC resource = FindResourceW(AppInstance, MAKEINTRESOURCEW(resourceId), L"PNG");
  if (resource == nullptr) {
    WriteLog("LoadFromReaource(): FindResource() failed\n");
    return nullptr;
  }
  DWORD size = SizeofResource(AppInstance, resource);
  if (size == 0) {
    WriteLog("LoadFromReaource(): SizeofResource() failed\n");
    return nullptr;
  }
  HGLOBAL loaded = LoadResource(AppInstance, resource);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) {
    WriteLog("LoadFromReaource(): LockResource() failed\n");
    return nullptr;
  }

  // The stream owns the block and frees it with its last reference; the image
  // may keep the stream for its whole life.
  Gdiplus::Image* image = nullptr;
  // The stream needs movable memory of its own, so the read-only resource bytes are copied into
  // it.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  void* copy = block ? GlobalLock(block) : nullptr;
  if (copy != nullptr) {
    memcpy(copy, bytes, size);
    GlobalUnlock(block);
    ComRef<IStream> stream;
    if (SUCCEEDED(CreateStreamOnHGlobal(block, TRUE, stream.Out()))) {
      block = nullptr;  // the stream has it now
      image = new Gdiplus::Image(stream.Get());
      stream.Reset();
      if (image != nullptr && image->GetLastStatus() == Gdiplus::Ok) return image;
    }
  }

  // A failed allocation, stream or decoding ends here. block is non-null only while no stream has
  // taken it, so it is not freed twice.
  WriteLog("LoadFromReaource(): GlobalAlloc() failed\n");
  delete image;
  if (block != nullptr) GlobalFree(block);
  return nullptr;
}

void LoadControllerImages() {
  for (int i = 0; i < kImageCount; ++i) Images[i] = LoadFromReaource(kImageIds[i]);
}

void ReleaseControllerImages() {
  for (Gdiplus::Image*& image : Images) {
    delete image;
    // With the slot null, a second release or a late lookup meets no dangling pointer.
    image = nullptr;
  }
}

Gdiplus::Image* ControllerImage(int resourceId) {
  for (int i = 0; i < kImageCount; ++i) {
    if (kImageIds[i] == resourceId) return Images[i];
  }
  return nullptr;
}
