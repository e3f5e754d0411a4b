// The product's removal signal: a file, the removal marker, in the product's
// own program folder (program files + "\Norvane\Norvane Ambrisk").
//
// The setup action creates it before it removes or replaces the product's
// files ("-uninstall", and "-endapps" ahead of an upgrade); every tray
// application watches the folder of its own image with a change
// notification, and ends when the marker is there at its start or appears
// later. The marker stays until the installer removes the folder's files
// (a copy started meanwhile ends at once); a successful "-install" removes
// it.
//
// Why a file and not a named kernel object: a kernel object's name can be
// taken first by anyone. A standard user who makes the name first, as
// another type or as an object they may set, can then keep the removal from
// reaching any copy or end every other user's copies whenever they like.
// The program folder under program files is writable only by the
// administrators and LocalSystem, so a standard user can neither create the
// marker (ending other users' copies) nor occupy its name or keep the setup
// action from creating it; and waiting on a change notification needs
// nothing that such a user could withhold. A copy that runs from anywhere
// else is not the product's program: it watches its own folder, which no
// removal marks, and the setup action does not count it as one of its own.
#pragma once

#include <cstddef>

constexpr wchar_t kRemovalMarkerName[] = L"Ambrisk.removal";

// folder + "\" + kRemovalMarkerName into path (capacity characters); false
// when it does not fit. folder may end with a backslash.
bool RemovalMarkerPath(const wchar_t* folder, wchar_t* path, size_t capacity);

// Whether the marker exists in folder.
bool IsRemovalMarked(const wchar_t* folder);
