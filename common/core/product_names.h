// The names both programs build folder, file and task paths from. Each is
// written here once.
#pragma once

// The maker's folder under LocalAppData and in the task scheduler, and the
// maker's former name, under which older versions kept theirs.
constexpr wchar_t kMakerFolder[] = L"Norvane";
constexpr wchar_t kFormerMakerFolder[] = L"Corvanta";

// The product's name: its folder inside a maker folder, and the title of the
// tray application's controller window.
constexpr wchar_t kProductName[] = L"Norvane Ambrisk";

// The tray application's program file, in program files + "\Norvane\Norvane
// Ambrisk".
constexpr wchar_t kTrayProgramFileName[] = L"Ambrisk.exe";

// Files in the product's data folder. The settings are written to the
// temporary file first, which then replaces the settings file; its name is
// no longer than the settings file's, so it fits wherever that one does.
constexpr wchar_t kSettingsFileName[] = L"Ambrisk.ini";
constexpr wchar_t kSettingsTempFileName[] = L"Ambrisk.new";
constexpr wchar_t kLogFileName[] = L"Ambrisk.log";

static_assert(sizeof kSettingsTempFileName <= sizeof kSettingsFileName,
              "the temporary settings file must fit wherever the settings file fits");
