#pragma once
#include "engine/browser_ports.h"

namespace zemla::win {

class WinDesktop final : public IDesktop {
public:
    std::pair<int, int> CursorInClient(std::int32_t hwnd) override;
    bool WindowExists(std::int32_t hwnd) override;
};

}  // namespace zemla::win
