#include "shell/win32/main_window.h"

#include <windowsx.h>

#include "platform/win32/wide.h"
#include "shell/tray.h"
#include "shell/win32/art.h"
#include "ui/win32/controls.h"
#include "ui/win32/message_loop.h"

namespace zemla::win {
namespace {

// The layout, in twips of the client area.
constexpr TwipsRect kClient{0, 0, 6825, 4905};
constexpr TwipsRect kFrame2{-240, -240, 7335, 1335};  // white banner
constexpr TwipsRect kImage1{2640, 0, 3900, 1050};
constexpr TwipsRect kFrame1{-120, -360, 2490, 5295};  // yellow left column
constexpr TwipsRect kFrame3{-960, 4200, 8655, 735};   // status bar
constexpr int kPictureTops[] = {600, 1200, 1800, 2400};
constexpr TwipsRect Picture(int i) { return {0, kPictureTops[i], 2340, 615}; }

constexpr COLORREF kYellow = Bgr(0x000BE3F4);
constexpr COLORREF kGreen = Bgr(0x00008000);
constexpr COLORREF kRed = Bgr(0x000000FF);
constexpr COLORREF kVersionColour = Bgr(0x0000C0C0);
constexpr COLORREF kGrey = Bgr(0x00808080);

constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

struct OptionRow {
    const wchar_t* label;
};
constexpr const wchar_t* kOptionLabels[kOptionCount] = {
    L"Launch ZEMLA! Pop-Up control at system startup",
    L"Ask for action whenever a potential pop-up appears",
    L"Play a sound whenever a Pop-Up is blocked",
    L"Enable Pop-Up logging",
    L"Make the application always on top",
    L"Block IP advertisements",
};
constexpr int kOptionTops[kOptionCount] = {1680, 1920, 2160, 2400, 2640, 2880};

bool Inside(const RECT& r, POINT p) { return ::PtInRect(&r, p) != FALSE; }

}  // namespace

MainWindow::MainWindow(HICON icon, DialogHost& dialogs) : icon_(icon), dialogs_(dialogs) {}

bool MainWindow::Create() {
    Register(L"ZemlaMain", icon_, ::GetSysColorBrush(COLOR_BTNFACE));
    if (!CreateAs(L"ZemlaMain", L"ZEMLA Pop-Up Control", kStyle, 0, 100, 100, nullptr)) return false;
    dpi_ = WindowDpi(hwnd());
    const SIZE size = OuterSize(kClient, kStyle, 0, dpi_);
    ::SetWindowPos(hwnd(), nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    taskbarCreated_ = ::RegisterWindowMessageW(L"TaskbarCreated");
    TakeDialogKeys(hwnd());
    CreateControls();
    return true;
}

void MainWindow::CreateControls() {
    smallBold_ = MakeFont({L"MS Sans Serif", 8, FW_BOLD}, dpi_);
    bold_ = MakeFont({L"Tahoma", 9, FW_BOLD}, dpi_);
    // Arial Black's own weight, so that a stand-in face stays as heavy.
    arialBlack_ = MakeFont({L"Arial Black", 10, FW_BLACK}, dpi_);
    label9_ = MakeFont({L"Tahoma", 8}, dpi_);
    face_.reset(::CreateSolidBrush(::GetSysColor(COLOR_BTNFACE)));
    yellow_.reset(::CreateSolidBrush(kYellow));
    status_.reset(::CreateSolidBrush(::GetSysColor(COLOR_BTNFACE)));
    white_.reset(::CreateSolidBrush(RGB(255, 255, 255)));

    const HWND w = hwnd();
    CreateChild(w, L"STATIC", L"Version 1.3.3", SS_LEFT, {120, 4680, 1455, 255}, dpi_, MainId::Label3,
                smallBold_.get());
    CreateChild(w, L"STATIC", L" Program Preferences", SS_LEFT | SS_CENTERIMAGE | WS_BORDER,
                {2520, 1320, 4215, 255}, dpi_, MainId::Label4, bold_.get());
    for (int i = 0; i < kOptionCount; ++i) {
        CreateChild(w, L"BUTTON", L"", BS_AUTOCHECKBOX | WS_TABSTOP, {2520, kOptionTops[i], 255, 255},
                    dpi_, MainId::FirstOption + i, nullptr);
        CreateChild(w, L"STATIC", kOptionLabels[i], SS_LEFT | SS_CENTERIMAGE,
                    {2770, kOptionTops[i], 4055, 255}, dpi_, MainId::FirstOptionLabel + i,
                    smallBold_.get());
    }
    CreateChild(w, L"BUTTON", L"&Tell A Friend", BS_OWNERDRAW | WS_TABSTOP, {2520, 3240, 4215, 255},
                dpi_, MainId::TellAFriend, smallBold_.get());
    const HWND hint = CreateChild(w, L"STATIC", L"Hold CTRL to bypass POP-UP restrictions while browsing.",
                                  SS_CENTER, {2400, 3960, 4455, 375}, dpi_, MainId::Label5, smallBold_.get());
    ::EnableWindow(hint, FALSE);
    CreateChild(w, L"STATIC", L"POP-UP Control is", SS_LEFT, {2400, 4590, 1560, 255}, dpi_,
                MainId::Label1, smallBold_.get());
    CreateChild(w, L"STATIC", L"ACTIVATED", SS_LEFT, {3960, 4575, 1440, 330}, dpi_, MainId::Label2,
                arialBlack_.get());
    CreateChild(w, L"BUTTON", L"&DEACTIVATE", BS_OWNERDRAW | WS_TABSTOP, {5400, 4440, 1335, 375}, dpi_,
                MainId::Command1, bold_.get());
}

// Moved to a monitor of another DPI: the controls are made again from the
// layout table at the new DPI, keeping what they showed.
void MainWindow::OnDpiChanged(int dpi, const RECT& suggested) {
    bool checked[kOptionCount];
    for (int i = 0; i < kOptionCount; ++i) checked[i] = OptionChecked(static_cast<Option>(i));
    const bool popupShown = ::IsWindowVisible(Item(MainId::FirstOption + static_cast<int>(Option::Popup)));
    const std::wstring caption = WindowText(Item(MainId::Command1));
    const std::wstring status = WindowText(Item(MainId::Label2));

    for (HWND child = ::GetWindow(hwnd(), GW_CHILD); child;) {
        const HWND next = ::GetWindow(child, GW_HWNDNEXT);
        ::DestroyWindow(child);
        child = next;
    }
    dpi_ = dpi;
    ::SetWindowPos(hwnd(), nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                   suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    CreateControls();
    for (int i = 0; i < kOptionCount; ++i) SetOptionChecked(static_cast<Option>(i), checked[i]);
    if (!popupShown) HidePopupOption();
    ::SetWindowTextW(Item(MainId::Command1), caption.c_str());
    ::SetWindowTextW(Item(MainId::Label2), status.c_str());
    ::InvalidateRect(hwnd(), nullptr, TRUE);
}

void MainWindow::AcceptShowRequests(UINT message) {
    showRequest_ = message;
    // Also from a copy started without elevation while this one has it.
    ::ChangeWindowMessageFilterEx(hwnd(), message, MSGFLT_ALLOW, nullptr);
}

RECT MainWindow::PictureRect(int index) const { return ToRect(Picture(index), dpi_); }

void MainWindow::Paint(HDC dc) {
    const RECT banner = ToRect(kFrame2, dpi_);
    ::FillRect(dc, &banner, white_.get());
    DrawBanner(dc, ToRect(kImage1, dpi_), dpi_);
    const RECT status = ToRect(kFrame3, dpi_);
    ::FillRect(dc, &status, status_.get());
    const RECT column = ToRect(kFrame1, dpi_);
    ::FillRect(dc, &column, yellow_.get());
    for (int i = 0; i < 4; ++i) DrawPictureButton(dc, PictureRect(i), i, i == highlight_, dpi_);
}

void MainWindow::OnMouseMove(POINT p) {
    if (!presenter_) return;
    for (int i = 0; i < 4; ++i) {
        if (Inside(PictureRect(i), p)) return presenter_->OnPointerMoved(PointerPlace::PictureButton, i);
    }
    presenter_->OnPointerMoved(Inside(ToRect(kFrame1, dpi_), p) ? PointerPlace::ColumnBackground
                                                                 : PointerPlace::WindowBackground);
}

LRESULT MainWindow::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == taskbarCreated_ && taskbarCreated_ != 0) {
        if (onTaskbarCreated) onTaskbarCreated();
        return 0;
    }
    if (msg == showRequest_ && showRequest_ != 0) {
        if (presenter_) presenter_->OnShowMainScreen();
        return 0;
    }
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            const HDC dc = ::BeginPaint(hwnd(), &ps);
            Paint(dc);
            ::EndPaint(hwnd(), &ps);
            return 0;
        }
        case WM_CTLCOLORSTATIC: {
            const HDC dc = reinterpret_cast<HDC>(wp);
            const int id = ::GetDlgCtrlID(reinterpret_cast<HWND>(lp));
            ::SetBkMode(dc, TRANSPARENT);
            if (id == MainId::Label3) {
                ::SetTextColor(dc, kVersionColour);
                return reinterpret_cast<LRESULT>(yellow_.get());
            }
            if (id == MainId::Label1 || id == MainId::Label2) {
                if (id == MainId::Label2) ::SetTextColor(dc, active_ ? kGreen : kRed);
                return reinterpret_cast<LRESULT>(status_.get());
            }
            return reinterpret_cast<LRESULT>(face_.get());
        }
        case WM_DRAWITEM: {
            const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
            if (item.CtlID == MainId::Command1) DrawColouredButton(item, kYellow, bold_.get());
            if (item.CtlID == MainId::TellAFriend) DrawColouredButton(item, kGrey, smallBold_.get());
            return TRUE;
        }
        case WM_COMMAND: {
            if (!presenter_ || HIWORD(wp) != BN_CLICKED) break;
            const int id = LOWORD(wp);
            if (id >= MainId::FirstOption && id < MainId::FirstOption + kOptionCount) {
                presenter_->OnOptionClicked(static_cast<Option>(id - MainId::FirstOption));
            } else if (id == MainId::Command1) {
                presenter_->OnActivateButton();
            } else if (id == MainId::TellAFriend) {
                presenter_->OnTellAFriend();
            }
            return 0;
        }
        case WM_MOUSEMOVE:
            OnMouseMove(POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
            return 0;
        case WM_LBUTTONUP: {
            const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            for (int i = 0; i < 4; ++i) {
                if (presenter_ && Inside(PictureRect(i), p)) presenter_->OnPictureClicked(i);
            }
            return 0;
        }
        case kTrayCallbackMessage:
            if (presenter_) presenter_->OnTrayNotification(LOWORD(lp));
            return 0;
        case WM_TIMER:
            if (wp == kFlashTimerId && onFlashTick) onFlashTick();
            return 0;
        case WM_SIZE:
            if (presenter_) presenter_->OnResized();
            return 0;
        case WM_CLOSE:
            if (!presenter_ || presenter_->OnCloseRequested()) {
                if (::IsWindow(hwnd())) ::DestroyWindow(hwnd());
            }
            return 0;
        case WM_QUERYENDSESSION:
            if (presenter_ && !presenter_->OnCloseRequested()) return FALSE;
            return TRUE;
        case WM_ENDSESSION:
            if (wp && onEndSession) onEndSession();
            if (wp && ::IsWindow(hwnd())) ::DestroyWindow(hwnd());
            return 0;
        case WM_DPICHANGED:
            OnDpiChanged(HIWORD(wp), *reinterpret_cast<const RECT*>(lp));
            return 0;
        case WM_DESTROY:
            ::PostQuitMessage(0);
            return 0;
        default: break;
    }
    return Default(msg, wp, lp);
}

