#include "privacy/win32/cleaner_dialogs.h"

#include "platform/win32/wide.h"
#include "privacy/win32/url_history.h"
#include "ui/win32/controls.h"
#include "ui/win32/palette.h"

namespace zemla::win {
namespace {
constexpr COLORREF kFolderBack = Bgr(0x00808080);
}  // namespace

// --- shared --------------------------------------------------------------

std::vector<ControlSpec> CleanerDialog::CommonControls(const wchar_t* folderLabel,
                                                       const TwipsRect& folderLabelPlace,
                                                       const TwipsRect& folderPlace, const wchar_t* listLabel,
                                                       const TwipsRect& listLabelPlace,
                                                       const TwipsRect& listPlace, DWORD listStyle,
                                                       const TwipsRect& totalPlace) {
    // Each label stands before what it names: screen readers take it as
    // the name of the box or list that follows.
    return {
        {CleanerId::FolderLabel, L"STATIC", folderLabel, SS_LEFT | SS_NOPREFIX, folderLabelPlace, Arial},
        {CleanerId::Folder, L"EDIT", L"", ES_READONLY | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, folderPlace,
         Arial, Fit::None},
        {CleanerId::ListLabel, L"STATIC", listLabel, SS_LEFT | SS_NOPREFIX, listLabelPlace, Arial},
        {CleanerId::List, WC_LISTVIEWW, L"", VirtualListView::kStyle | listStyle, listPlace, Arial, Fit::None},
        {CleanerId::Notice, L"STATIC", L"", SS_CENTER | SS_NOPREFIX | WS_BORDER, listPlace, Arial, Fit::None},
        {CleanerId::Total, L"STATIC", L"", SS_CENTER | SS_NOPREFIX, totalPlace, ArialBold},
    };
}

void CleanerDialog::Start(std::vector<ListColumn> columns) {
    list_.Attach(form_.Control(CleanerId::List), std::move(columns));
    ::ShowWindow(form_.Control(CleanerId::Notice), SW_HIDE);
    AfterLayOut();
    ::SetTimer(hwnd(), kGetNumberTimer, 250, nullptr);
}

void CleanerDialog::ShowNotice(const std::string& text) {
    const HWND notice = form_.Control(CleanerId::Notice);
    ::SetWindowTextW(notice, Widen(text).c_str());
    ::ShowWindow(notice, text.empty() ? SW_HIDE : SW_SHOW);
    ::ShowWindow(list_.hwnd(), text.empty() ? SW_SHOW : SW_HIDE);
}

void CleanerDialog::ShowTotal(const std::string& text) {
    if (form_.SetText(CleanerId::Total, Widen(text))) LayOut();
}

bool CleanerDialog::CommonMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    switch (msg) {
        case WM_NOTIFY: return list_.OnNotify(*reinterpret_cast<const NMHDR*>(lp), result);
        case WM_DRAWITEM:
            DrawColouredButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lp), kDialogButtonColour, form_.Font(Arial),
                               static_cast<int>(reinterpret_cast<const DRAWITEMSTRUCT*>(lp)->CtlID) ==
                                   defaultButton_);
            result = TRUE;
            return true;
        case WM_CTLCOLORSTATIC: {
            const HDC dc = reinterpret_cast<HDC>(wp);
            if (::GetDlgCtrlID(reinterpret_cast<HWND>(lp)) == CleanerId::Folder) {
                // White on grey, or the user's own colours in high contrast.
                const COLORREF back = Shade(kFolderBack, COLOR_WINDOW);
                ::SetTextColor(dc, Shade(RGB(255, 255, 255), COLOR_WINDOWTEXT));
                ::SetBkColor(dc, back);
                grey_.reset(::CreateSolidBrush(back));
                result = reinterpret_cast<LRESULT>(grey_.get());
                return true;
            }
            ::SetBkMode(dc, TRANSPARENT);
            ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
            result = reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
            return true;
        }
        case WM_CLOSE:
            ::DestroyWindow(hwnd());
            result = 0;
            return true;
        case WM_DESTROY:
            ::KillTimer(hwnd(), kGetNumberTimer);
            return false;
        default: return false;
    }
}

// --- Delete Cookies -------------------------------------------------------

