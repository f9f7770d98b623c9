#include "friend/win32/tell_a_friend_dialog.h"

#include <urlmon.h>

#include "platform/win32/wide.h"
#include "ui/win32/controls.h"

namespace zemla::win {
namespace {
constexpr COLORREF kFieldBack = Bgr(0x00808080);
}  // namespace

std::string WinDownloader::ScratchFile() {
    wchar_t folder[MAX_PATH + 1];
    wchar_t file[MAX_PATH + 1];
    if (!::GetTempPathW(MAX_PATH + 1, folder) || !::GetTempFileNameW(folder, L"zem", 0, file)) return {};
    return Narrow(file);
}

bool WinDownloader::DownloadFile(const std::string& url, const std::string& localFile) {
    return ::URLDownloadToFileW(nullptr, Widen(url).c_str(), Widen(localFile).c_str(), 0, nullptr) == S_OK;
}

void WinDownloader::RemoveFile(const std::string& localFile) { ::DeleteFileW(Widen(localFile).c_str()); }

bool TellAFriendDialog::Create(HWND owner) {
    if (!CreateTool(owner, L"ZemlaFriend", L"Tell A Friend", {0, 0, 5205, 3060})) return false;
    arial9_ = MakeFont({L"Arial", 9}, dpi_);
    grey_.reset(::CreateSolidBrush(kFieldBack));
    const HWND w = hwnd();
    CreateChild(w, L"STATIC",
                L"Thanks for wanting to tell a friend about the Fendrel. Please fill out the fields "
                L"below to tell your friend about us!",
                SS_LEFT, {360, 240, 4575, 735}, dpi_, 0, arial9_.get());
    const wchar_t* labels[] = {L"Your name:", L"Friend's name:", L"Friend's e-mail address:"};
    const int labelTops[] = {1080, 1560, 2040};
    const int fieldTops[] = {1080, 1560, 2115};
    for (int i = 0; i < 3; ++i) {
        CreateChild(w, L"STATIC", labels[i], SS_LEFT, {360, labelTops[i], 1260, i == 2 ? 480 : 255}, dpi_, 0,
                    arial9_.get());
        CreateChild(w, L"EDIT", L"", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, {1680, fieldTops[i], 3255, 330},
                    dpi_, FriendId::FirstText + i, arial9_.get());
    }
    CreateChild(w, L"BUTTON", L"Tell my friend!", BS_OWNERDRAW | WS_TABSTOP, {3600, 2520, 1335, 375}, dpi_,
                FriendId::Tell, arial9_.get());
    return true;
}

std::string TellAFriendDialog::Field(int index) const {
    return Narrow(WindowText(::GetDlgItem(hwnd(), FriendId::FirstText + index)));
}

LRESULT TellAFriendDialog::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CTLCOLOREDIT: {
            const HDC dc = reinterpret_cast<HDC>(wp);
            ::SetTextColor(dc, RGB(255, 255, 255));
            ::SetBkColor(dc, kFieldBack);
            return reinterpret_cast<LRESULT>(grey_.get());
        }
        case WM_CTLCOLORSTATIC:
            ::SetBkMode(reinterpret_cast<HDC>(wp), TRANSPARENT);
            return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
        case WM_DRAWITEM:
            DrawColouredButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lp), kDialogButtonColour, arial9_.get());
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wp) == FriendId::Tell && HIWORD(wp) == BN_CLICKED) presenter_.OnTell();
            return 0;
        case WM_CLOSE:
            ::DestroyWindow(hwnd());
            return 0;
        default: return Default(msg, wp, lp);
    }
}

}  // namespace zemla::win
