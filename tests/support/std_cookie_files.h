#pragma once
// The cookie folder over std::filesystem, for the native tests: Windows paths
// on drive C: (plain or as final paths, "\\?\C:\…") are found under a folder
// of the test's own, and a final path is what the links on the way lead to,
// as Windows resolves it through a handle.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>

#include "privacy/privacy.h"

namespace zemla::test {

class StdCookieFiles : public ICookieFiles {
public:
    explicit StdCookieFiles(std::filesystem::path driveC) : driveC_(std::move(driveC)) {}

    std::optional<std::string> known;  // what the system would name as the folder
    std::set<std::filesystem::path> hidden;  // files the test marked hidden or system
    std::optional<std::string> KnownFolder() override { return known; }

    FolderFacts Resolve(const std::string& path) override {
        FolderFacts facts;
        const auto local = Local(path);
        std::error_code ec;
        if (!local) return facts;
        const auto status = std::filesystem::symlink_status(*local, ec);
        if (ec || !std::filesystem::exists(status)) return facts;
        if (std::filesystem::is_symlink(status)) {
            facts.kind = FolderKind::Link;
        } else if (!std::filesystem::is_directory(status)) {
            facts.kind = FolderKind::File;
        } else {
            facts.kind = FolderKind::Directory;
            const auto final = std::filesystem::canonical(*local, ec);
            facts.finalPath = Windows(final);
            facts.isRoot = final == std::filesystem::canonical(driveC_, ec);
        }
        return facts;
    }
    std::vector<std::string> ListFiles(const std::string& folder) override {
        std::vector<std::string> names;
        const auto local = Local(folder);
        if (!local) return names;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(*local, ec)) {
            if (entry.is_symlink(ec) || !entry.is_regular_file(ec) || hidden.count(entry.path())) continue;
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    DeleteOutcome Delete(const std::string& folder, const std::string& name) override {
        const auto file = Cookie(folder, name);
        std::error_code ec;
        return file && std::filesystem::remove(*file, ec) ? DeleteOutcome::Deleted : DeleteOutcome::Failed;
    }
    void MakeNormal(const std::string&, const std::string&) override {}
    // Nothing is held: every call looks at the folder again.
    void Release() override {}

    // "C:\a\b" or "\\?\C:\a\b" as a path under the test's drive; nothing for
    // a path on any other drive or none.
    std::optional<std::filesystem::path> Local(std::string path) const {
        if (path.rfind("\\\\?\\", 0) == 0) path.erase(0, 4);
        if (path.size() < 2 || (path[0] != 'C' && path[0] != 'c') || path[1] != ':') return std::nullopt;
        std::string rest = path.substr(2);
        std::replace(rest.begin(), rest.end(), '\\', '/');
        while (!rest.empty() && rest.front() == '/') rest.erase(rest.begin());
        return rest.empty() ? driveC_ : driveC_ / rest;
    }

private:
    // A host path as Windows would give it back: on C: when under the test's
    // drive, else on Z:, where Wine shows the host's own files.
    std::string Windows(const std::filesystem::path& final) const {
        std::error_code ec;
        const auto root = std::filesystem::canonical(driveC_, ec);
        const auto relative = final.lexically_relative(root);
        std::string out;
        if (!relative.empty() && *relative.begin() != "..") {
            out = "\\\\?\\C:\\" + (relative == "." ? std::string() : relative.generic_string());
        } else {
            out = "\\\\?\\Z:" + final.generic_string();
        }
        std::replace(out.begin(), out.end(), '/', '\\');
        return out;
    }
    // What Delete may act on: a plain, visible file whose own final path is
    // still `folder`, one separator, `name`.
    std::optional<std::filesystem::path> Cookie(const std::string& folder, const std::string& name) const {
        const auto local = Local(folder);
        if (!local || name.empty() || name.find_first_of("\\/:") != std::string::npos) return std::nullopt;
        const auto path = *local / name;
        std::error_code ec;
        const auto status = std::filesystem::symlink_status(path, ec);
        if (ec || !std::filesystem::is_regular_file(status) || hidden.count(path)) return std::nullopt;
        const auto parent = std::filesystem::canonical(path.parent_path(), ec);
        if (ec || !LiesDirectlyIn(Windows(parent / name), folder, name)) return std::nullopt;
        return path;
    }

    std::filesystem::path driveC_;
};

}  // namespace zemla::test
