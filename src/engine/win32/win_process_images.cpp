#include "engine/win32/win_process_images.h"

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <vector>

#include "platform/win32/unique_handle.h"
#include "platform/win32/wide.h"

namespace zemla::win {
namespace {

// A path as long as the system allows one.
constexpr DWORD kPathChars = 32768;

}  // namespace

std::optional<ProcessImage> WinProcessImages::Image(std::uint32_t processId) {
    // The least right that tells both, granted also for processes of other
    // users at the same level or below.
    const UniqueHandle<HANDLE, &::CloseHandle> process(
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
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
    // The first language the resource lists; a resource without the list is
    // read as US English in Unicode, the usual one.
    struct Translation {
        WORD language;
        WORD codePage;
    };
    Translation first{0x0409, 1200};
    void* list = nullptr;
    UINT listBytes = 0;
    if (::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &list, &listBytes) &&
        listBytes >= sizeof(Translation)) {
        std::memcpy(&first, list, sizeof first);
    }
    wchar_t query[64];
    std::swprintf(query, 64, L"\\StringFileInfo\\%04x%04x\\FileDescription", first.language, first.codePage);
    void* text = nullptr;
    UINT chars = 0;
    if (!::VerQueryValueW(block.data(), query, &text, &chars) || !text || chars == 0) return std::nullopt;
    // The length may or may not count the terminating NUL.
    std::wstring_view description(static_cast<const wchar_t*>(text), chars);
    if (const auto nul = description.find(L'\0'); nul != std::wstring_view::npos) description = description.substr(0, nul);
    if (description.empty()) return std::nullopt;
    return Narrow(description);
}

}  // namespace zemla::win
