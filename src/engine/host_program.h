#pragma once
// The program a browser runs in. Internet Explorer's own windows need no
// name of their own; a browser hosted by another program is named by that
// program's image, looked up once per process, away from the path where a
// browser waits for its verdict.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zemla {

inline constexpr std::string_view kInternetExplorerName = "Internet Explorer";

// A program other than Internet Explorer that hosts the browser engine.
struct HostProgram {
    std::string path;  // the image's full path, as the system gave it
    std::string name;  // as shown: its file description, else its file name
    std::string rule;  // the name its rule goes by (ProgramRuleName of the path)
};
// Internet Explorer's own windows, or a program whose image cannot be read:
// nothing to name and no rule to keep.
using HostProgramRef = std::shared_ptr<const HostProgram>;

// What the system tells of a running process.
struct ProcessImage {
    std::uint64_t created = 0;  // the process's creation time, as the system counts it
    std::string path;           // the image's full path (UTF-8)
};

class IProcessImages {
public:
    virtual ~IProcessImages() = default;
    // The image and creation time of a running process, read through one
    // handle; nothing when it is gone or may not be asked.
    virtual std::optional<ProcessImage> Image(std::uint32_t processId) = 0;
    // The FileDescription of the file's version resource, in its first
    // language; nothing when it has none (or it is empty).
    virtual std::optional<std::string> FileDescription(const std::string& path) = 0;
};

// The program an image names: nothing for Internet Explorer itself (a
// rule for it would be a rule for every page), else its description or,
// without one, the file's own name.
HostProgramRef NameHostProgram(const std::string& path, const std::optional<std::string>& description);

// The programs of the processes hosting browsers, each read once: kept by
// process id and creation time, so that an id used again by a later process
// is looked up afresh. Safe to call from any thread.
class HostPrograms {
public:
    explicit HostPrograms(std::shared_ptr<IProcessImages> images) : images_(std::move(images)) {}
    HostProgramRef Of(std::uint32_t processId);
    // Lets go of the processes whose ids `keep` does not hold.
    template <class Keep>
    void Prune(Keep&& keep) {
        const std::lock_guard lock(mutex_);
        std::erase_if(known_, [&](const auto& entry) { return !keep(entry.first.first); });
    }

private:
    std::shared_ptr<IProcessImages> images_;
    std::mutex mutex_;
    std::map<std::pair<std::uint32_t, std::uint64_t>, HostProgramRef> known_;
};

}  // namespace zemla
