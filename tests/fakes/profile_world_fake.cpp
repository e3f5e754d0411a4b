/*
 * Backs ProfileOperations with the plain members of a ProfileWorldFake, which the functions
 * recover from the context pointer. A write turns the autostart flag and the firmware's mode into
 * file bytes, so a later read parses what was written. The table holds pointers into the fake,
 * which must outlive it and stay in place.
 */
#include "profile_world_fake.h"

#include "settings_stream.h"
#include "windows_text.h"

namespace {

ProfileWorldFake& World(void* context) { return *static_cast<ProfileWorldFake*>(context); }

bool Read(void* context, ProfileSettings* s) {
  ProfileWorldFake& w = World(context);
  w.calls.emplace_back("read");
  ++w.reads;
  *s = ProfileSettings{-1, -1};
  if (!w.fileExists) return false;
  *s = ParseSettingsFile(w.fileRaw, *s);
  return true;
}

void Import(void* context, ProfileSettings* s) {
  ProfileWorldFake& w = World(context);
  w.calls.emplace_back("import");
  ++w.imports;
  *s = ProfileSettings{1, 1};
  if (w.legacyExists) *s = ParseSettingsFile(w.legacyRaw, *s);
}

bool SetMode(void* context, int32_t mode) {
  ProfileWorldFake& w = World(context);
  w.calls.push_back("set " + std::to_string(mode));
  ++w.setModes;
  w.modeAsked = mode;
  // Any mode but 1 counts as off, -1 included. A refused set leaves the firmware's mode alone,
  // though modeAsked still records the request.
  const bool on = mode == 1;
  w.lastSetTaken = !(on ? w.refusesOn : w.refusesOff);
  if (w.lastSetTaken) w.firmware = on ? 1 : 0;
  return w.lastSetTaken;
}

int32_t Current(void* context) { return World(context).firmware; }

void Write(void* context) {
  ProfileWorldFake& w = World(context);
  w.calls.push_back("write a=" + std::to_string(w.autostart) + " m=" + std::to_string(w.firmware));
  ++w.writes;
  // The mode comes from the firmware, so after a refused set of 1 over 0 the file says 0.
  w.fileRaw = WriteAsWindowsText(std::string(AutostartLine(w.autostart)) + ModeLine(w.firmware));
  w.fileExists = true;
}

}  // namespace

ProfileOperations ProfileWorldFake::Operations() {
  return {
      .context = this,
      .readProfile = Read,
      .importLegacy = Import,
      .setMode = SetMode,
      .currentMode = Current,
      .writeProfile = Write,
      .autostart = &autostart,
  };
}
