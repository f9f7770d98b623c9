#pragma once
// The cookie folder over std::filesystem, for the native tests: Windows paths
// on drive C: are found under a folder of the test's own.
#include <algorithm>
#include <filesystem>
#include <optional>

#include "privacy/privacy.h"

namespace zemla::test {

class StdCookieFiles : public ICookieFiles {
public:
    explicit StdCookieFiles(std::filesystem::path driveC) : driveC_(std::move(driveC)) {}

    std::optional<std::string> known;  // what the system would name as the folder
    std::optional<std::string> KnownFolder() override { return known; }

    FolderKind Inspect(const std::string& path) override {
        std::error_code ec;
        const auto status = std::filesystem::symlink_status(Local(path), ec);
        if (ec || !std::filesystem::exists(status)) return FolderKind::Missing;
        if (std::filesystem::is_symlink(status)) return FolderKind::Link;
        return std::filesystem::is_directory(status) ? FolderKind::Directory : FolderKind::File;
    }
    std::vector<std::string> ListFiles(const std::string& folder) override {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(Local(folder), ec)) {
            if (entry.is_symlink(ec) || !entry.is_regular_file(ec)) continue;
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    DeleteOutcome Delete(const std::string& folder, const std::string& name) override {
        const auto path = Local(folder) / name;
        std::error_code ec;
        const auto status = std::filesystem::symlink_status(path, ec);
        if (ec || !std::filesystem::is_regular_file(status) || name.find('/') != std::string::npos) {
            return DeleteOutcome::Failed;
        }
        return std::filesystem::remove(path, ec) ? DeleteOutcome::Deleted : DeleteOutcome::Failed;
    }
    void MakeNormal(const std::string&, const std::string&) override {}

    // "C:\a\b" as a path under the test's drive.
    std::filesystem::path Local(const std::string& path) const {
        std::filesystem::path out = driveC_;
        std::string rest = path.size() >= 2 && path[1] == ':' ? path.substr(2) : path;
        std::replace(rest.begin(), rest.end(), '\\', '/');
        while (!rest.empty() && rest.front() == '/') rest.erase(rest.begin());
        return rest.empty() ? out : out / rest;
    }

private:
    std::filesystem::path driveC_;
};

}  // namespace zemla::test
