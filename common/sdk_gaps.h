// Platform functions that the toolchain's headers or some Windows
// implementations lack, looked up at run time. Each gives failure when the
// function is not there.
#pragma once

#include <windows.h>

// user32's CalculatePopupWindowPosition (Windows 7 and later).
BOOL CalculatePopupWindowPositionIfPresent(const POINT* anchor, const SIZE* windowSize, UINT flags,
                                           RECT* exclude, RECT* popupWindowPosition);

// LoadIconMetric of Common Controls 6: ordinal 380, exported by that name
// too (Wine's comctl32 as well). Looked up at run time: the version 5
// library, which a program without the manifest gets, lacks it.
HRESULT LoadIconMetricIfPresent(HINSTANCE instance, PCWSTR name, int metric, HICON* icon);
