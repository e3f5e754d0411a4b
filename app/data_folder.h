// The per-user data folder LocalAppData\Norvane\Norvane Ambrisk, which holds
// Ambrisk.ini and Ambrisk.log. Every path is built in a MAX_PATH buffer; a
// path that would not fit is refused.
#pragma once

#include <cstddef>

// The product's folder names under LocalAppData.
extern const wchar_t kMakerFolder[];    // "Norvane"
extern const wchar_t kProductFolder[];  // "Norvane Ambrisk"

// LocalAppData + suffix into path (260 characters). False when the folder is
// unknown or the result does not fit.
bool BuildLocalAppDataPath(wchar_t* path, const wchar_t* suffix);

// LocalAppData + "\Norvane\Norvane Ambrisk" + suffix.
bool BuildDataFolderPath(wchar_t* path, const wchar_t* suffix);

// True when something exists at path (a search for the path itself).
bool PathExists(const wchar_t* path);

// Creates LocalAppData\Norvane and its subfolder "Norvane Ambrisk" when
// missing. Gives 1 when both exist afterwards, 0 when a creation failed.
int EnsureDataFolder();
