// The cookie folder's checks for any folder text and any answer the file
// system could give: nothing that names a whole drive or share, a device or
// a climb is ever accepted, and a file is only ever found in its folder by
// its whole final path.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "privacy/privacy.h"

using namespace zemla;

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::vector<std::string_view> Parts(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || IsSeparator(path[i])) {
            if (i > start) parts.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

bool Climbs(const std::vector<std::string_view>& parts) {
    for (const auto p : parts) {
        if (p == "." || p == ".." || p.back() == '.' || p.back() == ' ') return true;
    }
    return false;
}

// Text the checks accepted: a drive or share path below its root.
void CheckAcceptedText(std::string_view path) {
    FUZZ_CHECK(path.size() >= 3);
    const bool drive = path[1] == ':';
    if (drive) {
        FUZZ_CHECK(IsSeparator(path[2]));
    } else {
        FUZZ_CHECK(IsSeparator(path[0]) && IsSeparator(path[1]));
        FUZZ_CHECK(path[2] != '?' && path[2] != '.');  // no device path
    }
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        FUZZ_CHECK(c >= 0x20 && c != '?' && c != '*');
        FUZZ_CHECK(c != ':' || i == 1);
    }
    const auto parts = Parts(path);
    FUZZ_CHECK(!Climbs(parts));
    FUZZ_CHECK(parts.size() > (drive ? 1u : 2u));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    FolderFacts facts;
    facts.kind = static_cast<FolderKind>(data[0] & 3);
    facts.isRoot = (data[0] & 4) != 0;
    // The folder text, its final path and a file's name, cut at NULs.
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::string> fields(3);
    std::size_t field = 0;
    for (const char c : rest) {
        if (c == '\0' && field < 2) {
            ++field;
        } else {
            fields[field] += c;
        }
    }
    const std::string& path = fields[0];
    facts.finalPath = fields[1];
    const std::string& name = fields[2];

    const std::string textProblem = CookieFolderTextProblem(path);
    if (textProblem.empty()) CheckAcceptedText(path);
    const std::string problem = CookieFolderProblem(path, facts);
    if (!textProblem.empty()) FUZZ_CHECK(problem == textProblem);
    if (problem.empty()) {
        FUZZ_CHECK(facts.kind == FolderKind::Directory && !facts.isRoot);
        const std::string_view final = facts.finalPath;
        FUZZ_CHECK(final.substr(0, 4) == "\\\\?\\");
        const bool share = final.substr(4, 4) == "UNC\\";
        const auto parts = Parts(final.substr(share ? 8 : 4));
        for (const auto p : parts) FUZZ_CHECK(p != "." && p != "..");
        if (!share) FUZZ_CHECK(parts.front().size() == 2 && parts.front()[1] == ':');
        FUZZ_CHECK(parts.size() > (share ? 2u : 1u));
    }

    // The file's final path is the folder's, one separator, the name.
    if (LiesDirectlyIn(facts.finalPath, path, name)) {
        FUZZ_CHECK(!name.empty() && name != "." && name != "..");
        FUZZ_CHECK(name.find_first_of("\\/:") == std::string::npos);
        std::string_view folder = path;
        if (folder.back() == '\\') folder.remove_suffix(1);
        FUZZ_CHECK(facts.finalPath == std::string(folder) + "\\" + name);
    }
    return 0;
}
