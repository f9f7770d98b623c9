#pragma once
// The system's word on a running process and on a program file's version
// resource.
#include "engine/host_program.h"

namespace zemla::win {

class WinProcessImages final : public IProcessImages {
public:
    std::optional<ProcessImage> Image(std::uint32_t processId) override;
    std::optional<std::string> FileDescription(const std::string& path) override;
};

}  // namespace zemla::win
