// The setup action's only user interface: an error message box.
#pragma once

// A system-modal error box with no owner window, the caption "Norvane
// Ambrisk Setup" and one OK button; returns when it is dismissed.
void ShowSetupError(const wchar_t* text);
