/*
 * Builds the Win32 window for the blocked pop-ups record and connects it to BlockedListPresenter.
 * Create lays out a virtual list view and the command buttons, lets the list read its cells from
 * the presenter's rows on demand, and passes selection changes back to the presenter. kCommands
 * maps each BlockedCommand to its control ID both ways: EnableCommand finds the control to enable,
 * and DialogMessage turns a button click into the command. Each problem line lays the window out
 * again when SetText returns true for it.
 */
#include "lists/win32/blocked_dialog.h"

#include <commctrl.h>

#include "platform/win32/wide.h"

namespace zemla::win {
namespace {

// The client area in TwipsRect units; the control rectangles in Create use the same units.
constexpr TwipsRect kClient{0, 0, 9240, 4770};
// Vertical positions of the two button rows and of the two problem lines under them.
constexpr int kButtonRow1 = 3240, kButtonRow2 = 3690, kProblemRow = 4140, kRuleProblemRow = 4410;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP;
// The program column of a block in Internet Explorer's own window.
constexpr wchar_t kExplorer[] = L"Internet Explorer";

struct CommandId {
    BlockedCommand command;
    int id;
};
// One entry for each BlockedCommand, looked up both by command and by control ID.
constexpr CommandId kCommands[] = {
    {BlockedCommand::OpenOnce, BlockedId::OpenOnce},   {BlockedCommand::AllowPage, BlockedId::AllowPage},
    {BlockedCommand::BlockPage, BlockedId::BlockPage}, {BlockedCommand::AllowSite, BlockedId::AllowSite},
    {BlockedCommand::Copy, BlockedId::Copy},           {BlockedCommand::Clear, BlockedId::Clear},
    {BlockedCommand::AllowProgram, BlockedId::AllowProgram},
};

}  // namespace

std::wstring LocalTimeText(std::int64_t unixSeconds) {
    // Seconds since 1970 to the FILETIME count of 100 ns since 1601.
    const ULONGLONG ticks = (static_cast<ULONGLONG>(unixSeconds) + 11644473600ULL) * 10000000ULL;
    // The 64-bit tick count is split into the FILETIME's low and high halves.
    const FILETIME utc{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME utcTime, local;
    if (!::FileTimeToSystemTime(&utc, &utcTime) || !::SystemTimeToTzSpecificLocalTime(nullptr, &utcTime, &local)) {
        // An empty cell when either conversion fails.
        return L"";
    }
    // The buffers start zeroed, so a failed format leaves its part empty.
    wchar_t date[64] = {}, time[64] = {};
    ::GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &local, nullptr, date, 64, nullptr);
    ::GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, TIME_NOSECONDS, &local, nullptr, time, 64);
    return std::wstring(date) + L" " + time;
}

