#pragma once
// The cookie folder over std::filesystem, for the native tests.
#include <algorithm>
#include <filesystem>

#include "privacy/privacy.h"

namespace zemla::test {

class StdCookieFiles : public ICookieFiles {
public:
    std::vector<std::string> ListFiles(const std::string& folder) override {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            if (entry.is_symlink(ec) || !entry.is_regular_file(ec)) continue;
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    DeleteOutcome Delete(const std::string& folder, const std::string& name) override {
        const auto path = std::filesystem::path(folder) / name;
        std::error_code ec;
        const auto status = std::filesystem::symlink_status(path, ec);
        if (ec || !std::filesystem::is_regular_file(status) || name.find('/') != std::string::npos) {
            return DeleteOutcome::Failed;
        }
        return std::filesystem::remove(path, ec) ? DeleteOutcome::Deleted : DeleteOutcome::Failed;
    }
    void MakeNormal(const std::string&, const std::string&) override {}
};

}  // namespace zemla::test
