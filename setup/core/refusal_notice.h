// Where a refused install tells the user why. The installer runs the setup
// action in its service, as LocalSystem in session 0, where no user sees a
// window and nobody can dismiss a box: there the text goes to the user at
// the console with a time limit, and a silent installation shows nothing.
#pragma once

enum class RefusalNotice {
  None,            // nobody is there to read it: the log and the event log only
  MessageBox,      // the error box on this desktop
  SessionMessage,  // a message to the console user's session, with a time limit
};

// The installer's user-interface level as the package passes it behind the
// command ("-install /ui=[UILevel]"): kUiLevelNotGiven when the command line
// carries no "/ui=" (the action run by hand), the number otherwise, and 0
// when the text behind "/ui=" is not a number.
constexpr int kUiLevelNotGiven = -1;
int UiLevelFromCommand(const wchar_t* commandLine);

// imagePrepared: Windows is still preparing its image. uiLevel: as above; the
// installer's levels are 2 (none), 3 (basic), 4 (reduced) and 5 (full).
// serviceSession: the action runs in session 0.
RefusalNotice DecideRefusalNotice(bool imagePrepared, int uiLevel, bool serviceSession);
