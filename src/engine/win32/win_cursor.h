#pragma once
#include "engine/browser_ports.h"

namespace zemla::win {

class WinCursor final : public ICursor {
public:
    std::pair<int, int> CursorInClient(std::int32_t hwnd) override;
};

}  // namespace zemla::win
