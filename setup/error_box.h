// The setup action's only user interface: the refusal's error text, in a
// message box on this desktop or, when the action runs in session 0 where
// nobody sees a window, as a message to the user at the console.
#pragma once

// A system-modal error box with no owner window, the caption "Norvane
// Ambrisk Setup" and one OK button; returns when it is dismissed.
void ShowSetupError(const wchar_t* text);

// 1 when this process runs in session 0 (the installer's service runs the
// action as LocalSystem there), 0 otherwise or when it cannot be told.
int InServiceSession();

// The same caption, text, icon and button, sent to the console session's
// desktop; waits for the answer at most kSessionMessageSeconds.
constexpr unsigned kSessionMessageSeconds = 60;
void SendSessionMessage(const wchar_t* text);
