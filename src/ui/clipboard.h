#pragma once
// The clipboard, as the program's logic puts text on it.
#include <string_view>

namespace zemla {

class IClipboard {
public:
    virtual ~IClipboard() = default;
    // Replaces what the clipboard holds with the text; false when it is busy.
    virtual bool CopyText(std::string_view text) = 0;
};

}  // namespace zemla
