// Turns a PNG resource of the program into a drawable GDI+ image.
#pragma once

namespace Gdiplus {
class Image;
}

// Loads PNG resource id from the program's module. Gives a new image the
// caller owns and deletes, or null after one log line. GDI+ must be started.
Gdiplus::Image* LoadFromReaource(int resourceId);
