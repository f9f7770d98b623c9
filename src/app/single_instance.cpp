#include "app/single_instance.h"

#include <sddl.h>

#include <cstdint>
#include <string>

#include "platform/win32/com_security.h"

namespace zemla::win {
namespace {

constexpr wchar_t kMainClass[] = L"ZemlaMain";
using LocalDescriptor = UniqueHandle<PSECURITY_DESCRIPTOR, &::LocalFree>;

// The executable a process was started from, as the system names it.
std::wstring ImagePath(HANDLE process) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD size = static_cast<DWORD>(path.size());
        if (::QueryFullProcessImageNameW(process, 0, path.data(), &size)) {
            path.resize(size);
            return path;
        }
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || path.size() > 32768) return {};
        path.resize(path.size() * 2);
    }
}

HWND StoredWindow(const void* view) {
    const auto value = *static_cast<const volatile std::uint64_t*>(view);
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value));
}

}  // namespace

std::wstring InstanceName() {
    // The name carries the user's SID, so that another user in the same
    // session (a program run as someone else) keeps a copy of their own.
    std::wstring name = L"Local\\Zemla Pop-Ups";
    if (const std::wstring sid = CurrentUserSid(); !sid.empty()) name += L" " + sid;
    return name;
}

bool IsMainWindowOfThisProgram(HWND window) {
    if (!window || !::IsWindow(window)) return false;
    wchar_t cls[64] = {};
    if (!::GetClassNameW(window, cls, 64) || std::wstring_view(cls) != kMainClass) return false;
    DWORD id = 0;
    ::GetWindowThreadProcessId(window, &id);
    const UniqueKernelHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
    if (!process) return false;
    const std::wstring theirs = ImagePath(process.get());
    const std::wstring ours = ImagePath(::GetCurrentProcess());
    return !theirs.empty() &&
           ::CompareStringOrdinal(theirs.c_str(), static_cast<int>(theirs.size()), ours.c_str(),
                                  static_cast<int>(ours.size()), TRUE) == CSTR_EQUAL;
}

UINT ShowMainWindowMessage() {
    static const UINT message = ::RegisterWindowMessageW(L"Zemla Pop-Ups: show the main window");
    return message;
}

UINT ExitMessage() {
    static const UINT message = ::RegisterWindowMessageW(L"Zemla Pop-Ups: exit");
    return message;
}

SingleInstance::SingleInstance(DWORD waitMs) {
    // Only this user may open the mark: with the default security another
    // account's process in the session could create it first, or write
    // into it, and keep the program from starting.
    SECURITY_ATTRIBUTES security{sizeof security, nullptr, FALSE};
    LocalDescriptor descriptor;
    const std::wstring sid = CurrentUserSid();
    if (!sid.empty() && ::ConvertStringSecurityDescriptorToSecurityDescriptorW(
                            (L"O:" + sid + L"D:P(A;;GA;;;" + sid + L")").c_str(), SDDL_REVISION_1,
                            descriptor.put(), nullptr)) {
        security.lpSecurityDescriptor = descriptor.get();
    }
    mapping_.reset(::CreateFileMappingW(INVALID_HANDLE_VALUE, &security, PAGE_READWRITE, 0, sizeof(std::uint64_t),
                                        InstanceName().c_str()));
    const bool existed = mapping_ && ::GetLastError() == ERROR_ALREADY_EXISTS;
    if (mapping_) {
        view_ = ::MapViewOfFile(mapping_.get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(std::uint64_t));
    }
    // No mark, or one this copy cannot read: better a second copy than none.
    if (!existed || !view_) {
        first_ = true;
        return;
    }
    // The first copy may still be starting: give it a moment to say where
    // its window is. Whatever is stored is only trusted when it is this
    // program's main window; a mark that names none in time is ignored.
    const ULONGLONG until = ::GetTickCount64() + waitMs;
    for (;;) {
        if (const HWND stored = StoredWindow(view_); IsMainWindowOfThisProgram(stored)) {
            firstWindow_ = stored;
            return;
        }
        if (::GetTickCount64() >= until) break;
        ::Sleep(100);
    }
    first_ = true;
}

SingleInstance::~SingleInstance() {
    if (view_) ::UnmapViewOfFile(view_);
}

void SingleInstance::Publish(HWND main) {
    if (!view_ || !first_) return;
    *static_cast<volatile std::uint64_t*>(view_) = reinterpret_cast<std::uintptr_t>(main);
}

bool SingleInstance::ShowFirst() const {
    if (!IsMainWindowOfThisProgram(firstWindow_)) return false;
    DWORD process = 0;
    ::GetWindowThreadProcessId(firstWindow_, &process);
    // This copy was just started by the user and may hand the foreground on.
    ::AllowSetForegroundWindow(process);
    return ::PostMessageW(firstWindow_, ShowMainWindowMessage(), 0, 0) != FALSE;
}

}  // namespace zemla::win