void MainWindow::SetOptionChecked(Option option, bool checked) {
    ::SendMessageW(Item(MainId::FirstOption + static_cast<int>(option)), BM_SETCHECK,
                   checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool MainWindow::OptionChecked(Option option) const {
    return ::SendMessageW(Item(MainId::FirstOption + static_cast<int>(option)), BM_GETCHECK, 0, 0) ==
           BST_CHECKED;
}

void MainWindow::HidePopupOption() {
    const HWND box = Item(MainId::FirstOption + static_cast<int>(Option::Popup));
    ::EnableWindow(box, FALSE);
    ::ShowWindow(box, SW_HIDE);
    ::ShowWindow(Item(MainId::FirstOptionLabel + static_cast<int>(Option::Popup)), SW_HIDE);
}

void MainWindow::SetActivation(std::string_view caption, bool active) {
    active_ = active;
    ::SetWindowTextW(Item(MainId::Command1), Widen(caption).c_str());
    ::SetWindowTextW(Item(MainId::Label2), active ? L"ACTIVATED" : L"DEACTIVATED");
    ::InvalidateRect(Item(MainId::Label2), nullptr, TRUE);
    ::InvalidateRect(Item(MainId::Command1), nullptr, TRUE);
}

void MainWindow::SetHighlight(int index) {
    if (index == highlight_) return;
    for (int i : {highlight_, index}) {
        if (i >= 0) {
            const RECT r = PictureRect(i);
            ::InvalidateRect(hwnd(), &r, FALSE);
        }
    }
    highlight_ = index;
}

void MainWindow::ShowNormal() {
    ::ShowWindow(hwnd(), SW_SHOWNORMAL);
    ::SetForegroundWindow(hwnd());
}

void MainWindow::SetNormalState() {
    if (::IsIconic(hwnd())) ::ShowWindow(hwnd(), SW_RESTORE);
}

void MainWindow::SetTopMost(bool topMost) { SetWindowTopMost(hwnd(), topMost); }

void MainWindow::OpenTrayMenu() {
    if (const auto item = menu_.Popup(hwnd()); item && presenter_) presenter_->OnMenuCommand(*item);
}

void MainWindow::OpenDialog(Dialog dialog, bool modal) {
    dialogs_.Open(static_cast<int>(dialog), modal, hwnd());
}

}  // namespace zemla::win
