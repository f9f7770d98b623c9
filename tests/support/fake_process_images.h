#pragma once
// Running processes and program files as the system would describe them;
// the process images contract keeps it in step with the real one.
#include <map>
#include <string>

#include "engine/host_program.h"

namespace zemla::test {

class FakeProcessImages final : public IProcessImages {
public:
    std::optional<ProcessImage> Image(std::uint32_t processId) override {
        ++imageCalls;
        const auto it = processes.find(processId);
        if (it == processes.end()) return std::nullopt;
        return it->second;
    }
    std::optional<std::string> FileDescription(const std::string& path) override {
        ++descriptionCalls;
        const auto it = descriptions.find(path);
        if (it == descriptions.end() || it->second.empty()) return std::nullopt;
        return it->second;
    }

    std::map<std::uint32_t, ProcessImage> processes;
    std::map<std::string, std::string> descriptions;  // a file without a resource is absent
    int imageCalls = 0;
    int descriptionCalls = 0;
};

}  // namespace zemla::test
