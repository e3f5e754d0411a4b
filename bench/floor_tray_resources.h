// Resource ids of the design-floor tray program (bench/floor_tray.rc).
#pragma once

#define kIcon 101
#define kFirstPicture 201
#define kPictureCount 12
