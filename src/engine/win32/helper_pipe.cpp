#include "engine/win32/helper_pipe.h"

#include <sddl.h>

#include <chrono>
#include <optional>
#include <vector>

#include "platform/win32/unique_handle.h"

namespace zemla::win {

namespace {

std::wstring UserSid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    const UniqueKernelHandle owned(token);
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

bool WinTrayPresence::Running() {
    // At once when an instance is free; every instance busy serving other
    // tabs waits the shortest wait and times out, and is running all the
    // same. Anything else (no such pipe, access refused) is not running: a
    // doubt keeps the tab blocking.
    if (::WaitNamedPipeW(name_.c_str(), 1)) return true;
    return ::GetLastError() == ERROR_SEM_TIMEOUT;
}

// --- the tray program's end ------------------------------------------------

// One instance of the pipe: waiting for a helper, or reading from one.
struct HelperPipeServer::Instance {
    UniqueKernelHandle pipe;
    OVERLAPPED overlapped{};
    bool pending = false;   // an operation is under way
    bool ready = false;     // not pending, and to be looked at: a helper came before the wait
    bool byThread = false;  // the pending operation was started by the serving thread
    bool paused = false;    // its operation was called off when the serving thread ended
    bool Done() const { return pending ? HasOverlappedIoCompleted(&overlapped) : ready; }
    std::optional<HelperInbox> inbox;  // while a helper is connected
    std::vector<char> buffer;          // likewise
    bool overlong = false;  // the rest of a message past the cap: dropped
};

HelperPipeServer::HelperPipeServer(IUiQueue& ui, IHelperEffects& effects, std::wstring name, HelperRate rate)
    : ui_(ui),
      name_(std::move(name)),
      rate_(rate),
      posted_(std::make_unique<PostedEffects>(ui, effects)),
      self_(std::make_shared<HelperPipeServer*>(this)) {
    bell_.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    stop_.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const std::wstring sddl = HelperPipeSddl();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!bell_ || !stop_ || sddl.empty() ||
        !::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor,
                                                                nullptr)) {
        return;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    // The first instance claims the name: a pipe someone else made first is
    // not served, and its clients are not ours.
    for (DWORD i = 0; i < kMaxHelpers; ++i) {
        auto instance = std::make_unique<Instance>();
        instance->pipe = OwnFileHandle(::CreateNamedPipeW(
            name_.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | (i == 0 ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
            PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, kMaxHelpers, 0,
            static_cast<DWORD>(kHelperMessageMax * 8), 0, &attributes));
        if (!instance->pipe) break;
        instances_.push_back(std::move(instance));
    }
    ::LocalFree(descriptor);
    if (instances_.size() != kMaxHelpers) {
        instances_.clear();
        return;
    }
    listening_ = true;
    for (auto& instance : instances_) Accept(*instance);
    Rest();
}

HelperPipeServer::~HelperPipeServer() {
    *self_ = nullptr;
    watch_.reset();
    if (stop_) ::SetEvent(stop_.get());
    if (server_.joinable()) server_.join();
    // No thread serves now: what the user-interface thread started is
    // called off here.
    for (auto& instance : instances_) Finish(*instance);
}

// The bell rang while no thread served: one takes over.
void HelperPipeServer::Ring() {
    watch_.reset();
    try {
        server_ = std::thread([this] { Serve(); });
    } catch (...) {
        // No thread to be had now: the bell, still rung, is looked at again
        // in a while rather than at once.
        ui_.PostAfter(std::chrono::seconds(1), [self = self_] {
            if (*self) (*self)->Rest();
        });
    }
}

// The thread has ended (or none was started): the user-interface thread
// starts what the thread called off, and watches the bell.
void HelperPipeServer::Rest() {
    if (server_.joinable()) server_.join();
    for (auto& instance : instances_) {
        if (instance->paused) Resume(*instance);
    }
    watch_.emplace(bell_.get(), [this] { Ring(); }, kLookAwayMs);
}

void HelperPipeServer::Serve() {
    const HANDLE waits[] = {stop_.get(), bell_.get()};
    for (;;) {
        // Reset before looking: whatever finishes after the look rings again.
        ::ResetEvent(bell_.get());
        const bool more = Round();
        if (::WaitForSingleObject(stop_.get(), 0) != WAIT_TIMEOUT) break;
        if (more) continue;
        const DWORD woke = ::WaitForMultipleObjects(2, waits, FALSE, kIdleMs);
        if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED) break;
        if (woke == WAIT_TIMEOUT && HandBack()) {
            ui_.Post([self = self_] {
                if (*self) (*self)->Rest();
            });
            return;
        }
    }
    // Stopping: what this thread started ends with it, seen to the end here.
    for (auto& instance : instances_) {
        if (instance->byThread) Finish(*instance);
    }
}

// A few steps for every instance that is ready, not only the first: a
// helper that never stops writing holds up no other. True when an instance
// had more than its share.
bool HelperPipeServer::Round() {
    constexpr int kSteps = 16;
    bool more = false;
    for (auto& instance : instances_) {
        int steps = 0;
        while (steps < kSteps && instance->Done() && Take(*instance)) ++steps;
        if (steps == kSteps && instance->Done()) more = true;
    }
    return more;
}

// Nothing to do for a while: the operations this thread started are called
// off (they would end with it) for the user-interface thread to start again.
// False when something finished meanwhile: the thread stays.
bool HelperPipeServer::HandBack() {
    for (auto& instance : instances_) {
        if (instance->pending && instance->byThread) ::CancelIoEx(instance->pipe.get(), &instance->overlapped);
    }
    bool arrived = false;
    for (auto& instance : instances_) {
        if (!instance->pending || !instance->byThread) continue;
        AwaitEnd(*instance);
        DWORD ignored = 0;
        if (!::GetOverlappedResult(instance->pipe.get(), &instance->overlapped, &ignored, FALSE) &&
            ::GetLastError() == ERROR_OPERATION_ABORTED) {
            instance->pending = false;
            instance->paused = true;
        } else {
            arrived = true;  // finished before it could be called off
        }
    }
    for (auto& instance : instances_) arrived = arrived || instance->Done();
    if (!arrived) return true;
    for (auto& instance : instances_) {
        if (instance->paused) Resume(*instance);
    }
    return false;
}

// Starts the instance's operation again after it was called off.
void HelperPipeServer::Resume(Instance& instance) {
    instance.paused = false;
    if (instance.inbox) {
        Read(instance);
    } else {
        Accept(instance);
    }
}

// Waits until the instance's operation has ended; the bell, shared by every
// instance, may ring for another meanwhile.
void HelperPipeServer::AwaitEnd(Instance& instance) {
    while (!HasOverlappedIoCompleted(&instance.overlapped)) (void)::WaitForSingleObject(instance.overlapped.hEvent, 1);
}

// Calls off the instance's operation, if any, and waits until it has ended.
void HelperPipeServer::Finish(Instance& instance) {
    if (!instance.pending) return;
    ::CancelIoEx(instance.pipe.get(), &instance.overlapped);
    AwaitEnd(instance);
    instance.pending = false;
}

// A new operation on the instance, signalling the bell when it finishes.
void HelperPipeServer::Begin(Instance& instance) {
    instance.overlapped = OVERLAPPED{};
    instance.overlapped.hEvent = bell_.get();
    instance.pending = instance.ready = false;
    instance.byThread = ::GetCurrentThreadId() != uiThread_;
}

// Waits for the next helper on this instance.
void HelperPipeServer::Accept(Instance& instance) {
    for (int tries = 0; tries < 2; ++tries) {
        Begin(instance);
        const bool now = ::ConnectNamedPipe(instance.pipe.get(), &instance.overlapped) != FALSE;
        const DWORD error = now ? ERROR_PIPE_CONNECTED : ::GetLastError();
        if (error == ERROR_IO_PENDING) {
            instance.pending = true;
            return;
        }
        if (error == ERROR_PIPE_CONNECTED) {  // it came before the wait
            instance.ready = true;
            ::SetEvent(bell_.get());
            return;
        }
        // A helper that came and went before the wait: free the instance
        // and wait again.
        ::DisconnectNamedPipe(instance.pipe.get());
    }
    // This instance cannot wait for helpers: it serves none from now on.
}

// What finished on an instance: a helper connected, or a message (or the
// helper's end) arrived.
bool HelperPipeServer::Take(Instance& instance) {
    DWORD got = 0;
    const bool ok = !instance.pending ||
                    ::GetOverlappedResult(instance.pipe.get(), &instance.overlapped, &got, FALSE);
    const DWORD error = ok ? ERROR_SUCCESS : ::GetLastError();
    if (error == ERROR_IO_INCOMPLETE) return false;  // not yet after all
    instance.pending = instance.ready = false;
    if (!instance.inbox) {
        // Connected, unless the wait failed (a helper that came and went at
        // once): then the instance waits for the next.
        if (!ok) {
            Drop(instance);
            return true;
        }
        instance.inbox.emplace(*posted_, rate_);
        instance.buffer.resize(kHelperMessageMax);
        Read(instance);
        return true;
    }
    if (!ok && error == ERROR_MORE_DATA) {
        if (!instance.overlong) ++refused_;
        instance.overlong = true;
    } else if (!ok) {
        Drop(instance);  // the helper went away
        return true;
    } else if (!std::exchange(instance.overlong, false)) {
        const std::uint64_t before = instance.inbox->Refused();
        instance.inbox->Receive(std::string_view(instance.buffer.data(), got), Now());
        refused_ += instance.inbox->Refused() - before;
    }
    Read(instance);
    return true;
}

// Starts reading the next message. What completes at once is taken in the
// next round, as the bell is rung either way.
void HelperPipeServer::Read(Instance& instance) {
    Begin(instance);
    DWORD got = 0;
    if (::ReadFile(instance.pipe.get(), instance.buffer.data(), static_cast<DWORD>(instance.buffer.size()), &got,
                   &instance.overlapped) ||
        ::GetLastError() == ERROR_IO_PENDING || ::GetLastError() == ERROR_MORE_DATA) {
        instance.pending = true;
        return;
    }
    Drop(instance);
}

// The helper is gone, or broke the rules of the pipe: the instance is free
// for the next.
void HelperPipeServer::Drop(Instance& instance) {
    ::DisconnectNamedPipe(instance.pipe.get());
    instance.inbox.reset();
    instance.buffer = {};
    instance.overlong = false;
    Accept(instance);
}

}  // namespace zemla::win
