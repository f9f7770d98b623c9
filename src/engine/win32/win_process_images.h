#pragma once
// The system's word on a running process and on a program file's version
// resource.
#include <cstdint>
#include <span>

#include "engine/host_program.h"

namespace zemla::win {

class WinProcessImages final : public IProcessImages {
public:
    std::optional<ProcessImage> Image(std::uint32_t processId) override;
    std::optional<std::string> FileDescription(const std::string& path) override;
};

// The description in a version resource as GetFileVersionInfo copied it:
// in the first language it lists that has one, else in the common tables.
std::optional<std::string> DescriptionFromVersionBlock(std::span<const std::uint8_t> block);

}  // namespace zemla::win
