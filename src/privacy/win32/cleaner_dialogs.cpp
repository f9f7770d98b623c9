#include "privacy/win32/cleaner_dialogs.h"

#include "platform/win32/wide.h"
#include "privacy/win32/url_history.h"
#include "ui/win32/controls.h"

namespace zemla::win {
namespace {
constexpr COLORREF kFolderBack = Bgr(0x00808080);
}  // namespace

// --- shared --------------------------------------------------------------

void CleanerDialog::CreateCommon(const wchar_t* folderLabel, const TwipsRect& folderLabelPlace,
                                 const TwipsRect& folderPlace, const wchar_t* listLabel,
                                 const TwipsRect& listLabelPlace) {
    arial_ = MakeFont({L"Arial", 8.25}, dpi_);
    arialBold_ = MakeFont({L"Arial", 8.25, FW_BOLD}, dpi_);
    grey_.reset(::CreateSolidBrush(kFolderBack));
    CreateChild(hwnd(), L"STATIC", folderLabel, SS_LEFT, folderLabelPlace, dpi_, CleanerId::FolderLabel,
                arial_.get());
    CreateChild(hwnd(), L"EDIT", L"", ES_READONLY | ES_AUTOHSCROLL | WS_BORDER, folderPlace, dpi_,
                CleanerId::Folder, arial_.get());
    CreateChild(hwnd(), L"STATIC", listLabel, SS_LEFT, listLabelPlace, dpi_, CleanerId::ListLabel,
                arial_.get());
    ::SetTimer(hwnd(), kGetNumberTimer, 250, nullptr);
}

void CleanerDialog::CreateNotice(const TwipsRect& listPlace) {
    CreateChild(hwnd(), L"STATIC", L"", SS_CENTER | SS_CENTERIMAGE | WS_BORDER, listPlace, dpi_, CleanerId::Notice,
                arial_.get());
    ::ShowWindow(::GetDlgItem(hwnd(), CleanerId::Notice), SW_HIDE);
}

void CleanerDialog::ShowNotice(const std::string& text) {
    const HWND notice = ::GetDlgItem(hwnd(), CleanerId::Notice);
    ::SetWindowTextW(notice, Widen(text).c_str());
    ::ShowWindow(notice, text.empty() ? SW_HIDE : SW_SHOW);
    ::ShowWindow(list_.hwnd(), text.empty() ? SW_SHOW : SW_HIDE);
}

bool CleanerDialog::CommonMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    switch (msg) {
        case WM_NOTIFY: return list_.OnNotify(*reinterpret_cast<const NMHDR*>(lp), result);
        case WM_DRAWITEM:
            DrawColouredButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lp), kDialogButtonColour, arial_.get());
            result = TRUE;
            return true;
        case WM_CTLCOLORSTATIC: {
            const HDC dc = reinterpret_cast<HDC>(wp);
            if (::GetDlgCtrlID(reinterpret_cast<HWND>(lp)) == CleanerId::Folder) {
                ::SetTextColor(dc, RGB(255, 255, 255));
                ::SetBkColor(dc, kFolderBack);
                result = reinterpret_cast<LRESULT>(grey_.get());
                return true;
            }
            ::SetBkMode(dc, TRANSPARENT);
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
    if (!CreateTool(owner, L"ZemlaCookies", L"Delete Cookies", {0, 0, 5205, 2820})) return false;
    CreateCommon(L"Cookie Directory:", {0, 0, 2000, 240}, {120, 240, 4995, 315}, L"Cookies:",
                 {0, 600, 2000, 240});
    list_.Create(hwnd(), {180, 840, 4815, 1275}, dpi_, CleanerId::List, arial_.get(),
                 {{L"Cookie Name", 1800}, {L"Cookie Path", 2900}});
    list_.text = [this](std::size_t row, int column) {
        const auto& r = rows_.at(row);
        return Widen(column == 0 ? r.name : r.path);
    };
    CreateNotice({180, 840, 4815, 1275});
    CreateChild(hwnd(), L"STATIC", L"", SS_CENTER, {240, 2160, 4695, 255}, dpi_, CleanerId::Total,
                arialBold_.get());
    CreateChild(hwnd(), L"BUTTON", L"Select All", BS_OWNERDRAW | WS_TABSTOP, {120, 2400, 1035, 375},
                dpi_, CleanerId::SelectAll, arial_.get());
    CreateChild(hwnd(), L"BUTTON", L"Select None", BS_OWNERDRAW | WS_TABSTOP, {1200, 2400, 1095, 375},
                dpi_, CleanerId::SelectNone, arial_.get());
    CreateChild(hwnd(), L"BUTTON", L"Invert Selection", BS_OWNERDRAW | WS_TABSTOP,
                {2400, 2400, 1335, 375}, dpi_, CleanerId::Invert, arial_.get());
    CreateChild(hwnd(), L"BUTTON", L"&Delete Cookies", BS_OWNERDRAW | WS_TABSTOP,
                {3840, 2400, 1215, 375}, dpi_, CleanerId::Delete, arial_.get());
    presenter_.Load();
    return true;
}

