/*
 * Runs ReconcileProfile against an in-memory firmware and settings file, and compares the exact
 * sequence of calls it makes. The operations are plain functions without a context argument, so
 * they reach the model through one global pointer, which the Reconcile helper sets for the length
 * of a run. Each test fills a World, runs the helper, then looks at the calls and the autostart
 * flag left behind.
 */
#include "profile_reconcile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A small model of the firmware and the settings file.
struct World {
  bool fileExists = true;
  // -1 marks a value that the file does not hold.
  ProfileSettings file = {-1, -1};
  ProfileSettings legacy = {1, 1};
  int32_t firmwareMode = 0;
  // A refused set is still logged, but firmwareMode keeps its old value.
  bool firmwareRefuses = false;
  int32_t autostart = 0;
  std::vector<std::string> calls;
};

// Points to a World only while the Reconcile helper runs; the operations dereference it unchecked.
World* W = nullptr;

int Read(ProfileSettings* s) {
  W->calls.push_back("read");
  // A missing file leaves *s untouched.
  if (!W->fileExists) return 0;
  *s = W->file;
  return 1;
}
void Import(ProfileSettings* s) {
  W->calls.push_back("import");
  *s = W->legacy;
}
int SetMode(int32_t mode) {
  W->calls.push_back("set " + std::to_string(mode));
  if (W->firmwareRefuses) return 0;
  W->firmwareMode = mode;
  return 1;
}
// Not logged, so the tests do not fix how often the mode is asked for.
int32_t Current() { return W->firmwareMode; }
int Write() {
  // The entry takes both values at the moment of the write, so a flag set too late would show up
  // here.
  W->calls.push_back("write a=" + std::to_string(W->autostart) +
                     " m=" + std::to_string(W->firmwareMode));
  return 1;
}

std::vector<std::string> Reconcile(World& w, bool importLegacy) {
  W = &w;
  // The flag is passed by address: what ReconcileProfile stores there lands in the caller's World.
  ProfileOperations ops = {Read, Import, SetMode, Current, Write, &w.autostart};
  ReconcileProfile(ops, importLegacy);
  W = nullptr;
  return w.calls;
}

using Calls = std::vector<std::string>;

}  // namespace

TEST(ProfileReconcile, MissingFileAtStartUpImportsAndAlwaysWritesTheMode) {
  World w;
  w.fileExists = false;
  w.firmwareMode = 1;  // already On: still written
  EXPECT_EQ(Reconcile(w, true), (Calls{"read", "import", "set 1", "write a=1 m=1"}));
  EXPECT_EQ(w.autostart, 1);
}

TEST(ProfileReconcile, LegacyValuesAreTakenOver) {
  World w;
  w.fileExists = false;
  w.legacy = {0, 1};
  EXPECT_EQ(Reconcile(w, true), (Calls{"read", "import", "set 1", "write a=0 m=1"}));
  EXPECT_EQ(w.autostart, 0);
}

TEST(ProfileReconcile, MissingFileOnConsoleConnectUsesDefaultsNotLegacy) {
  World w;
  w.fileExists = false;
  w.legacy = {0, 0};
  EXPECT_EQ(Reconcile(w, false), (Calls{"read", "set 1", "write a=1 m=1"}));
  EXPECT_EQ(w.autostart, 1);
}

// A write follows when the file lacks a value or the firmware refuses. In "complete, firmware
// refuses" the file asks for 0, the firmware stays at 1, and m=1 is written.
TEST(ProfileReconcile, DecisionTable) {
  struct Case {
    const char* name;
    ProfileSettings file;
    int32_t firmware;
    bool refuses;
    Calls calls;
    int32_t autostart;
  } cases[] = {
      {"complete, firmware agrees", {1, 1}, 1, false, {"read"}, 1},
      {"complete off, firmware agrees", {0, 0}, 0, false, {"read"}, 0},
      {"complete, firmware accepts", {0, 0}, 1, false, {"read", "set 0"}, 0},
      {"complete, firmware refuses", {1, 0}, 1, true, {"read", "set 0", "write a=1 m=1"}, 1},
      {"empty file", {-1, -1}, 0, false, {"read", "set 1", "write a=1 m=1"}, 1},
      {"only mode, firmware differs", {-1, 0}, 1, false, {"read", "set 0", "write a=1 m=0"}, 1},
      {"only mode, firmware agrees", {-1, 0}, 0, false, {"read", "write a=1 m=0"}, 1},
      {"only autostart", {0, -1}, 0, false, {"read", "set 1", "write a=0 m=1"}, 0},
      {"only autostart, refused", {0, -1}, 0, true, {"read", "set 1", "write a=0 m=0"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    w.file = c.file;
    w.firmwareMode = c.firmware;
    w.firmwareRefuses = c.refuses;
    EXPECT_EQ(Reconcile(w, true), c.calls);
    EXPECT_EQ(w.autostart, c.autostart);
  }
}
