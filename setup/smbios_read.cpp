/*
 * Asks the firmware table provider for the table's size, allocates a heap block that large and
 * reads into it. Only a second call that returns the same size counts as success.
 */
#include "smbios_read.h"

#include <windows.h>

namespace {

void Fail(SmbiosTable* table, const char* message) {
  table->readFailed = 1;
  lstrcpynA(table->message, message, static_cast<int>(sizeof table->message));
}

}  // namespace

void ReadSmbiosTable(SmbiosTable* table) {
  table->readFailed = 0;
  table->message[0] = '\0';
  table->data = nullptr;
  table->size = 0;

  UINT size = GetSystemFirmwareTable(kSmbiosProvider, 0, nullptr, 0);
  if (size >= kSmbiosHeaderSize) {
    table->data = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, size));
    if (table->data == nullptr) {
      Fail(table, "smbios: not enough memory to allocate.\n");
      return;
    }
    UINT read = GetSystemFirmwareTable(kSmbiosProvider, 0, table->data, size);
    if (read == size) {
      table->size = size;
      return;
    }
  }
  // Also reached when the second call returns another size; data then keeps its block while size
  // stays 0.
  Fail(table, "smbios: GetSystemFirmwareTable read error.\n");
}

void FreeSmbiosBlock(uint8_t* data) {
  if (data != nullptr) HeapFree(GetProcessHeap(), 0, data);
}
