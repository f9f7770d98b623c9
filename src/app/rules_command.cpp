#include "app/rules_command.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cwctype>

#include "platform/win32/unique_handle.h"
#include "platform/win32/whole_file.h"
#include "platform/win32/wide.h"
#include "platform/win32/win_clock.h"
#include "store/policies.h"
#include "store/rules_file.h"
#include "store/site_store.h"
#include "store/win32/win_registry.h"

namespace zemla::win {
namespace {

bool SameSwitch(const std::wstring& argument, std::wstring_view name) {
    if (argument.size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (std::towlower(argument[i]) != name[i]) return false;
    }
    return true;
}

// Where the command's words go. A program of the windows subsystem has the
// handles its starter gave it (a script's "2>file", a pipe); started from a
// console window it has none, and the console it was started from takes
// the text.
class Output {
public:
    Output() {
        out_ = Usable(::GetStdHandle(STD_OUTPUT_HANDLE));
        error_ = Usable(::GetStdHandle(STD_ERROR_HANDLE));
        if ((!out_ || !error_) && ::AttachConsole(ATTACH_PARENT_PROCESS)) {
            console_ = OwnFileHandle(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE,
                                                   nullptr, OPEN_EXISTING, 0, nullptr));
            if (!out_) out_ = console_.get();
            if (!error_) error_ = console_.get();
        }
    }
    void Say(const std::string& line) const { Write(out_, line); }
    void Complain(const std::string& line) const { Write(error_, "zemla: " + line); }

private:
    static HANDLE Usable(HANDLE handle) {
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
        return ::GetFileType(handle) == FILE_TYPE_UNKNOWN ? nullptr : handle;
    }
    static void Write(HANDLE handle, const std::string& line) {
        if (!handle) return;
        DWORD mode = 0;
        if (::GetConsoleMode(handle, &mode)) {
            // A console shows UTF-16 as it is, whatever its code page.
            const std::wstring wide = Widen(line) + L"\r\n";
            DWORD wrote = 0;
            ::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &wrote, nullptr);
            return;
        }
        const std::string text = line + "\r\n";
        DWORD wrote = 0;
        ::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr);
    }
    HANDLE out_ = nullptr;
    HANDLE error_ = nullptr;
    UniqueKernelHandle console_;
};

std::string Rules(std::size_t n) { return std::to_string(n) + (n == 1 ? " rule" : " rules"); }

}  // namespace

std::vector<std::wstring> CommandArguments() {
    int count = 0;
    wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!words) return {};
    const UniqueHandle<HLOCAL, &::LocalFree> owned(reinterpret_cast<HLOCAL>(words));
    std::vector<std::wstring> arguments;
    for (int i = 1; i < count; ++i) arguments.emplace_back(words[i]);
    return arguments;
}

std::optional<RulesCommand> ParseRulesCommand(const std::vector<std::wstring>& arguments) {
    if (arguments.empty()) return std::nullopt;
    RulesCommand command;
    if (SameSwitch(arguments[0], L"/export")) {
        command.kind = RulesCommand::Kind::Export;
    } else if (SameSwitch(arguments[0], L"/import")) {
        command.kind = RulesCommand::Kind::Import;
    } else {
        return std::nullopt;
    }
    // One file and nothing else; anything more is a mistake, reported.
    if (arguments.size() == 2) command.file = arguments[1];
    return command;
}

int RunRulesCommand(const RulesCommand& command) {
    const Output output;
    const bool exporting = command.kind == RulesCommand::Kind::Export;
    if (command.file.empty()) {
        output.Complain(std::string("usage: zemla.exe ") + (exporting ? "/export" : "/import") + " FILE");
        return kCommandMisused;
    }
    const std::string file = Narrow(command.file);
    WinRegistry registry;
    WinClock clock;
    const RegistryAccess access{registry, clock};
    // As at a start: an earlier version's data moves into the user's key
    // before anything is read or written there.
    (void)CopyMachineDataOnce(registry);
    const SiteStore store{access};

    if (exporting) {
        const std::vector<PortableRule> rules = UserRules(store);
        if (const std::string problem = WriteWholeFile(command.file, FormatRulesFile(rules)); !problem.empty()) {
            output.Complain("the rules could not be exported to " + file + ": " + problem);
            return kCommandFailed;
        }
        output.Say(Rules(rules.size()) + " exported to " + file);
        return kCommandDone;
    }

    if (!Policies::Read(registry).Allows(Policy::AllowUserRules)) {
        output.Complain("your organisation has turned rules of your own off: none can be imported");
        return kCommandFailed;
    }
    std::string text;
    if (const std::string problem = ReadWholeFile(command.file, text); !problem.empty()) {
        output.Complain(file + " could not be read: " + problem);
        return kCommandFailed;
    }
    const ParsedRulesFile parsed = ParseRulesFile(text);
    if (parsed.error) {
        output.Complain("nothing was imported: " + file + " is " + *parsed.error);
        return kCommandFailed;
    }
    const ImportPlan plan = PlanImport(parsed, store);
    const ImportOutcome outcome = ApplyImport(store, plan);
    if (!outcome.Done()) {
        output.Complain("nothing was imported: " + outcome.Why());
        return kCommandFailed;
    }
    output.Say(plan.Summary());
    // What it let through or turned round, by name.
    const std::string details = plan.Details();
    for (std::size_t from = 0; from < details.size();) {
        const std::size_t end = std::min(details.find('\n', from), details.size());
        output.Say(details.substr(from, end - from));
        from = end + 1;
    }
    return kCommandDone;
}

}  // namespace zemla::win
