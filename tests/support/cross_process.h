#pragma once
// The cross-process harness: the stand-in shell window list as a local
// server behind the test prefix's ShellWindows, and scripted browsers in
// processes of their own, driven line by line. While the test waits for a
// process to answer, this thread keeps handling messages: the program runs
// on it and the browsers' calls reach it here.
#include <windows.h>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace zemla::test {

// A process with its standard input and output piped to the test.
class ChildProcess {
public:
    ChildProcess(const std::wstring& exe, const std::wstring& arguments = L"");
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return process_ != nullptr; }
    void Send(const std::string& line);
    // Its next line, handling this thread's messages meanwhile.
    std::optional<std::string> Line(int timeoutMs = 15000);
    std::string Ask(const std::string& line, int timeoutMs = 15000);
    // Ends it at once, as a crash would: no goodbye to anyone.
    void Kill();
    // Closes its input and waits for its end; its exit code.
    std::optional<DWORD> Finish(int timeoutMs = 10000);
    HANDLE Process() const { return process_; }

private:
    HANDLE process_ = nullptr;
    HANDLE input_ = nullptr;
    HANDLE output_ = nullptr;
    std::thread reader_;
    std::mutex mutex_;
    std::deque<std::string> lines_;
};

// The folder of the test executables, where the harness's parts are built.
std::wstring TestFolder();

// Points ShellWindows at the stand-in list for its life, starts the list,
// and puts the prefix's registration back at its end.
class ShellHarness {
public:
    // The harness's parts are in `folder`: by default the test executables'.
    explicit ShellHarness(std::wstring folder = TestFolder());
    ~ShellHarness();
    bool Ready() const { return ready_; }
    // A scripted browser showing `url`, registered in the list; `program`
    // names the harness's program it runs in.
    std::unique_ptr<ChildProcess> Browser(const std::string& url, bool registered = true,
                                          const std::wstring& program = L"scripted_browser.exe");

private:
    std::wstring folder_;
    std::wstring savedServer_, savedModel_;
    std::unique_ptr<ChildProcess> list_;
    bool ready_ = false;
};

}  // namespace zemla::test
