// The twelve images the popup and the About window draw, loaded once by the
// controller window from the program's PNG resources and owned by it.
#pragma once

namespace Gdiplus {
class Image;
}

// Loads PNG resource id from the program's module. Gives a new image the
// caller owns and deletes, or null after one log line. GDI+ must be started.
Gdiplus::Image* LoadFromReaource(int resourceId);

// Loads 135, 116, 119, 136, 124, 123, 125, 126, 128, 129, 130, 131 in this
// order; a failed load leaves that image null (the loader logs it).
void LoadControllerImages();

// Deletes every loaded image.
void ReleaseControllerImages();

// The image the controller loaded for a PNG resource id (116, 119, 123-126,
// 128-131, 135, 136), or null when it is missing. Painting only draws these.
Gdiplus::Image* ControllerImage(int resourceId);
