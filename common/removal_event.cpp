#include "removal_event.h"

#include <sddl.h>

HANDLE OpenRemovalEvent(DWORD access) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kRemovalEventSecurity, SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    return nullptr;
  }
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
  // Made or opened in one call: the access asked for is all the caller gets
  // from an event that already exists, so a user's tray application asks for
  // SYNCHRONIZE alone.
  HANDLE event = CreateEventExW(&attributes, kRemovalEventName, CREATE_EVENT_MANUAL_RESET, access);
  DWORD error = GetLastError();
  LocalFree(descriptor);
  SetLastError(error);
  return event;
}
