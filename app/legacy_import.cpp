// Takeover of the settings a former installation left behind, and removal of
// that installation's data folder LocalAppData\Corvanta\Norvane Ambrisk.

#include <windows.h>

#include <cstdio>

#include "bounded_path.h"
#include "data_folder.h"
#include "legacy_import.h"
#include "product_names.h"
#include "profile_text.h"

namespace {

// The result tells whether the file could be opened, not whether it held settings: an empty file
// gives true and leaves s as it was.
bool ParseIfPresent(const wchar_t* path, ProfileSettings* s) {
  FILE* file = _wfopen(path, L"rt");
  if (file == nullptr) return false;
  ParseProfileFile(file, s);
  fclose(file);
  return true;
}

}  // namespace

void ImportLegacyProfile(ProfileSettings* s) {
  // Set before parsing, because keys missing from the file keep these values.
  s->autostart = 1;
  s->mode = 1;

  wchar_t path[kPathCapacity];
  bool found = BuildProductDataPath(path, kFormerMakerFolder, L"\\") &&
               AppendToPath(path, kPathCapacity, kSettingsFileName) && ParseIfPresent(path, s);
  if (!found) {
    DWORD n = GetModuleFileNameW(nullptr, path, kPathCapacity);
    // A result equal to the capacity means the path was cut short, so it is not used.
    if (n > 0 && n < kPathCapacity) {
      CutAfterLastBackslash(path);
      if (path[0] != L'\0' && AppendToPath(path, kPathCapacity, kSettingsFileName)) {
        ParseIfPresent(path, s);
      }
    }
  }

  // Comes last, since the first file tried lies in this folder.
  RemoveDataFolder(kFormerMakerFolder);
}
