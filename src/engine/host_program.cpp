#include "engine/host_program.h"

#include "store/site_store.h"

namespace zemla {

HostProgramRef NameHostProgram(const std::string& path, const std::optional<std::string>& description) {
    const std::size_t slash = path.find_last_of("\\/");
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    if (file.empty()) return nullptr;
    if (ProgramRuleName(file) == "iexplore.exe") return nullptr;
    auto program = std::make_shared<HostProgram>();
    program->path = path;
    program->name = description && !description->empty() ? *description : file;
    program->rule = ProgramRuleName(path);
    return program;
}

HostProgramRef HostPrograms::Of(std::uint32_t processId) {
    const auto image = images_->Image(processId);
    if (!image) return nullptr;
    const std::pair key{processId, image->created};
    {
        const std::lock_guard lock(mutex_);
        if (const auto it = known_.find(key); it != known_.end()) return it->second;
    }
    // The version resource is read outside the lock: another window's
    // lookup need not wait for this file.
    HostProgramRef program = NameHostProgram(image->path, images_->FileDescription(image->path));
    const std::lock_guard lock(mutex_);
    return known_.try_emplace(key, std::move(program)).first->second;
}

}  // namespace zemla
