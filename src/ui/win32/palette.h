#pragma once
// The design's colours, or the system's while a high-contrast theme is on:
// then every window draws with what the user chose to be able to read.
#include <windows.h>

namespace zemla::win {

bool HighContrast();

// `design` normally; the system colour `systemIndex` (COLOR_...) in high
// contrast.
COLORREF Shade(COLORREF design, int systemIndex);

}  // namespace zemla::win
