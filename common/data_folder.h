// The per-user data folder LocalAppData\Norvane\Norvane Ambrisk, which holds
// Ambrisk.ini and Ambrisk.log, and its removal. Every path is built in a
// MAX_PATH buffer; a path that would not fit is refused.
#pragma once

// LocalAppData + suffix into path (260 characters). False when the folder is
// unknown or the result does not fit.
bool BuildLocalAppDataPath(wchar_t* path, const wchar_t* suffix);

// LocalAppData + "\" + makerFolder + "\Norvane Ambrisk" + suffix.
bool BuildProductDataPath(wchar_t* path, const wchar_t* makerFolder, const wchar_t* suffix);

// LocalAppData + "\Norvane\Norvane Ambrisk" + suffix.
bool BuildDataFolderPath(wchar_t* path, const wchar_t* suffix);

// True when something exists at path (a search for the path itself).
bool PathExists(const wchar_t* path);

// Creates LocalAppData\Norvane and its subfolder "Norvane Ambrisk" when
// missing. Gives 1 when both exist afterwards, 0 when a creation failed.
int EnsureDataFolder();

// Removes the product's data under LocalAppData\makerFolder: the settings
// file, its temporary file and the log, then the product folder when that
// left it empty, then the maker folder when nothing else is in it. A folder
// that is a junction or a symbolic link is neither entered nor removed, and
// nothing is removed when a path does not fit. Silent; whatever resists
// deletion stays.
void RemoveDataFolder(const wchar_t* makerFolder);
