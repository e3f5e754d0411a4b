#include "removal_signal.h"

#include "app_log.h"
#include "bounded_path.h"
#include "removal_marker.h"
#include "resource.h"

namespace {

wchar_t ImageFolder[kPathCapacity] = L"";
HANDLE Heard = nullptr;             // manual reset, set once the marker is seen
HWND volatile RemovalWindow = nullptr;

DWORD WINAPI WatchThread(void* notification) {
  for (;;) {
    if (WaitForSingleObject(notification, INFINITE) != WAIT_OBJECT_0) return 0;
    if (IsRemovalMarked(ImageFolder)) break;
    if (!FindNextChangeNotification(notification)) return 0;
  }
  FindCloseChangeNotification(notification);
  SetEvent(Heard);
  HWND window = RemovalWindow;
  if (window != nullptr) PostMessageW(window, WM_APP_REMOVAL, 0, 0);
  return 0;
}

}  // namespace

bool WatchForRemoval() {
  DWORD length = GetModuleFileNameW(nullptr, ImageFolder, kPathCapacity);
  if (length == 0 || length >= kPathCapacity) {
    ImageFolder[0] = L'\0';
    WriteLog("WatchForRemoval(): Cannot get the program's path\n");
    return true;
  }
  CutAfterLastBackslash(ImageFolder);
  Heard = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The watch starts before the first look: a marker made in between is
  // seen by one or the other.
  HANDLE notification = FindFirstChangeNotificationW(ImageFolder, FALSE,
                                                     FILE_NOTIFY_CHANGE_FILE_NAME);
  if (IsRemovalMarked(ImageFolder)) {
    if (notification != INVALID_HANDLE_VALUE) FindCloseChangeNotification(notification);
    if (Heard != nullptr) SetEvent(Heard);
    return false;
  }
  if (notification == INVALID_HANDLE_VALUE || Heard == nullptr) {
    WriteLogF("WatchForRemoval(): Cannot watch the program's folder (%lu)\n", GetLastError());
    if (notification != INVALID_HANDLE_VALUE) FindCloseChangeNotification(notification);
    return true;
  }
  HANDLE thread = CreateThread(nullptr, 0, WatchThread, notification, 0, nullptr);
  if (thread == nullptr) {
    WriteLogF("WatchForRemoval(): Cannot start the watch (%lu)\n", GetLastError());
    FindCloseChangeNotification(notification);
    return true;
  }
  CloseHandle(thread);
  return true;
}

bool RemovalHeard() { return Heard != nullptr && WaitForSingleObject(Heard, 0) == WAIT_OBJECT_0; }

bool WaitForRemoval(DWORD milliseconds) {
  if (Heard == nullptr) {
    Sleep(milliseconds);
    return false;
  }
  return WaitForSingleObject(Heard, milliseconds) == WAIT_OBJECT_0;
}

void ResetRemovalWatch() {
  if (Heard != nullptr) ResetEvent(Heard);
  RemovalWindow = nullptr;
}

void SetRemovalWindow(HWND controller) {
  RemovalWindow = controller;
  if (controller != nullptr && RemovalHeard()) PostMessageW(controller, WM_APP_REMOVAL, 0, 0);
}
