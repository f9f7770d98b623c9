#include "lists/win32/site_list_dialogs.h"

#include "platform/win32/wide.h"
#include "ui/win32/common_controls.h"
#include "ui/win32/controls.h"

namespace zemla::win {
namespace {

constexpr TwipsRect kClient{0, 0, 5205, 3060};
// Alert Preferences: room below the options for the line that says why a
// rule cannot be changed.
constexpr TwipsRect kAlertsClient{0, 0, 5205, 3450};

// The coloured push buttons and notifications both dialogs share.
bool CommonMessage(UINT msg, WPARAM, LPARAM lp, VirtualListView& list, HFONT buttonFont, LRESULT& result) {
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
    enum Font { Arial9, Arial825 };
    if (!CreateTool(owner, L"ZemlaAlerts", L"Alert Preferences", kAlertsClient,
                    {
                        {ListId::List, WC_LISTVIEWW, L"Rules", VirtualListView::kStyle | LVS_SINGLESEL,
                         {240, 240, 4695, 1695}, Arial825, Fit::StretchRight},
                        {ListId::Allow, L"BUTTON", L"Always Allow", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP,
                         {360, 2160, 1455, 195}, Arial9},
                        {ListId::Block, L"BUTTON", L"Always Block", BS_AUTORADIOBUTTON, {360, 2520, 1455, 195},
                         Arial9},
                        {ListId::Export, L"BUTTON", L"Export...", BS_OWNERDRAW | WS_TABSTOP | WS_GROUP,
                         {1980, 2280, 855, 375}, Arial825},
                        {ListId::Import, L"BUTTON", L"Import...", BS_OWNERDRAW | WS_TABSTOP,
                         {2910, 2280, 855, 375}, Arial825},
                        {ListId::Remove, L"BUTTON", L"Remove", BS_OWNERDRAW | WS_TABSTOP,
                         {3840, 2280, 1095, 375}, Arial825},
                        // Two lines: the longest reason wraps at the list's width.
                        {ListId::Note, L"STATIC", L"", SS_LEFT | SS_NOPREFIX, {240, 2895, 4695, 420}, Arial825,
                         Fit::None},
                    },
                    {{L"Arial", 9}, {L"Arial", 8.25}})) {
        return false;
    }
    // Whose rule each row is, in a column of its own: the organisation's, or
    // the user's for a page, a site or a program.
    list_.Attach(form_.Control(ListId::List), {{L"Applies to", 3500}, {L"Scope", 900}});
    // Rows not read yet show empty.
    list_.text = [this](std::size_t row, int column) {
        const auto& rows = presenter_.Rows();
        if (row >= rows.size()) return std::wstring();
        if (column == 1) return Widen(ScopeName(rows[row].scope));
        return Widen(rows[row].url);
    };
    list_.colour = [this](std::size_t row) {
        const auto& rows = presenter_.Rows();
        return static_cast<COLORREF>(row < rows.size() ? rows[row].colour : kRowRed);
    };
    list_.onSelectionChanged = [this] { presenter_.OnListClick(); };
    AfterLayOut();
    EnableOptions(false);
    presenter_.Load();
    return true;
}

void AlertsDialog::AfterLayOut() {
    list_.ApplyDpi(dpi_);
    // The first column takes what the scope's leaves, room for the scroll bar
    // kept, so that the scope never hides behind a horizontal scroll.
    const HWND list = form_.Control(ListId::List);
    RECT inside{};
    ::GetClientRect(list, &inside);
    if (!(::GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL)) inside.right -= ::GetSystemMetrics(SM_CXVSCROLL);
    const int rest = inside.right - ListView_GetColumnWidth(list, 1);
    if (rest > ListView_GetColumnWidth(list, 0)) ListView_SetColumnWidth(list, 0, rest);
}

void AlertsDialog::EnableOptions(bool enabled) {
    ::EnableWindow(form_.Control(ListId::Allow), enabled);
    ::EnableWindow(form_.Control(ListId::Block), enabled);
}

void AlertsDialog::MarkOption(bool allow) {
    ::CheckRadioButton(hwnd(), ListId::Allow, ListId::Block, allow ? ListId::Allow : ListId::Block);
}

void AlertsDialog::EnableRemove(bool enabled) {
    const HWND remove = form_.Control(ListId::Remove);
    // Keyboard focus leaves a button as it greys.
    if (!enabled && ::GetFocus() == remove) ::SetFocus(form_.Control(ListId::List));
    ::EnableWindow(remove, enabled);
}

void AlertsDialog::SetNote(const std::string& text) { form_.SetText(ListId::Note, Widen(text)); }

void AlertsDialog::ShowImportProgress(const std::string& file) {
    auto window = std::make_unique<ImportProgressWindow>(Widen(file));
    if (!window->Create(hwnd())) return;
    progress_ = std::move(window);
    // The list waits, as under a modal dialog; messages go on.
    ::EnableWindow(hwnd(), FALSE);
    ::ShowWindow(progress_->hwnd(), SW_SHOW);
}

void AlertsDialog::SetImportProgress(unsigned percent) {
    if (progress_) progress_->SetPercent(percent);
}

void AlertsDialog::EndImportProgress() {
    if (!progress_) return;
    // Enabled before the owned window goes, so that the activation comes back here.
    ::EnableWindow(hwnd(), TRUE);
    progress_.reset();
}

LRESULT AlertsDialog::DialogMessage(UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result = 0;
    if (CommonMessage(msg, wp, lp, list_, form_.Font(1), result)) return result;
    if (msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED) {
        switch (LOWORD(wp)) {
            case ListId::Allow: presenter_.OnAllow(); break;
            case ListId::Block: presenter_.OnBlock(); break;
            case ListId::Remove: presenter_.OnRemove(); break;
            case ListId::Export: presenter_.OnExport(); break;
            case ListId::Import: presenter_.OnImport(); break;
            case ListId::CancelImport: presenter_.OnCancelImport(); break;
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

// --- Import Rules ----------------------------------------------------------

bool ImportProgressWindow::Create(HWND owner) {
    NeedCommonControls();
    owner_ = owner;
    enum Font { Arial825 };
    if (!CreateTool(owner, L"ZemlaImportProgress", L"Import Rules", {0, 0, 4800, 1455},
                    {
                        {ListId::ImportFile, L"STATIC", L"Reading and checking " + file_,
                         SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, {240, 240, 4320, 255}, Arial825, Fit::None},
                        {ListId::ImportBar, PROGRESS_CLASSW, L"", PBS_SMOOTH, {240, 570, 4320, 255}, Arial825,
                         Fit::None},
                        {IDCANCEL, L"BUTTON", L"Cancel", BS_DEFPUSHBUTTON | WS_TABSTOP, {3465, 960, 1095, 375},
                         Arial825},
                    },
                    {{L"Arial", 8.25}})) {
        return false;
    }
    defaultButton_ = IDCANCEL;
    ::SendMessageW(form_.Control(ListId::ImportBar), PBM_SETRANGE32, 0, 100);
    return true;
}

void ImportProgressWindow::SetPercent(unsigned percent) {
    ::SendMessageW(form_.Control(ListId::ImportBar), PBM_SETPOS, percent, 0);
}

LRESULT ImportProgressWindow::DialogMessage(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CLOSE) {
        // The owner ends this window, outside this window's own message.
        ::PostMessageW(owner_, WM_COMMAND, MAKEWPARAM(ListId::CancelImport, BN_CLICKED), 0);
        return 0;
    }
    return Default(msg, wp, lp);
}

// --- Popup Logging List --------------------------------------------------

bool LogListDialog::Create(HWND owner) {
    enum Font { Arial9, Arial825, ArialBold };
    if (!CreateTool(owner, L"ZemlaLogList", L"Popup Logging List", kClient,
                    {
                        {ListId::List, WC_LISTVIEWW, L"Blocked pop-ups per page",
                         VirtualListView::kStyle | LVS_SINGLESEL, {210, 240, 4815, 2175}, Arial825, Fit::None},
                        {ListId::DateLabel, L"STATIC", L"", SS_CENTER | SS_NOPREFIX, {240, 2460, 3375, 255},
                         ArialBold},
                        {ListId::TotalLabel, L"STATIC", L"", SS_CENTER | SS_NOPREFIX, {240, 2640, 3375, 255},
                         ArialBold},
                        {ListId::Wipe, L"BUTTON", L"Wipe the list", BS_OWNERDRAW | WS_TABSTOP,
                         {3720, 2520, 1335, 375}, Arial9},
                    },
                    {{L"Arial", 9}, {L"Arial", 8.25}, {L"Arial", 8.25, FW_BOLD}})) {
        return false;
    }
    list_.Attach(form_.Control(ListId::List), {{L"URL", 4000}, {L"Times", 700}});
    list_.text = [this](std::size_t row, int column) {
        const auto& rows = presenter_.Rows();
        if (row >= rows.size()) return std::wstring();
        return Widen(column == 0 ? rows[row].url : rows[row].count);
    };
    AfterLayOut();
    presenter_.Load();
    return true;
}

void LogListDialog::AfterLayOut() { list_.ApplyDpi(dpi_); }

void LogListDialog::SetLabel(int id, const std::string& text) {
    if (form_.SetText(id, Widen(text))) LayOut();
}

void LogListDialog::SetDateLabel(const std::string& text) { SetLabel(ListId::DateLabel, text); }

void LogListDialog::SetTotalLabel(const std::string& text) { SetLabel(ListId::TotalLabel, text); }

LRESULT LogListDialog::DialogMessage(UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result = 0;
    if (CommonMessage(msg, wp, lp, list_, form_.Font(0), result)) return result;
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
