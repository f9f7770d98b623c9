#include "engine/win32/win_process_images.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/unique_handle.h"
#include "platform/win32/wide.h"

namespace zemla::win {
namespace {

// A path as long as the system allows one.
constexpr DWORD kPathChars = 32768;

bool InBlock(std::span<const std::uint8_t> block, const void* at, std::size_t bytes) {
    const auto* p = static_cast<const std::uint8_t*>(at);
    return p >= block.data() && p <= block.data() + block.size() &&
           bytes <= static_cast<std::size_t>(block.data() + block.size() - p);
}

}  // namespace

std::optional<ProcessImage> WinProcessImages::Image(std::uint32_t processId) {
    // The least right that tells both, granted also for processes of other
    // users at the same level or below.
    const UniqueKernelHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process) return std::nullopt;
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!::GetProcessTimes(process.get(), &created, &exited, &kernel, &user)) return std::nullopt;
    // A process that has ended but whose handle someone still holds is no
    // host of anything.
    DWORD code = 0;
    if (!::GetExitCodeProcess(process.get(), &code) || code != STILL_ACTIVE) return std::nullopt;
    std::vector<wchar_t> path(kPathChars);
    DWORD length = kPathChars;
    if (!::QueryFullProcessImageNameW(process.get(), 0, path.data(), &length) || length == 0) return std::nullopt;
    ProcessImage image;
    image.created = (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    image.path = Narrow(std::wstring_view(path.data(), length));
    return image;
}

std::optional<std::string> WinProcessImages::FileDescription(const std::string& path) {
    const std::wstring file = Widen(path);
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0) return std::nullopt;
    std::vector<std::uint8_t> block(size);
    if (!::GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return std::nullopt;
    return DescriptionFromVersionBlock(block);
}

std::optional<std::string> DescriptionFromVersionBlock(std::span<const std::uint8_t> block) {
    if (block.empty()) return std::nullopt;
    // The languages the resource lists, then the tables most resources
    // carry when the list names none that holds a description.
    struct Translation {
        WORD language;
        WORD codePage;
    };
    std::vector<Translation> tables;
    void* list = nullptr;
    UINT listBytes = 0;
    if (::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &list, &listBytes) && list &&
        InBlock(block, list, listBytes)) {
        for (UINT at = 0; at + sizeof(Translation) <= listBytes; at += sizeof(Translation)) {
            Translation t{};
            std::memcpy(&t, static_cast<const std::uint8_t*>(list) + at, sizeof t);
            tables.push_back(t);
        }
    }
    for (const Translation common : {Translation{0x0409, 1200}, Translation{0x0409, 1252}, Translation{0x0000, 1200},
                                     Translation{0x0000, 1252}}) {
        tables.push_back(common);
    }
    for (const Translation& t : tables) {
        // \StringFileInfo\llllcccc\FileDescription, in lower-case hex.
        std::wstring query = L"\\StringFileInfo\\";
        for (const unsigned value : {unsigned{t.language}, unsigned{t.codePage}}) {
            for (int shift = 12; shift >= 0; shift -= 4) query += L"0123456789abcdef"[(value >> shift) & 0xF];
        }
        query += L"\\FileDescription";
        void* text = nullptr;
        UINT chars = 0;
        if (!::VerQueryValueW(block.data(), query.c_str(), &text, &chars) || !text || chars == 0) continue;
        // Another program's resource says how long its text is: it is read
        // no further than the block, and up to its first NUL.
        const auto* begin = static_cast<const std::uint8_t*>(text);
        if (begin < block.data() || begin >= block.data() + block.size()) continue;
        const std::size_t room = static_cast<std::size_t>(block.data() + block.size() - begin) / sizeof(wchar_t);
        std::wstring_view description(static_cast<const wchar_t*>(text), std::min<std::size_t>(chars, room));
        if (const auto nul = description.find(L'\0'); nul != std::wstring_view::npos) {
            description = description.substr(0, nul);
        }
        if (!description.empty()) return Narrow(description);
    }
    return std::nullopt;
}

}  // namespace zemla::win
