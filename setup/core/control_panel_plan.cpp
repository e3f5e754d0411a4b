/*
 * Turns the program folder into a table of registry keys and values without touching the registry.
 * BuildControlPanelPlan fills the key slots in the order they are to be written: StartKey resets a
 * slot, then SetValue and SetProgramValue append to it. A value that does not fit clears one
 * shared flag, which decides the status at the end. Written keys, removed keys and log lines take
 * the class identifier from the same macro, so they cannot drift apart.
 */
#include "control_panel_plan.h"

#include <cwchar>
#include <initializer_list>

#include "product_names.h"

// The item's class identifier, spliced into wide key paths and narrow log
// lines alike.
#define AMBRISK_ITEM_CLSID "{6F3A1C92-47E0-4B5D-9C81-2E7D40B9A3F6}"
#define AMBRISK_CANNOT_CREATE "SetRegKeyForControlPanel(): Could not create "

namespace {

// Next to an L literal, an unprefixed one is joined as wide text, so the narrow macro serves here
// unchanged.
constexpr wchar_t kClassKey[] = L"CLSID\\" AMBRISK_ITEM_CLSID;
constexpr wchar_t kIconKey[] = L"CLSID\\" AMBRISK_ITEM_CLSID L"\\DefaultIcon";
constexpr wchar_t kShellKey[] = L"CLSID\\" AMBRISK_ITEM_CLSID L"\\Shell";
constexpr wchar_t kOpenKey[] = L"CLSID\\" AMBRISK_ITEM_CLSID L"\\Shell\\Open";
constexpr wchar_t kCommandKey[] = L"CLSID\\" AMBRISK_ITEM_CLSID L"\\Shell\\Open\\Command";
constexpr wchar_t kNameSpaceKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ControlPanel\\NameSpace"
    L"\\" AMBRISK_ITEM_CLSID;

constexpr char kClassKeyMessage[] =
    AMBRISK_CANNOT_CREATE "HKEY_CLASSES_ROOT\\CLSID\\" AMBRISK_ITEM_CLSID "\n";
constexpr char kIconKeyMessage[] =
    AMBRISK_CANNOT_CREATE "HKEY_CLASSES_ROOT\\CLSID\\" AMBRISK_ITEM_CLSID "\\DefaultIcon\n";
constexpr char kCommandKeyMessage[] = AMBRISK_CANNOT_CREATE
    "HKEY_CLASSES_ROOT\\CLSID\\" AMBRISK_ITEM_CLSID "\\Shell\\Open\\Command\n";
constexpr char kNameSpaceKeyMessage[] = AMBRISK_CANNOT_CREATE
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
    "ControlPanel\\NameSpace\\" AMBRISK_ITEM_CLSID "\n";

// UTF-16 units and the terminating NUL, two bytes each.
uint32_t StoredBytes(const wchar_t* text) { return static_cast<uint32_t>(2 * (wcslen(text) + 1)); }

// Sets the next value of the key to the concatenation of the pieces; false
// when it would not fit.
bool SetValue(RegistryKeyPlan* key, const wchar_t* name,
              std::initializer_list<const wchar_t*> pieces) {
  // The place is taken before the text is fitted, so a value that does not fit still counts, with
  // byteCount 0. The caller must keep valueCount below kMaxPlannedValues; the class key uses all
  // five places.
  RegistryString& v = key->values[key->valueCount++];
  v.name = name;
  v.data[0] = L'\0';
  v.byteCount = 0;
  for (const wchar_t* piece : pieces) {
    if (!AppendToPath(v.data, kPathCapacity, piece)) return false;
  }
  // For the text "2" this gives 2 * (1 + 1) = 4 bytes.
  v.byteCount = StoredBytes(v.data);
  return true;
}

// Sets the next value to before + the tray program's path + after.
bool SetProgramValue(RegistryKeyPlan* key, const wchar_t* name, const wchar_t* before,
                     const wchar_t* programFolder, const wchar_t* after) {
  // With "C:\Program Files", before "@" and after ",-115" the value is "@C:\Program
  // Files\Norvane\Norvane Ambrisk\Ambrisk.exe,-115".
  return SetValue(key, name,
                  {before, programFolder, L"\\", kMakerFolder, L"\\", kProductName, L"\\",
                   kTrayProgramFileName, after});
}

// Must come before the first SetValue on a key: the plan may arrive uninitialised, and valueCount
// is the index of the next value.
void StartKey(RegistryKeyPlan* key, RegistryRoot root, const wchar_t* path, const char* message) {
  key->root = root;
  key->path = path;
  key->failureMessage = message;
  key->valueCount = 0;
}

}  // namespace

