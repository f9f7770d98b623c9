#include "engine/win32/helper_pipe.h"

#include <sddl.h>

#include <chrono>
#include <vector>

#include "platform/win32/unique_handle.h"

namespace zemla::win {

namespace {

void CloseKernelHandle(HANDLE h) { ::CloseHandle(h); }
using UniqueEvent = UniqueHandle<HANDLE, &CloseKernelHandle>;

std::wstring UserSid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    const UniqueEvent owned(token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0) return {};
    std::vector<std::uint8_t> buffer(size);
    if (!::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return {};
    LPWSTR text = nullptr;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return {};
    std::wstring sid(text);
    ::LocalFree(text);
    return sid;
}

std::chrono::milliseconds Now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

// Hands what an inbox accepted to the user-interface thread; the effects
// live as long as the program's queue runs.
class PostedEffects final : public IHelperEffects {
public:
    PostedEffects(IUiQueue& ui, IHelperEffects& effects) : ui_(ui), effects_(effects) {}
    void Blocked(const PopupRequest& request, Reason reason) override {
        ui_.Post([&effects = effects_, request, reason] { effects.Blocked(request, reason); });
    }
    void Remember(const PromptSubject& subject, RuleScope scope, bool block) override {
        ui_.Post([&effects = effects_, subject, scope, block] { effects.Remember(subject, scope, block); });
    }

private:
    IUiQueue& ui_;
    IHelperEffects& effects_;
};

}  // namespace

std::wstring HelperPipeName() { return L"\\\\.\\pipe\\Zemla Pop-Ups helper " + UserSid(); }

// App containers may write messages and wait on the pipe, nothing else:
// for a pipe, the right to append (within GENERIC_WRITE) is the right to make
// an instance of it, and so to serve its name.
std::wstring HelperPipeSddl() {
    const std::wstring user = UserSid();
    if (user.empty()) return {};
    return L"D:P(A;;GA;;;SY)(A;;GA;;;" + user + L")(A;;0x100082;;;S-1-15-2-1)S:(ML;;NW;;;LW)";
}

// --- the helper's end ----------------------------------------------------

WinHelperPipe::~WinHelperPipe() {
    if (pipe_ != INVALID_HANDLE_VALUE) ::CloseHandle(pipe_);
    if (written_) ::CloseHandle(written_);
}

bool WinHelperPipe::Connect() {
    if (pipe_ != INVALID_HANDLE_VALUE) return true;
    // Every instance busy, or the tray program not running: no wait.
    // Only what writing a message takes: an app container is granted no more.
    pipe_ = ::CreateFileW(name_.c_str(), FILE_WRITE_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, 0, nullptr,
                          OPEN_EXISTING, FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                          nullptr);
    return pipe_ != INVALID_HANDLE_VALUE;
}

bool WinHelperPipe::Write(std::string_view bytes) {
    if (!written_) written_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!written_) return false;
    OVERLAPPED overlapped{};
    overlapped.hEvent = written_;
    ::ResetEvent(written_);
    DWORD done = 0;
    if (::WriteFile(pipe_, bytes.data(), static_cast<DWORD>(bytes.size()), &done, &overlapped)) {
        return done == bytes.size();
    }
    if (::GetLastError() != ERROR_IO_PENDING) return false;
    if (::WaitForSingleObject(written_, kWriteWaitMs) != WAIT_OBJECT_0) ::CancelIoEx(pipe_, &overlapped);
    return ::GetOverlappedResult(pipe_, &overlapped, &done, TRUE) && done == bytes.size();
}

bool WinHelperPipe::Send(std::string_view bytes) {
    const bool wasOpen = pipe_ != INVALID_HANDLE_VALUE;
    if (!Connect()) return false;
    if (Write(bytes)) return true;
    ::CloseHandle(std::exchange(pipe_, INVALID_HANDLE_VALUE));
    // A tray program started again since: its pipe is a new one.
    return wasOpen && Connect() && Write(bytes);
}

// --- the tray program's end ------------------------------------------------

HelperPipeServer::HelperPipeServer(IUiQueue& ui, IHelperEffects& effects, std::wstring name, HelperRate rate)
    : ui_(ui), effects_(effects), name_(std::move(name)), rate_(rate), sddl_(HelperPipeSddl()) {
    stop_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!stop_ || sddl_.empty()) return;
    // The first instance claims the name: a pipe someone else made first is
    // not served, and its clients are not ours.
    first_ = MakeInstance(true);
    if (first_ == INVALID_HANDLE_VALUE) return;
    listening_ = true;
    listener_ = std::thread([this] { Listen(); });
}

