// The registry values of the Control Panel item as data: the keys, each with
// the values written into it in order, built from the program folder; and the
// keys removed at uninstall, each after its subkeys. The Win32 side only
// carries the plan out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bounded_path.h"

enum class RegistryRoot { ClassesRoot, LocalMachine };

// A REG_SZ value; name "" is the key's default value. byteCount is what is
// stored: the UTF-16 characters and their terminating NUL.
struct RegistryString {
  const wchar_t* name;
  wchar_t data[kPathCapacity];
  uint32_t byteCount;
};

constexpr size_t kMaxPlannedValues = 5;

struct RegistryKeyPlan {
  RegistryRoot root;
  const wchar_t* path;
  const char* failureMessage;  // logged when the key cannot be created
  size_t valueCount;
  RegistryString values[kMaxPlannedValues];
};

constexpr size_t kControlPanelKeyCount = 4;

struct ControlPanelPlan {
  RegistryKeyPlan keys[kControlPanelKeyCount];
};

enum class PlanStatus {
  Ready,
  NoProgramFolder,  // the program folder is unknown (null or empty)
  PathTooLong,      // a value built from it would not fit in 260 units
};

// Builds the plan for the tray program at programFolder + "\Norvane\Norvane
// Ambrisk\Ambrisk.exe". On any status but Ready the plan must not be used.
PlanStatus BuildControlPanelPlan(const wchar_t* programFolder, ControlPanelPlan* plan);

// The line logged instead of writing anything when the plan is not Ready.
const char* PlanFailureMessage(PlanStatus status);

struct RegistryKeyName {
  RegistryRoot root;
  const wchar_t* path;
};

constexpr size_t kControlPanelRemovalCount = 6;

// The keys removed at uninstall, in order; each comes after its subkeys.
extern const RegistryKeyName kControlPanelRemovals[kControlPanelRemovalCount];
