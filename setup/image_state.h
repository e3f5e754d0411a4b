// Whether Windows is still preparing its image, in which case nobody is there
// to read a message box.
#pragma once

// 1 when HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Setup\State value
// ImageState is readable and is not exactly "IMAGE_STATE_COMPLETE"; 0 when
// it is, or when it cannot be read (logged).
int InPinProcess();
