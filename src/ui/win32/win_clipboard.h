#pragma once
#include <windows.h>

#include "ui/clipboard.h"

namespace zemla::win {

// The Windows clipboard, as Unicode text; `owner` is read at each copy.
class WinClipboard final : public IClipboard {
public:
    explicit WinClipboard(const HWND& owner) : owner_(owner) {}
    bool CopyText(std::string_view text) override;

private:
    const HWND& owner_;
};

}  // namespace zemla::win
