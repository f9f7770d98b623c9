#pragma once
// The rules' file chosen in the common dialogs and read or written whole.
#include <windows.h>

#include <functional>

#include "lists/site_lists.h"

namespace zemla::win {

class WinRulesFiles : public IRulesFiles {
public:
    // The dialogs belong to the window `owner` answers when they open.
    explicit WinRulesFiles(std::function<HWND()> owner) : owner_(std::move(owner)) {}
    std::optional<std::string> ChooseExportFile() override;
    std::optional<std::string> ChooseImportFile() override;
    std::string Write(const std::string& path, std::string_view text) override;
    std::string Read(const std::string& path, std::string& text) override;

private:
    std::optional<std::string> Choose(bool save);
    std::function<HWND()> owner_;
};

}  // namespace zemla::win