void CookiesDialog::SetFolderText(const std::string& folder) {
    ::SetDlgItemTextW(hwnd(), CleanerId::Folder, Widen(folder).c_str());
}

void CookiesDialog::SetRows(const std::vector<CookieRow>& rows) {
    rows_ = rows;
    list_.SetCount(rows_.size());
}

void CookiesDialog::RemoveRow(std::size_t row) {
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
    list_.RemoveRow(row);
}

void CookiesDialog::EnableCommands(bool enabled) {
    for (int id : {CleanerId::SelectAll, CleanerId::SelectNone, CleanerId::Invert, CleanerId::Delete}) {
        ::EnableWindow(::GetDlgItem(hwnd(), id), enabled);
    }
}

void CookiesDialog::SetTotal(const std::string& text) {
    ::SetDlgItemTextW(hwnd(), CleanerId::Total, Widen(text).c_str());
}

LRESULT CookiesDialog::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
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
    if (!CreateTool(owner, L"ZemlaHistory", L"Delete History", {0, 0, 5205, 3195})) return false;
    CreateCommon(L"History Directory:", {0, 120, 2000, 240}, {120, 360, 4875, 315}, L"History:",
                 {0, 840, 2000, 240});
    list_.Create(hwnd(), {120, 1080, 4935, 1275}, dpi_, CleanerId::List, arial_.get(),
                 {{L"History Page Name", 2000}, {L"History URL", 2800}}, LVS_SINGLESEL);
    list_.text = [this](std::size_t row, int column) {
        const auto& r = rows_.at(row);
        return Widen(column == 0 ? r.title : r.url);
    };
    CreateNotice({120, 1080, 4935, 1275});
    CreateChild(hwnd(), L"STATIC", L"", SS_CENTER, {240, 2400, 4695, 255}, dpi_, CleanerId::Total,
                arialBold_.get());
    CreateChild(hwnd(), L"BUTTON", L"&Delete History", BS_OWNERDRAW | WS_TABSTOP,
                {1800, 2760, 1215, 375}, dpi_, CleanerId::Delete, arial_.get());
    try {
        source_ = openHistory_ ? openHistory_() : nullptr;
    } catch (const HistoryError&) {
        source_.reset();
    }
    presenter_.Load(source_.get());
    return true;
}

void HistoryDialog::SetFolderText(const std::string& folder) {
    ::SetDlgItemTextW(hwnd(), CleanerId::Folder, Widen(folder).c_str());
}

void HistoryDialog::SetRows(const std::vector<HistoryRow>& rows) {
    rows_ = rows;
    list_.SetCount(rows_.size());
}

void HistoryDialog::SetTotal(const std::string& text) {
    ::SetDlgItemTextW(hwnd(), CleanerId::Total, Widen(text).c_str());
}


LRESULT HistoryDialog::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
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