bool CookiesDialog::Create(HWND owner) {
    auto controls = CommonControls(L"Cookie Directory:", {0, 0, 2000, 240}, {120, 240, 4995, 315}, L"Cookies:",
                                   {0, 600, 2000, 240}, {180, 840, 4815, 1275}, 0, {240, 2160, 4695, 255});
    for (auto [id, text, place] : {std::tuple{CleanerId::SelectAll, L"Select All", TwipsRect{120, 2400, 1035, 375}},
                                   std::tuple{CleanerId::SelectNone, L"Select None", TwipsRect{1200, 2400, 1095, 375}},
                                   std::tuple{CleanerId::Invert, L"Invert Selection", TwipsRect{2400, 2400, 1335, 375}},
                                   std::tuple{CleanerId::Delete, L"&Delete Cookies", TwipsRect{3840, 2400, 1215, 375}}}) {
        controls.push_back({id, L"BUTTON", text, BS_OWNERDRAW | WS_TABSTOP, place, Arial});
    }
    if (!CreateTool(owner, L"ZemlaCookies", L"Delete Cookies", {0, 0, 5205, 2820}, std::move(controls), Fonts())) {
        return false;
    }
    Start({{L"Cookie Name", 1800}, {L"Cookie Path", 2900}});
    list_.text = [this](std::size_t row, int column) {
        const auto& r = rows_.at(row);
        return Widen(column == 0 ? r.name : r.path);
    };
    presenter_.Load();
    return true;
}

void CookiesDialog::SetFolderText(const std::string& folder) {
    ::SetWindowTextW(form_.Control(CleanerId::Folder), Widen(folder).c_str());
}

void CookiesDialog::SetRows(const std::vector<CookieRow>& rows) {
    rows_ = rows;
    list_.SetCount(rows_.size());
}

void CookiesDialog::EnableCommands(bool enabled) {
    for (int id : {CleanerId::SelectAll, CleanerId::SelectNone, CleanerId::Invert, CleanerId::Delete}) {
        ::EnableWindow(form_.Control(id), enabled);
    }
}

LRESULT CookiesDialog::DialogMessage(UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result = 0;
    if (CommonMessage(msg, wp, lp, result)) return result;
    if (msg == WM_TIMER && wp == kGetNumberTimer) {
        presenter_.OnTimer();
        return 0;
    }
    if (msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED) {
        switch (LOWORD(wp)) {
            case CleanerId::SelectAll: presenter_.SelectAll(); break;
            case CleanerId::SelectNone: presenter_.SelectNone(); break;
            case CleanerId::Invert: presenter_.InvertSelection(); break;
            case CleanerId::Delete: presenter_.DeleteCookies(); break;
            default: break;
        }
        return 0;
    }
    return Default(msg, wp, lp);
}

// --- Delete History ------------------------------------------------------

std::unique_ptr<IHistorySource> OpenBrowserHistory() {
    try {
        return std::make_unique<UrlHistorySource>(CURLHistory::Create());
    } catch (const HistoryError&) {
        return nullptr;
    }
}

bool HistoryDialog::Create(HWND owner) {
    auto controls = CommonControls(L"History Directory:", {0, 120, 2000, 240}, {120, 360, 4875, 315}, L"History:",
                                   {0, 840, 2000, 240}, {120, 1080, 4935, 1275}, LVS_SINGLESEL,
                                   {240, 2400, 4695, 255});
    controls.push_back({CleanerId::Delete, L"BUTTON", L"&Delete History", BS_OWNERDRAW | WS_TABSTOP,
                        {1800, 2760, 1215, 375}, Arial});
    if (!CreateTool(owner, L"ZemlaHistory", L"Delete History", {0, 0, 5205, 3195}, std::move(controls), Fonts())) {
        return false;
    }
    Start({{L"History Page Name", 2000}, {L"History URL", 2800}});
    list_.text = [this](std::size_t row, int column) {
        const auto& r = rows_.at(row);
        return Widen(column == 0 ? r.title : r.url);
    };
    try {
        source_ = openHistory_ ? openHistory_() : nullptr;
    } catch (const HistoryError&) {
        source_.reset();
    }
    presenter_.Load(source_.get());
    return true;
}

void HistoryDialog::SetFolderText(const std::string& folder) {
    ::SetWindowTextW(form_.Control(CleanerId::Folder), Widen(folder).c_str());
}

void HistoryDialog::SetRows(const std::vector<HistoryRow>& rows) {
    rows_ = rows;
    list_.SetCount(rows_.size());
}

LRESULT HistoryDialog::DialogMessage(UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result = 0;
    if (CommonMessage(msg, wp, lp, result)) return result;
    if (msg == WM_TIMER && wp == kGetNumberTimer) {
        presenter_.OnTimer();
        return 0;
    }
    if (msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED && LOWORD(wp) == CleanerId::Delete) {
        presenter_.DeleteHistory();
        return 0;
    }
    return Default(msg, wp, lp);
}

}  // namespace zemla::win
