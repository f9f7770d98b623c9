#pragma once
// "zemla.exe /export FILE" and "zemla.exe /import FILE", for scripts: the
// user's rules written to or read from a file with no window, the outcome in
// the exit code (0 when done) and the reason on the error stream. Neither
// needs nor disturbs a running copy, which reads the rules afresh whenever
// it opens a list.
#include <optional>
#include <string>
#include <vector>

namespace zemla::win {

struct RulesCommand {
    enum class Kind { Export, Import } kind = Kind::Export;
    std::wstring file;  // empty when the command line names none
};

inline constexpr int kCommandDone = 0;
inline constexpr int kCommandFailed = 1;
inline constexpr int kCommandMisused = 2;

// Nothing when the arguments (after the program's own name) ask for neither.
std::optional<RulesCommand> ParseRulesCommand(const std::vector<std::wstring>& arguments);
// The process's arguments after its own name.
std::vector<std::wstring> CommandArguments();

// Runs the command; the process's exit code.
int RunRulesCommand(const RulesCommand& command);

}  // namespace zemla::win
