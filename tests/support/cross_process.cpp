#include "cross_process.h"

#include <vector>

#include "win_test_support.h"

namespace zemla::test {
namespace {

constexpr wchar_t kShellWindowsKey[] =
    L"Software\\Classes\\CLSID\\{9BA05972-F6A8-11CF-A442-00A0C90A8F39}\\InprocServer32";
constexpr wchar_t kStandInKey[] = L"Software\\Classes\\CLSID\\{5A1D3C2E-7F40-4B6A-9E31-2C48906D11A7}";

std::wstring ReadString(const wchar_t* key, const wchar_t* name) {
    wchar_t buffer[1024] = {};
    DWORD size = sizeof buffer;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, key, name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS) {
        return {};
    }
    return buffer;
}

void WriteString(const wchar_t* key, const wchar_t* name, const std::wstring& value) {
    ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, key, name, REG_SZ, value.c_str(),
                      static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

}  // namespace

std::wstring TestFolder() {
    wchar_t path[MAX_PATH * 2];
    const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
    std::wstring folder(path, n);
    return folder.substr(0, folder.find_last_of(L"\\/"));
}

ChildProcess::ChildProcess(const std::wstring& exe, const std::wstring& arguments) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE childInput = nullptr, childOutput = nullptr;
    if (!::CreatePipe(&childInput, &input_, &inherit, 0)) return;
    if (!::CreatePipe(&output_, &childOutput, &inherit, 0)) return;
    ::SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childInput;
    startup.hStdOutput = childOutput;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    std::wstring command = L"\"" + exe + L"\" " + arguments;
    PROCESS_INFORMATION info{};
    if (::CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                         &info)) {
        process_ = info.hProcess;
        ::CloseHandle(info.hThread);
    }
    ::CloseHandle(childInput);
    ::CloseHandle(childOutput);
    reader_ = std::thread([this] {
        std::string pending;
        char buffer[512];
        DWORD got = 0;
        while (::ReadFile(output_, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            pending.append(buffer, got);
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                std::string line = pending.substr(0, end);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                pending.erase(0, end + 1);
                const std::lock_guard lock(mutex_);
                lines_.push_back(std::move(line));
            }
        }
    });
}

ChildProcess::~ChildProcess() {
    if (!Finish(5000)) Kill();
    if (reader_.joinable()) reader_.join();
    if (output_) ::CloseHandle(output_);
    if (process_) ::CloseHandle(process_);
}

void ChildProcess::Send(const std::string& line) {
    if (!input_) return;
    const std::string text = line + "\n";
    DWORD written = 0;
    ::WriteFile(input_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::optional<std::string> ChildProcess::Line(int timeoutMs) {
    std::optional<std::string> line;
    PumpUntil(
        [&] {
            const std::lock_guard lock(mutex_);
            if (lines_.empty()) return false;
            line = std::move(lines_.front());
            lines_.pop_front();
            return true;
        },
        timeoutMs);
    return line;
}

std::string ChildProcess::Ask(const std::string& line, int timeoutMs) {
    Send(line);
    return Line(timeoutMs).value_or("<no answer>");
}

void ChildProcess::Kill() {
    if (input_) {
        ::CloseHandle(input_);
        input_ = nullptr;
    }
    if (process_) {
        ::TerminateProcess(process_, 9);
        ::WaitForSingleObject(process_, 5000);
    }
}

std::optional<DWORD> ChildProcess::Finish(int timeoutMs) {
    if (input_) {
        ::CloseHandle(input_);
        input_ = nullptr;
    }
    if (!process_) return std::nullopt;
    if (!PumpUntil([&] { return ::WaitForSingleObject(process_, 0) == WAIT_OBJECT_0; }, timeoutMs)) {
        return std::nullopt;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process_, &code);
    return code;
}

ShellHarness::ShellHarness(std::wstring folder) : folder_(std::move(folder)) {
    savedServer_ = ReadString(kShellWindowsKey, nullptr);
    savedModel_ = ReadString(kShellWindowsKey, L"ThreadingModel");
    if (savedServer_.find(L"shell_windows_stub") != std::wstring::npos) {
        // Left by a run that ended without putting it back: Wine's own.
        savedServer_ = L"C:\\windows\\system32\\ieframe.dll";
        savedModel_ = L"Apartment";
    }
    WriteString(kShellWindowsKey, nullptr, folder_ + L"\\shell_windows_stub.dll");
    WriteString(kShellWindowsKey, L"ThreadingModel", L"Both");
    const std::wstring server = folder_ + L"\\stand_in_shell.exe";
    WriteString((std::wstring(kStandInKey) + L"\\LocalServer32").c_str(), nullptr, server);
    list_ = std::make_unique<ChildProcess>(server);
    ready_ = list_->Started() && list_->Line() == std::optional<std::string>("ready");
}

ShellHarness::~ShellHarness() {
    list_.reset();
    if (savedServer_.empty()) {
        ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kShellWindowsKey, nullptr);
    } else {
        WriteString(kShellWindowsKey, nullptr, savedServer_);
    }
    if (!savedModel_.empty()) WriteString(kShellWindowsKey, L"ThreadingModel", savedModel_);
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kStandInKey);
}

std::unique_ptr<ChildProcess> ShellHarness::Browser(const std::string& url, bool registered,
                                                   const std::wstring& program) {
    auto browser = std::make_unique<ChildProcess>(folder_ + L"\\" + program);
    browser->Ask("url " + url);
    if (registered) browser->Ask("register");
    return browser;
}

}  // namespace zemla::test
