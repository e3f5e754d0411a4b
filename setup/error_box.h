// The setup action's message box: the refusal's error text on this desktop.
#pragma once

// The box's caption, also that of the message to a user's session.
constexpr wchar_t kSetupCaption[] = L"Norvane Ambrisk Setup";

// A system-modal error box with no owner window, the caption "Norvane
// Ambrisk Setup" and one OK button; returns when it is dismissed.
void ShowSetupError(const wchar_t* text);