HelperPipeServer::~HelperPipeServer() {
    if (stop_) ::SetEvent(stop_);
    if (listener_.joinable()) listener_.join();
    {
        const std::lock_guard lock(readersLock_);
        for (Reader& r : readers_) {
            if (r.thread.joinable()) r.thread.join();
        }
        readers_.clear();
    }
    if (first_ != INVALID_HANDLE_VALUE) ::CloseHandle(first_);
    if (stop_) ::CloseHandle(stop_);
}

HANDLE HelperPipeServer::MakeInstance(bool first) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl_.c_str(), SDDL_REVISION_1, &descriptor,
                                                                nullptr)) {
        return INVALID_HANDLE_VALUE;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    const HANDLE pipe = ::CreateNamedPipeW(
        name_.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, kMaxHelpers, 0,
        static_cast<DWORD>(kHelperMessageMax * 8), 0, &attributes);
    ::LocalFree(descriptor);
    return pipe;
}

void HelperPipeServer::Listen() {
    const UniqueEvent connected(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!connected) return;
    HANDLE pipe = std::exchange(first_, INVALID_HANDLE_VALUE);
    for (;;) {
        if (pipe == INVALID_HANDLE_VALUE) {
            // Every instance taken: wait for one to end.
            if (::WaitForSingleObject(stop_, 100) == WAIT_OBJECT_0) return;
            pipe = MakeInstance(false);
            continue;
        }
        OVERLAPPED overlapped{};
        overlapped.hEvent = connected.get();
        ::ResetEvent(connected.get());
        bool ready = ::ConnectNamedPipe(pipe, &overlapped) != FALSE;
        if (!ready) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_PIPE_CONNECTED) {
                ready = true;
            } else if (error == ERROR_IO_PENDING) {
                const HANDLE waits[] = {stop_, connected.get()};
                if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) {
                    ::CancelIoEx(pipe, &overlapped);
                    DWORD ignored = 0;
                    ::GetOverlappedResult(pipe, &overlapped, &ignored, TRUE);
                    ::CloseHandle(pipe);
                    return;
                }
                DWORD ignored = 0;
                ready = ::GetOverlappedResult(pipe, &overlapped, &ignored, FALSE) != FALSE;
            }
        }
        if (!ready) {
            ::CloseHandle(pipe);
            pipe = MakeInstance(false);
            continue;
        }
        {
            const std::lock_guard lock(readersLock_);
            // Readers that ended are let go of.
            for (auto it = readers_.begin(); it != readers_.end();) {
                if (*it->done) {
                    it->thread.join();
                    it = readers_.erase(it);
                } else {
                    ++it;
                }
            }
            auto done = std::make_shared<std::atomic<bool>>(false);
            readers_.push_back({std::thread([this, pipe, done] {
                                    Read(pipe);
                                    *done = true;
                                }),
                                done});
        }
        pipe = MakeInstance(false);
    }
}

void HelperPipeServer::Read(HANDLE pipe) {
    const UniqueEvent owned(pipe);
    const UniqueEvent arrived(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!arrived) return;
    PostedEffects posted(ui_, effects_);
    HelperInbox inbox(posted, rate_);
    std::vector<char> buffer(kHelperMessageMax);
    bool overlong = false;  // the rest of a message past the cap: dropped
    for (;;) {
        // A helper that never stops writing completes every read at once:
        // the end is looked for on every pass, not only while waiting.
        if (::WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0) return;
        OVERLAPPED overlapped{};
        overlapped.hEvent = arrived.get();
        ::ResetEvent(arrived.get());
        DWORD got = 0;
        BOOL ok = ::ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &got, &overlapped);
        DWORD error = ok ? ERROR_SUCCESS : ::GetLastError();
        if (!ok && error == ERROR_IO_PENDING) {
            const HANDLE waits[] = {stop_, arrived.get()};
            if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) {
                ::CancelIoEx(pipe, &overlapped);
                ::GetOverlappedResult(pipe, &overlapped, &got, TRUE);
                return;
            }
            ok = ::GetOverlappedResult(pipe, &overlapped, &got, FALSE);
            error = ok ? ERROR_SUCCESS : ::GetLastError();
        }
        if (!ok && error == ERROR_MORE_DATA) {
            if (!overlong) ++refused_;
            overlong = true;
            continue;
        }
        if (!ok) return;  // the helper went away
        if (std::exchange(overlong, false)) continue;  // the tail of an overlong message
        const std::uint64_t before = inbox.Refused();
        inbox.Receive(std::string_view(buffer.data(), got), Now());
        refused_ += inbox.Refused() - before;
    }
}

}  // namespace zemla::win
