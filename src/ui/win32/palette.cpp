#include "ui/win32/palette.h"

namespace zemla::win {

bool HighContrast() {
    HIGHCONTRASTW contrast{};
    contrast.cbSize = sizeof contrast;
    return ::SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
           (contrast.dwFlags & HCF_HIGHCONTRASTON);
}

COLORREF Shade(COLORREF design, int systemIndex) {
    return HighContrast() ? ::GetSysColor(systemIndex) : design;
}

}  // namespace zemla::win
