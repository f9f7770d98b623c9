#include "platform/win32/whole_file.h"

#include <windows.h>

#include <algorithm>

#include "platform/win32/unique_handle.h"
#include "platform/win32/wide.h"

namespace zemla::win {
namespace {

UniqueKernelHandle Open(const std::wstring& path, DWORD access, DWORD share, DWORD disposition) {
    const HANDLE file = ::CreateFileW(path.c_str(), access, share, nullptr, disposition,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    return OwnFileHandle(file);
}

std::string LastErrorText() { return SystemErrorText(::GetLastError()); }

}  // namespace

std::string SystemErrorText(unsigned long error) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    const UniqueHandle<HLOCAL, &::LocalFree> owned(buffer);
    std::wstring text(buffer ? buffer : L"", length);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                             text.back() == L'.')) {
        text.pop_back();
    }
    if (text.empty()) return "error " + std::to_string(error);
    return Narrow(text);
}

std::string ReadWholeFile(const std::wstring& path, std::string& text) {
    const UniqueKernelHandle file = Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    if (!file) return LastErrorText();
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size)) return LastErrorText();
    if (size.QuadPart > static_cast<LONGLONG>(kWholeFileLimit)) return "the file is too large";
    text.assign(static_cast<std::size_t>(size.QuadPart), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        DWORD read = 0;
        if (!::ReadFile(file.get(), text.data() + got, static_cast<DWORD>(text.size() - got), &read, nullptr)) {
            return LastErrorText();
        }
        if (read == 0) break;  // it grew shorter meanwhile
        got += read;
    }
    text.resize(got);
    return {};
}

std::string WriteWholeFile(const std::wstring& path, std::string_view text) {
    const std::wstring temporary = path + L".zemla-new";
    {
        const UniqueKernelHandle file = Open(temporary, GENERIC_WRITE, 0, CREATE_ALWAYS);
        if (!file) return LastErrorText();
        std::size_t done = 0;
        while (done < text.size()) {
            DWORD wrote = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1u << 20));
            if (!::WriteFile(file.get(), text.data() + done, chunk, &wrote, nullptr) || wrote == 0) {
                const std::string why = LastErrorText();
                ::DeleteFileW(temporary.c_str());
                return why;
            }
            done += wrote;
        }
        if (!::FlushFileBuffers(file.get())) {
            const std::string why = LastErrorText();
            ::DeleteFileW(temporary.c_str());
            return why;
        }
    }
    if (!::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const std::string why = LastErrorText();
        ::DeleteFileW(temporary.c_str());
        return why;
    }
    return {};
}

}  // namespace zemla::win