bool BlockedDialog::Create(HWND owner) {
    enum Font { Text };
    if (!CreateTool(owner, L"ZemlaBlocked", L"Blocked Pop-Ups", kClient,
                    {
                        {BlockedId::List, WC_LISTVIEWW, L"Blocked pop-ups, newest first",
                         VirtualListView::kStyle | LVS_SINGLESEL, {120, 120, 9000, 2940}, Text, Fit::None},
                        {BlockedId::OpenOnce, L"BUTTON", L"&Open once", kButton | WS_GROUP,
                         {120, kButtonRow1, 1800, 345}, Text},
                        {BlockedId::Copy, L"BUTTON", L"&Copy address", kButton, {2040, kButtonRow1, 1800, 345}, Text},
                        {BlockedId::AllowProgram, L"BUTTON", L"Always allow this p&rogram", kButton,
                         {3960, kButtonRow1, 3000, 345}, Text},
                        {BlockedId::Clear, L"BUTTON", L"C&lear", kButton, {7320, kButtonRow1, 1800, 345}, Text},
                        {BlockedId::AllowPage, L"BUTTON", L"Always &allow this page", kButton,
                         {120, kButtonRow2, 2880, 345}, Text},
                        {BlockedId::BlockPage, L"BUTTON", L"Always &block this page", kButton,
                         {3120, kButtonRow2, 2880, 345}, Text},
                        {BlockedId::AllowSite, L"BUTTON", L"Always allow this &site", kButton,
                         {6120, kButtonRow2, 3000, 345}, Text},
                        {BlockedId::OpenProblem, L"STATIC", L"", SS_LEFT | SS_NOPREFIX,
                         {120, kProblemRow, 9000, 240}, Text, Fit::Caption | Fit::StretchRight,
                         {L"Open once: The address holds a quote, a space or a control character."}},
                        {BlockedId::RuleProblem, L"STATIC", L"", SS_LEFT | SS_NOPREFIX,
                         {120, kRuleProblemRow, 9000, 240}, Text, Fit::Caption | Fit::StretchRight,
                         {Widen(kNoExplorerRuleText), Widen(kRulesLockedText)}},
                    },
                    {{L"Arial", 8.25}})) {
        return false;
    }
    // Column widths are in the same units as the layout.
    list_.Attach(form_.Control(BlockedId::List),
                 {{L"Time", 1680}, {L"Page", 2160}, {L"Would have opened", 2160}, {L"Program", 1680},
                  {L"Reason", 1200}});
    list_.text = [this](std::size_t row, int column) {
        const auto& rows = presenter_.Rows();
        // A row that the view asks for past the presenter's rows gets an empty cell.
        if (row >= rows.size()) return std::wstring();
        const BlockedEntry& entry = rows[row];
        switch (column) {
            case 0: return LocalTimeText(entry.time);
            case 1: return Widen(entry.page);
            case 2: return entry.destination.empty() ? std::wstring(L"(not known)") : Widen(entry.destination);
            case 3:
                // An empty program marks a block in Internet Explorer's own window, the same case
                // the presenter handles with kNoExplorerRuleText.
                if (entry.program.empty()) return std::wstring(kExplorer);
                return Widen(entry.programName.empty() ? entry.program : entry.programName);
            // Column 4, and any other column, shows the reason.
            default: return Widen(entry.reason);
        }
    };
    // Every selection change sends the presenter back through EnableCommand and the two problem
    // lines.
    list_.onSelectionChanged = [this] { presenter_.OnSelectionChanged(); };
    AfterLayOut();
    // Load comes last, after the callbacks and the layout, so the presenter's first ShowRows and
    // EnableCommand calls reach a finished window.
    presenter_.Load();
    return true;
}

void BlockedDialog::EnableCommand(BlockedCommand command, bool enabled) {
    for (const auto& c : kCommands) {
        // The loop checks every entry, and each command has exactly one ID in the table.
        if (c.command == command) ::EnableWindow(form_.Control(c.id), enabled);
    }
}

void BlockedDialog::ShowOpenProblem(const std::string& text) {
    if (form_.SetText(BlockedId::OpenProblem, Widen(text))) LayOut();
}

void BlockedDialog::ShowRuleProblem(const std::string& text) {
    if (form_.SetText(BlockedId::RuleProblem, Widen(text))) LayOut();
}

LRESULT BlockedDialog::DialogMessage(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NOTIFY) {
        LRESULT result = 0;
        // Notifications that the list does not handle fall through to Default.
        if (list_.OnNotify(*reinterpret_cast<const NMHDR*>(lp), result)) return result;
    }
    // Any button click returns 0, even from an ID that is not in the table.
    if (msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED) {
        for (const auto& c : kCommands) {
            if (c.id == LOWORD(wp)) presenter_.OnCommand(c.command);
        }
        return 0;
    }
    if (msg == WM_CLOSE) {
        ::DestroyWindow(hwnd());
        return 0;
    }
    return Default(msg, wp, lp);
}

}  // namespace zemla::win
