// Every case of a suite runs in the suite's one process: before each case,
// the tray application's process-wide state is put back as a new process has
// it, so that no case sees what an earlier one left.
#include <gtest/gtest.h>

#include "about_window.h"
#include "controller_window.h"
#include "mode_popup.h"
#include "removal_signal.h"
#include "settings_profile.h"
#include "startup_state.h"
#include "thermal_control.h"

namespace {

class ProgramStateReset : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    ResetThermalControl();
    ResetSettingsProfile();
    ResetStartupState();
    ResetControllerWindow();
    ResetModePopup();
    ResetAboutWindow();
    ResetRemovalWatch();
  }
};

// Registered before main runs the cases; GoogleTest owns the listener.
const bool kRegistered = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new ProgramStateReset);
  return true;
}();

}  // namespace
