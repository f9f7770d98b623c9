#include "lists/win32/site_list_dialogs.h"

#include "platform/win32/wide.h"
#include "ui/win32/controls.h"

namespace zemla::win {
namespace {

constexpr TwipsRect kClient{0, 0, 5205, 3060};

// The coloured push buttons and notifications both dialogs share.
bool CommonMessage(UINT msg, WPARAM, LPARAM lp, VirtualListView& list, HFONT buttonFont,
                   LRESULT& result) {
    if (msg == WM_NOTIFY) return list.OnNotify(*reinterpret_cast<const NMHDR*>(lp), result);
    if (msg == WM_DRAWITEM) {
        DrawColouredButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lp), kDialogButtonColour, buttonFont);
        result = TRUE;
        return true;
    }
    return false;
}

}  // namespace

// --- Alert Preferences ---------------------------------------------------

bool AlertsDialog::Create(HWND owner) {
    if (!CreateTool(owner, L"ZemlaAlerts", L"Alert Preferences", kClient)) return false;
    arial9_ = MakeFont({L"Arial", 9}, dpi_);
    arial825_ = MakeFont({L"Arial", 8.25}, dpi_);
    list_.Create(hwnd(), {240, 240, 4695, 1695}, dpi_, ListId::List, arial825_.get(),
                 {{L"URL", 4625}}, LVS_SINGLESEL);
    list_.text = [this](std::size_t row, int) { return Widen(rows_.at(row).url); };
    list_.colour = [this](std::size_t row) { return static_cast<COLORREF>(rows_.at(row).colour); };
    list_.onSelectionChanged = [this] { presenter_.OnListClick(); };
    CreateChild(hwnd(), L"BUTTON", L"Always Allow", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP,
                {360, 2160, 1455, 195}, dpi_, ListId::Allow, arial9_.get());
    CreateChild(hwnd(), L"BUTTON", L"Always Block", BS_AUTORADIOBUTTON, {360, 2520, 1455, 195}, dpi_,
                ListId::Block, arial9_.get());
    CreateChild(hwnd(), L"BUTTON", L"Remove", BS_OWNERDRAW | WS_TABSTOP | WS_GROUP,
                {3840, 2280, 1095, 375}, dpi_, ListId::Remove, arial825_.get());
    EnableOptions(false);
    presenter_.Load();
    return true;
}

void AlertsDialog::SetRows(const std::vector<AlertRow>& rows) {
    rows_ = rows;
    list_.SetCount(rows_.size());
}

void AlertsDialog::SetRowColour(std::size_t row, unsigned colour) {
    rows_.at(row).colour = colour;
    list_.RedrawRow(row);
}

void AlertsDialog::EnableOptions(bool enabled) {
    ::EnableWindow(::GetDlgItem(hwnd(), ListId::Allow), enabled);
    ::EnableWindow(::GetDlgItem(hwnd(), ListId::Block), enabled);
}

void AlertsDialog::MarkOption(bool allow) {
    ::CheckRadioButton(hwnd(), ListId::Allow, ListId::Block, allow ? ListId::Allow : ListId::Block);
}

LRESULT AlertsDialog::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result = 0;
    if (CommonMessage(msg, wp, lp, list_, arial825_.get(), result)) return result;
    if (msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED) {
        switch (LOWORD(wp)) {
            case ListId::Allow: presenter_.OnAllow(); break;
            case ListId::Block: presenter_.OnBlock(); break;
            case ListId::Remove: presenter_.OnRemove(); break;
            case IDCANCEL: ::DestroyWindow(hwnd()); break;
            default: break;
        }
        return 0;
    }
    if (msg == WM_CLOSE) {
        ::DestroyWindow(hwnd());
        return 0;
    }
    return Default(msg, wp, lp);
}

// --- Popup Logging List --------------------------------------------------

bool LogListDialog::Create(HWND owner) {
    if (!CreateTool(owner, L"ZemlaLogList", L"Popup Logging List", kClient)) return false;
    arial9_ = MakeFont({L"Arial", 9}, dpi_);
    arial825_ = MakeFont({L"Arial", 8.25}, dpi_);
    arialBold_ = MakeFont({L"Arial", 8.25, FW_BOLD}, dpi_);
    list_.Create(hwnd(), {210, 240, 4815, 2175}, dpi_, ListId::List, arial825_.get(),
                 {{L"URL", 4000}, {L"Times", 700}}, LVS_SINGLESEL);
    list_.text = [this](std::size_t row, int column) {
        return column == 0 ? urls_.at(row) : counts_.at(row);
    };
    CreateChild(hwnd(), L"STATIC", L"", SS_CENTER, {240, 2460, 3375, 255}, dpi_, ListId::DateLabel,
                arialBold_.get());
    CreateChild(hwnd(), L"STATIC", L"", SS_CENTER, {240, 2640, 3375, 255}, dpi_, ListId::TotalLabel,
                arialBold_.get());
    CreateChild(hwnd(), L"BUTTON", L"Wipe the list", BS_OWNERDRAW | WS_TABSTOP,
                {3720, 2520, 1335, 375}, dpi_, ListId::Wipe, arial9_.get());
    presenter_.Load();
    return true;
}

void LogListDialog::SetRows(const std::vector<LoggedPage>& rows) {
    urls_.clear();
    counts_.clear();
    urls_.reserve(rows.size());
    counts_.reserve(rows.size());
    for (const auto& row : rows) {
        urls_.push_back(Widen(row.url));
        counts_.push_back(Widen(row.count));
    }
    list_.SetCount(rows.size());
}

void LogListDialog::SetDateLabel(const std::string& text) {
    ::SetDlgItemTextW(hwnd(), ListId::DateLabel, Widen(text).c_str());
}

void LogListDialog::SetTotalLabel(const std::string& text) {
    ::SetDlgItemTextW(hwnd(), ListId::TotalLabel, Widen(text).c_str());
}

LRESULT LogListDialog::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result = 0;
    if (CommonMessage(msg, wp, lp, list_, arial9_.get(), result)) return result;
    if (msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED && LOWORD(wp) == ListId::Wipe) {
        presenter_.OnWipe();
        return 0;
    }
    if (msg == WM_CLOSE) {
        ::DestroyWindow(hwnd());
        return 0;
    }
    return Default(msg, wp, lp);
}

}  // namespace zemla::win
