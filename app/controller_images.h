// The twelve images the popup and the About window draw, loaded once by the
// controller window and owned by it.
#pragma once

// Loads 135, 116, 119, 136, 124, 123, 125, 126, 128, 129, 130, 131 in this
// order; a failed load leaves that image null (the loader logs it).
void LoadControllerImages();

// Deletes every loaded image.
void ReleaseControllerImages();
