#include "app/single_instance.h"

#include <sddl.h>

#include <cstdint>
#include <string>

namespace zemla::win {
namespace {

// The name carries the user's SID, so that another user in the same session
// (a program run as someone else) keeps a copy of their own.
std::wstring InstanceName() {
    std::wstring name = L"Local\\Zemla Pop-Ups";
    HANDLE token = nullptr;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        DWORD size = 0;
        ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::string buffer(size, '\0');
        if (size && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
            LPWSTR sid = nullptr;
            if (::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
                name += L" ";
                name += sid;
                ::LocalFree(sid);
            }
        }
        ::CloseHandle(token);
    }
    return name;
}

}  // namespace

UINT ShowMainWindowMessage() {
    static const UINT message = ::RegisterWindowMessageW(L"Zemla Pop-Ups: show the main window");
    return message;
}

UINT ExitMessage() {
    static const UINT message = ::RegisterWindowMessageW(L"Zemla Pop-Ups: exit");
    return message;
}

SingleInstance::SingleInstance() {
    mapping_.reset(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        sizeof(std::uint64_t), InstanceName().c_str()));
    first_ = mapping_ && ::GetLastError() != ERROR_ALREADY_EXISTS;
    if (!mapping_) {
        first_ = true;  // no way to tell: better a second copy than none
        return;
    }
    view_ = ::MapViewOfFile(mapping_.get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(std::uint64_t));
}

SingleInstance::~SingleInstance() {
    if (view_) ::UnmapViewOfFile(view_);
}

void SingleInstance::Publish(HWND main) {
    if (!view_ || !first_) return;
    *static_cast<volatile std::uint64_t*>(view_) = reinterpret_cast<std::uintptr_t>(main);
}

bool SingleInstance::ShowFirst() const {
    if (!view_) return false;
    // The first copy may still be starting: give it a moment to say where
    // its window is.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const auto value = *static_cast<volatile const std::uint64_t*>(view_);
        const HWND main = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value));
        if (main && ::IsWindow(main)) {
            DWORD process = 0;
            ::GetWindowThreadProcessId(main, &process);
            // This copy was just started by the user and may hand the
            // foreground on.
            ::AllowSetForegroundWindow(process);
            return ::PostMessageW(main, ShowMainWindowMessage(), 0, 0) != FALSE;
        }
        ::Sleep(100);
    }
    return false;
}

}  // namespace zemla::win