// RegDeleteKeyExW refuses a key that still has subkeys, hence the deepest first. Shell and Open
// are not in the plan, but creating the Command key also creates them, so they need removing here.
const RegistryKeyName kControlPanelRemovals[kControlPanelRemovalCount] = {
    {RegistryRoot::ClassesRoot, kIconKey},  {RegistryRoot::ClassesRoot, kCommandKey},
    {RegistryRoot::ClassesRoot, kOpenKey},  {RegistryRoot::ClassesRoot, kShellKey},
    {RegistryRoot::ClassesRoot, kClassKey}, {RegistryRoot::LocalMachine, kNameSpaceKey},
};

PlanStatus BuildControlPanelPlan(const wchar_t* programFolder, ControlPanelPlan* plan) {
  if (programFolder == nullptr || programFolder[0] == L'\0') return PlanStatus::NoProgramFolder;

  RegistryKeyPlan* classKey = &plan->keys[0];
  StartKey(classKey, RegistryRoot::ClassesRoot, kClassKey, kClassKeyMessage);
  bool fits = SetValue(classKey, L"", {kProductName});
  // The call stands left of && so that it runs even after an earlier failure; the other way round,
  // the value would be skipped. The negative number behind the comma is a string resource's
  // identifier in the program.
  fits = SetProgramValue(classKey, L"InfoTip", L"@", programFolder, L",-115") && fits;
  fits = SetProgramValue(classKey, L"LocalizedString", L"@", programFolder, L",-106") && fits;
  fits = SetValue(classKey, L"System.ApplicationName", {L"Norvane.Ambrisk"}) && fits;
  fits = SetValue(classKey, L"System.ControlPanel.Category", {L"2"}) && fits;

  RegistryKeyPlan* iconKey = &plan->keys[1];
  StartKey(iconKey, RegistryRoot::ClassesRoot, kIconKey, kIconKeyMessage);
  // A negative number names the icon by resource identifier; a positive one would be its position
  // in the file.
  fits = SetProgramValue(iconKey, L"", L"", programFolder, L",-101") && fits;

  RegistryKeyPlan* commandKey = &plan->keys[2];
  StartKey(commandKey, RegistryRoot::ClassesRoot, kCommandKey, kCommandKeyMessage);
  // The quotes keep a path with spaces together as one program name.
  fits = SetProgramValue(commandKey, L"", L"\"", programFolder, L"\"") && fits;

  RegistryKeyPlan* nameSpaceKey = &plan->keys[3];
  StartKey(nameSpaceKey, RegistryRoot::LocalMachine, kNameSpaceKey, kNameSpaceKeyMessage);
  fits = SetValue(nameSpaceKey, L"", {kProductName}) && fits;

  return fits ? PlanStatus::Ready : PlanStatus::PathTooLong;
}

const char* PlanFailureMessage(PlanStatus status) {
  switch (status) {
    case PlanStatus::NoProgramFolder:
      return "SetRegKeyForControlPanel(): Could not get the program files folder\n";
    case PlanStatus::PathTooLong:
      return "SetRegKeyForControlPanel(): The path of Ambrisk.exe is too long\n";
    case PlanStatus::Ready:
      break;
  }
  return "";
}
