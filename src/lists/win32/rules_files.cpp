#include "lists/win32/rules_files.h"

#include <commdlg.h>

#include <vector>

#include "platform/win32/system_library.h"
#include "platform/win32/whole_file.h"
#include "platform/win32/wide.h"

namespace zemla::win {

std::optional<std::string> WinRulesFiles::ChooseExportFile() { return Choose(true); }

std::optional<std::string> WinRulesFiles::ChooseImportFile() { return Choose(false); }

std::optional<std::string> WinRulesFiles::Choose(bool save) {
    // Room for the longest path the system takes.
    std::vector<wchar_t> path(32768, L'\0');
    if (save) {
        constexpr std::wstring_view kSuggested = L"Zemla Pop-Ups rules.txt";
        std::copy(kSuggested.begin(), kSuggested.end(), path.begin());
    }
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner_ ? owner_() : nullptr;
    ofn.lpstrFilter = L"Rules files (*.txt)\0*.txt\0All files (*.*)\0*.*\0";
    ofn.lpstrFile = path.data();
    ofn.nMaxFile = static_cast<DWORD>(path.size());
    ofn.lpstrDefExt = L"txt";
    // The program's own folder stays its working folder, whatever the user browses.
    ofn.Flags = OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY |
                (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    ofn.lpstrTitle = save ? L"Export Rules" : L"Import Rules";
    static const auto saveName = SystemFunction<decltype(::GetSaveFileNameW)>(L"comdlg32.dll", "GetSaveFileNameW");
    static const auto openName = SystemFunction<decltype(::GetOpenFileNameW)>(L"comdlg32.dll", "GetOpenFileNameW");
    const auto ask = save ? saveName : openName;
    const BOOL chosen = ask ? ask(&ofn) : FALSE;
    if (!chosen) return std::nullopt;
    return Narrow(path.data());
}

std::string WinRulesFiles::Write(const std::string& path, std::string_view text) {
    return WriteWholeFile(Widen(path), text);
}

std::string WinRulesFiles::Read(const std::string& path, std::string& text) {
    return ReadWholeFile(Widen(path), text);
}

}  // namespace zemla::win
