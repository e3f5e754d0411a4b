#include "profile_reconcile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "profile_world_fake.h"

namespace {

using Calls = std::vector<std::string>;

Calls Reconcile(ProfileWorldFake& w, bool importLegacy) {
  ReconcileProfile(w.Operations(), importLegacy);
  return w.calls;
}

}  // namespace

TEST(ProfileReconcile, MissingFileAtStartUpImportsAndAlwaysWritesTheMode) {
  ProfileWorldFake w;
  w.fileExists = false;
  w.firmware = 1;  // already On: still written
  EXPECT_EQ(Reconcile(w, true), (Calls{"read", "import", "set 1", "write a=1 m=1"}));
  EXPECT_EQ(w.autostart, 1);
  EXPECT_EQ(w.fileRaw, "autostart=on\r\nmode=on\r\n");
}

TEST(ProfileReconcile, LegacyValuesAreTakenOver) {
  ProfileWorldFake w;
  w.fileExists = false;
  w.legacyExists = true;
  w.legacyRaw = "autostart=off\r\nmode=on\r\n";
  EXPECT_EQ(Reconcile(w, true), (Calls{"read", "import", "set 1", "write a=0 m=1"}));
  EXPECT_EQ(w.autostart, 0);
}

TEST(ProfileReconcile, MissingFileOnConsoleConnectUsesDefaultsNotLegacy) {
  ProfileWorldFake w;
  w.fileExists = false;
  w.legacyExists = true;
  w.legacyRaw = "autostart=off\r\nmode=off\r\n";
  EXPECT_EQ(Reconcile(w, false), (Calls{"read", "set 1", "write a=1 m=1"}));
  EXPECT_EQ(w.autostart, 1);
}

TEST(ProfileReconcile, DecisionTable) {
  struct Case {
    const char* name;
    const char* file;
    int32_t firmware;
    bool refuses;
    Calls calls;
    int32_t autostart;
  };
  // clang-format off
  const Case cases[] = {
      {"complete, firmware agrees",     "autostart=on\r\nmode=on\r\n",   1, false, {"read"}, 1},
      {"complete off, firmware agrees", "autostart=off\r\nmode=off\r\n", 0, false, {"read"}, 0},
      {"complete, firmware accepts",    "autostart=off\r\nmode=off\r\n", 1, false, {"read", "set 0"}, 0},
      {"complete, firmware refuses",    "autostart=on\r\nmode=off\r\n",  1, true,  {"read", "set 0", "write a=1 m=1"}, 1},
      {"empty file",                    "",                              0, false, {"read", "set 1", "write a=1 m=1"}, 1},
      {"only mode, firmware differs",   "mode=off\r\n",                  1, false, {"read", "set 0", "write a=1 m=0"}, 1},
      {"only mode, firmware agrees",    "mode=off\r\n",                  0, false, {"read", "write a=1 m=0"}, 1},
      {"only autostart",                "autostart=off\r\n",             0, false, {"read", "set 1", "write a=0 m=1"}, 0},
      {"only autostart, refused",       "autostart=off\r\n",             0, true,  {"read", "set 1", "write a=0 m=0"}, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileWorldFake w;
    w.fileRaw = c.file;
    w.firmware = c.firmware;
    w.refusesOn = w.refusesOff = c.refuses;
    EXPECT_EQ(Reconcile(w, true), c.calls);
    EXPECT_EQ(w.autostart, c.autostart);
  }
}
