#pragma once
#include "engine/popup_ports.h"

namespace zemla::win {

class WinKeyboard final : public IKeyboard {
public:
    std::uint16_t AsyncKeyState(int virtualKey) override;
};

class WinSound final : public ISound {
public:
    void PlayAsync(const std::string& path) override;
};

}  // namespace zemla::win
