#include "shell/win32/main_window.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <map>

#include "platform/win32/wide.h"
#include "shell/tray.h"
#include "shell/win32/art.h"
#include "ui/win32/common_controls.h"
#include "ui/win32/controls.h"
#include "ui/win32/message_loop.h"
#include "ui/win32/palette.h"
#include "zemla_version.h"

namespace zemla::win {
namespace {

// The layout, in twips of the client area; everything below the options
// moves down a row for each of the seventh and the eighth.
constexpr int kMore = 480;
constexpr TwipsRect kClient{0, 0, 6825, 4905 + kMore};
constexpr TwipsRect kFrame2{-240, -240, 7335, 1335};  // white banner
constexpr TwipsRect kImage1{2640, 0, 3900, 1050};     // the title picture, at the banner's right
constexpr TwipsRect kFrame1{-120, -360, 2490, 5295 + kMore};  // yellow left column
constexpr TwipsRect kFrame3{-960, 4200 + kMore, 8655, 735};   // status bar
constexpr int kPictureTops[] = {600, 1200, 1800, 2400};
constexpr int kPictureWidth = 2340;

constexpr COLORREF kYellow = Bgr(0x000BE3F4);
constexpr COLORREF kGreen = Bgr(0x00008000);
constexpr COLORREF kRed = Bgr(0x000000FF);
constexpr COLORREF kVersionColour = Bgr(0x0000C0C0);
constexpr COLORREF kGrey = Bgr(0x00808080);

constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

constexpr const wchar_t* kOptionCaptions[kOptionCount] = {
    L"Launch ZEMLA! Pop-Up control at system startup",
    L"Ask for action whenever a potential pop-up appears",
    L"Play a sound whenever a Pop-Up is blocked",
    L"Enable Pop-Up logging",
    L"Make the application always on top",
    L"Block IP advertisements",
    L"Let through windows I open with a click",
    L"Also watch browser windows inside other programs",
};
constexpr int kOptionTops[kOptionCount] = {1680, 1920, 2160, 2400, 2640, 2880, 3120, 3360};

enum Font { SmallBold, Bold, ArialBlack };

// Where each control of the table goes, before the left column widens.
const std::map<int, TwipsRect>& BasePlaces() {
    static const std::map<int, TwipsRect> places = [] {
        std::map<int, TwipsRect> p{
            {MainId::Label4, {2520, 1320, 4215, 255}},
            {MainId::TellAFriend, {2520, 3240 + kMore, 4215, 255}},
            {MainId::Blocked, {2520, 3570 + kMore, 4215, 255}},
            {MainId::Label5, {2400, 3960 + kMore, 4455, 375}},
            {MainId::Label1, {2400, 4590 + kMore, 1560, 255}},
            {MainId::Label2, {3960, 4575 + kMore, 1440, 330}},
            {MainId::Command1, {5400, 4440 + kMore, 1335, 375}},
            {MainId::Label3, {120, 4680 + kMore, 1455, 255}},
        };
        for (int i = 0; i < 4; ++i) p[MainId::FirstPicture + i] = {0, kPictureTops[i], kPictureWidth, 615};
        for (int i = 0; i < kOptionCount; ++i) p[MainId::FirstOption + i] = {2520, kOptionTops[i], 4055, 255};
        // The lock's words, empty (and all but no width) until a policy
        // sets the box or the switch: only then does the window widen. Each
        // keeps within its own box's row: the boxes overlap their
        // neighbours by a little, and words that shared a row with the next
        // box would be pushed along by it too.
        for (int i = 0; i < kOptionCount; ++i) p[MainId::FirstLock + i] = {6615, kOptionTops[i] + 15, 90, 225};
        p[MainId::ActivationLock] = {6810, 4500 + kMore, 15, 255};
        p[MainId::Policies] = {240, 3360, 1860, 375};
        return p;
    }();
    return places;
}

std::vector<ControlSpec> Controls() {
    std::vector<ControlSpec> specs;
    auto place = [](int id) { return BasePlaces().at(id); };
    // Tab order: the picture buttons, the options, Tell A Friend, the switch.
    for (int i = 0; i < 4; ++i) {
        specs.push_back({MainId::FirstPicture + i, L"BUTTON", PictureButtonName(i), BS_OWNERDRAW | WS_TABSTOP,
                         place(MainId::FirstPicture + i), SmallBold, Fit::Caption, {},
                         [i](HDC dc, int dpi) { return PictureButtonSize(dc, i, dpi); }});
    }
    specs.push_back({MainId::Label4, L"STATIC", L" Program Preferences", SS_LEFT | SS_CENTERIMAGE | WS_BORDER,
                     place(MainId::Label4), Bold, Fit::Caption | Fit::StretchRight});
    for (int i = 0; i < kOptionCount; ++i) {
        // Each box carries its caption: a click on the words ticks it and a
        // screen reader names it.
        specs.push_back({MainId::FirstOption + i, L"BUTTON", kOptionCaptions[i], BS_AUTOCHECKBOX | WS_TABSTOP,
                         place(MainId::FirstOption + i), SmallBold});
    }
    specs.push_back({MainId::TellAFriend, L"BUTTON", L"&Tell A Friend", BS_OWNERDRAW | WS_TABSTOP,
                     place(MainId::TellAFriend), SmallBold, Fit::Caption | Fit::StretchRight});
    specs.push_back({MainId::Blocked, L"BUTTON", L"Show &Blocked Pop-Ups", BS_OWNERDRAW | WS_TABSTOP,
                     place(MainId::Blocked), SmallBold, Fit::Caption | Fit::StretchRight});
    // Shown while the organisation sets anything.
    specs.push_back({MainId::Policies, L"BUTTON", L"&Policies", BS_OWNERDRAW | WS_TABSTOP,
                     place(MainId::Policies), SmallBold});
    for (int i = 0; i < kOptionCount; ++i) {
        specs.push_back({MainId::FirstLock + i, L"STATIC", L"", SS_LEFT | SS_NOPREFIX,
                         place(MainId::FirstLock + i), SmallBold});
        specs.back().onlyWithText = true;
    }
    specs.push_back({MainId::Label5, L"STATIC", L"Hold CTRL to bypass POP-UP restrictions while browsing.",
                     SS_CENTER | SS_NOPREFIX, place(MainId::Label5), SmallBold, Fit::Caption | Fit::StretchRight});
    specs.push_back({MainId::Label1, L"STATIC", L"POP-UP Control is", SS_LEFT | SS_NOPREFIX,
                     place(MainId::Label1), SmallBold});
    specs.push_back({MainId::Label2, L"STATIC", L"ACTIVATED", SS_LEFT | SS_NOPREFIX, place(MainId::Label2),
                     ArialBlack, Fit::Caption, {L"DEACTIVATED"}});
    specs.push_back({MainId::Command1, L"BUTTON", L"&DEACTIVATE", BS_OWNERDRAW | WS_TABSTOP,
                     place(MainId::Command1), Bold, Fit::Caption, {L"DEACTIVATE", L"&ACTIVATE", L"ACTIVATE"}});
    specs.push_back({MainId::ActivationLock, L"STATIC", L"", SS_LEFT | SS_NOPREFIX,
                     place(MainId::ActivationLock), SmallBold});
    specs.back().onlyWithText = true;
    specs.push_back({MainId::Label3, L"STATIC", L"Version " ZEMLA_VERSION_WIDE, SS_LEFT | SS_NOPREFIX, place(MainId::Label3),
                     SmallBold});
    return specs;
}

std::vector<FontSpec> Fonts() {
    // Arial Black's own weight, so that a stand-in face stays as heavy.
    return {{L"MS Sans Serif", 8, FW_BOLD}, {L"Tahoma", 9, FW_BOLD}, {L"Arial Black", 10, FW_BLACK}};
}

RECT Shifted(RECT r, int dx, int dy) {
    ::OffsetRect(&r, dx, dy);
    return r;
}

}  // namespace

MainWindow::MainWindow(HICON icon, DialogHost& dialogs) : icon_(icon), dialogs_(dialogs) {}

bool MainWindow::Create() {
    Register(L"ZemlaMain", icon_, ::GetSysColorBrush(COLOR_BTNFACE));
    if (!CreateAs(L"ZemlaMain", L"ZEMLA Pop-Up Control", kStyle, WS_EX_CONTROLPARENT, 100, 100, nullptr)) {
        return false;
    }
    dpi_ = WindowDpi(hwnd());
    taskbarCreated_ = ::RegisterWindowMessageW(L"TaskbarCreated");
    TakeDialogKeys(hwnd());
    return true;
}

void MainWindow::Build() {
    if (built_) return;
    built_ = true;
    dpi_ = WindowDpi(hwnd());
    form_.Create(hwnd(), Controls());
    for (int i = 0; i < 4; ++i) {
        Subclass(Item(MainId::FirstPicture + i), &MainWindow::PictureProc, static_cast<UINT_PTR>(i),
                 reinterpret_cast<DWORD_PTR>(this));
    }
    ::EnableWindow(Item(MainId::Label5), FALSE);  // the greyed hint
    ::ShowWindow(Item(MainId::Policies), policiesShown_ ? SW_SHOWNA : SW_HIDE);
    for (int i = 0; i < kOptionCount; ++i) {
        ::SendMessageW(Item(MainId::FirstOption + i), BM_SETCHECK, checked_[i] ? BST_CHECKED : BST_UNCHECKED, 0);
        if (optionLocked_[i]) ApplyLock(MainId::FirstOption + i, MainId::FirstLock + i, true);
    }
    if (popupHidden_) {
        const HWND box = Item(MainId::FirstOption + static_cast<int>(Option::Popup));
        ::EnableWindow(box, FALSE);
        ::ShowWindow(box, SW_HIDE);
    }
    if (activationLocked_) ApplyLock(MainId::Command1, MainId::ActivationLock, true);
    ApplyOffers();
    ::SetWindowTextW(Item(MainId::Command1), activationCaption_.c_str());
    ::SetWindowTextW(Item(MainId::Label2), active_ ? L"ACTIVATED" : L"DEACTIVATED");
    LayOut();
}

// From the layout table at the window's DPI, grown to the captions: the
// left column widens to the widest picture button and the rest moves along.
void MainWindow::LayOut() {
    const HDC dc = ::GetDC(hwnd());
    LONG pictures = 0;
    for (int i = 0; i < 4; ++i) pictures = std::max(pictures, PictureButtonSize(dc, i, dpi_).cx);
    ::ReleaseDC(hwnd(), dc);
    const int grow = std::max(0, ::MulDiv(pictures - TwipsToPixels(kPictureWidth, dpi_), 1440, dpi_) + 1);
    for (const auto& [id, base] : BasePlaces()) {
        const bool inColumn = id == MainId::Label3 || id == MainId::Policies ||
                              (id >= MainId::FirstPicture && id < MainId::FirstPicture + 4);
        TwipsRect place = base;
        if (id >= MainId::FirstPicture && id < MainId::FirstPicture + 4) place.width += grow;
        if (!inColumn) place.left += grow;
        form_.Move(id, place);
    }
    const SIZE client = form_.Place(dpi_, {0, 0, kClient.width + grow, kClient.height}, Fonts());

    // The painted areas follow the controls they hold.
    const int down = form_.Placed(MainId::Command1).top - TwipsToPixels(BasePlaces().at(MainId::Command1).top, dpi_);
    banner_ = ToRect(kFrame2, dpi_);
    banner_.right = client.cx;
    const RECT image = ToRect(kImage1, dpi_);
    title_ = Shifted(image, client.cx - ToRect(kClient, dpi_).right, 0);
    column_ = ToRect({kFrame1.left, kFrame1.top, kFrame1.width + grow, kFrame1.height}, dpi_);
    column_.bottom = client.cy;
    status_ = Shifted(ToRect(kFrame3, dpi_), 0, down);
    status_.right = client.cx;
    status_.bottom = client.cy;
    // The version keeps to the foot of the column, inside the window.
    const RECT label3 = form_.Placed(MainId::Label3);
    const LONG label3Top = std::min(client.cy - (ToRect(kClient, dpi_).bottom - label3.top),
                                    client.cy - (label3.bottom - label3.top));
    ::SetWindowPos(Item(MainId::Label3), nullptr, label3.left, label3Top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

    face_.reset(::CreateSolidBrush(::GetSysColor(COLOR_BTNFACE)));
    yellow_.reset(::CreateSolidBrush(Shade(kYellow, COLOR_WINDOW)));
    statusBrush_.reset(::CreateSolidBrush(::GetSysColor(COLOR_BTNFACE)));
    RECT outer{0, 0, client.cx, client.cy};
    ::AdjustWindowRectEx(&outer, kStyle, FALSE, WS_EX_CONTROLPARENT);
    ::SetWindowPos(hwnd(), nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::InvalidateRect(hwnd(), nullptr, TRUE);
}

void MainWindow::AcceptShowRequests(UINT message) {
    showRequest_ = message;
    // Also from a copy started without elevation while this one has it.
    ::ChangeWindowMessageFilterEx(hwnd(), message, MSGFLT_ALLOW, nullptr);
}

RECT MainWindow::PictureRect(int index) const { return built_ ? form_.Placed(MainId::FirstPicture + index) : RECT{}; }

void MainWindow::Paint(HDC dc) {
    const UniqueBrush white(::CreateSolidBrush(Shade(RGB(255, 255, 255), COLOR_WINDOW)));
    ::FillRect(dc, &banner_, white.get());
    DrawBanner(dc, title_, dpi_);
    ::FillRect(dc, &status_, statusBrush_.get());
    ::FillRect(dc, &column_, yellow_.get());
}

void MainWindow::OnMouseMove(POINT p) {
    if (!presenter_) return;
    presenter_->OnPointerMoved(::PtInRect(&column_, p) ? PointerPlace::ColumnBackground
                                                        : PointerPlace::WindowBackground);
}

// The picture buttons light up under the pointer.
LRESULT CALLBACK MainWindow::PictureProc(HWND button, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR index,
                                         DWORD_PTR self) {
    auto* window = reinterpret_cast<MainWindow*>(self);
    if (msg == WM_MOUSEMOVE && window->presenter_) {
        window->presenter_->OnPointerMoved(PointerPlace::PictureButton, static_cast<int>(index));
    }
    if (msg == WM_NCDESTROY) Unsubclass(button, &MainWindow::PictureProc, index);
    return DefaultSubclass(button, msg, wp, lp);
}

LRESULT MainWindow::OnColour(HDC dc, HWND control) {
    const int id = ::GetDlgCtrlID(control);
    ::SetBkMode(dc, TRANSPARENT);
    if (id == MainId::Label3) {
        ::SetTextColor(dc, Shade(kVersionColour, COLOR_WINDOWTEXT));
        return reinterpret_cast<LRESULT>(yellow_.get());
    }
    if (id == MainId::Label2) {
        ::SetTextColor(dc, Shade(active_ ? kGreen : kRed, COLOR_BTNTEXT));
        return reinterpret_cast<LRESULT>(statusBrush_.get());
    }
    ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
    const bool onStatusBar = id == MainId::Label1 || id == MainId::ActivationLock;
    return reinterpret_cast<LRESULT>(onStatusBar ? statusBrush_.get() : face_.get());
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
    if (msg == exitRequest_ && exitRequest_ != 0) {
        if (presenter_) presenter_->OnExitRequested();
        if (onExitRequest) onExitRequest();
        if (::IsWindow(hwnd())) ::DestroyWindow(hwnd());
        return 0;
    }
    switch (msg) {
        case WM_NEXTDLGCTL:
            KeyboardFocus::MoveTo(hwnd(), wp, lp);
            return 0;
        case WM_ACTIVATE:
            focus_.OnActivate(hwnd(), wp);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            const HDC dc = ::BeginPaint(hwnd(), &ps);
            Paint(dc);
            ::EndPaint(hwnd(), &ps);
            return 0;
        }
        case WM_CTLCOLORSTATIC:
            return OnColour(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp));
        case WM_DRAWITEM: {
            const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
            const int id = static_cast<int>(item.CtlID);
            if (id == MainId::Command1) DrawColouredButton(item, kYellow, form_.Font(Bold));
            if (id == MainId::TellAFriend || id == MainId::Blocked || id == MainId::Policies) {
                DrawColouredButton(item, kGrey, form_.Font(SmallBold));
            }
            if (id >= MainId::FirstPicture && id < MainId::FirstPicture + 4) {
                const int index = id - MainId::FirstPicture;
                DrawPictureButton(item.hDC, item.rcItem, index, index == highlight_,
                                  (item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT),
                                  !(item.itemState & ODS_DISABLED), Shade(kYellow, COLOR_WINDOW), dpi_);
            }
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
            } else if (id == MainId::Blocked) {
                presenter_->OnMenuCommand(MenuItem::Blocked);
            } else if (id == MainId::Policies) {
                presenter_->OnPoliciesButton();
            } else if (id >= MainId::FirstPicture && id < MainId::FirstPicture + 4) {
                presenter_->OnPictureClicked(id - MainId::FirstPicture);
            }
            return 0;
        }
        case WM_MOUSEMOVE:
            OnMouseMove(POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
            return 0;
        case kTrayCallbackMessage:
            if (presenter_) presenter_->OnTrayNotification(LOWORD(lp));
            return 0;
        case WM_TIMER:
            if (wp == kFlashTimerId && onFlashTick) onFlashTick();
            if (wp == kContentTimerId && onContentTick) onContentTick();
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
        case WM_SHOWWINDOW:
            // However the window comes up, it comes up whole.
            if (wp) Build();
            break;
        case WM_DPICHANGED:
            // Moved to a monitor of another DPI: laid out again there.
            dpi_ = TakeNewDpi(hwnd(), wp, lp);
            if (built_) LayOut();
            return 0;
        case WM_SETTINGCHANGE:
        case WM_THEMECHANGED:
            if (built_) LayOut();  // text size, fonts, high contrast
            break;
        case WM_SYSCOLORCHANGE:
            if (built_) LayOut();
            break;
        case WM_DESTROY:
            ::PostQuitMessage(0);
            return 0;
        default: break;
    }
    return Default(msg, wp, lp);
}

void MainWindow::SetOptionChecked(Option option, bool checked) {
    const int index = static_cast<int>(option);
    checked_[index] = checked;
    if (!built_) return;
    ::SendMessageW(Item(MainId::FirstOption + index), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool MainWindow::OptionChecked(Option option) const {
    const int index = static_cast<int>(option);
    // Once made, the box itself: a click ticks it before the window hears.
    if (!built_) return checked_[index];
    return ::SendMessageW(Item(MainId::FirstOption + index), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void MainWindow::HidePopupOption() {
    popupHidden_ = true;
    if (!built_) return;
    const HWND box = Item(MainId::FirstOption + static_cast<int>(Option::Popup));
    ::EnableWindow(box, FALSE);
    ::ShowWindow(box, SW_HIDE);
}

void MainWindow::ApplyLock(int control, int label, bool locked) {
    ::EnableWindow(Item(control), !locked);
    const wchar_t* words = locked ? kSetByOrganisation : L"";
    if (WindowText(Item(label)) == words) return;
    form_.SetText(label, words);
}

void MainWindow::ShowLock(int control, int label, bool locked) {
    if (!built_) return;
    const bool had = WindowText(Item(label)) == kSetByOrganisation;
    ApplyLock(control, label, locked);
    if (had != locked) LayOut();  // wider for the words, or narrow again without them
}

void MainWindow::SetOptionLocked(Option option, bool locked) {
    const int index = static_cast<int>(option);
    optionLocked_[index] = locked;
    ShowLock(MainId::FirstOption + index, MainId::FirstLock + index, locked);
}

void MainWindow::SetActivationLocked(bool locked) {
    activationLocked_ = locked;
    ShowLock(MainId::Command1, MainId::ActivationLock, locked);
    menu_.SetActivateEnabled(!locked);
}

void MainWindow::ApplyOffers() {
    ::EnableWindow(Item(MainId::TellAFriend), friendOffered_);
    for (const int picture : {2, 3}) ::EnableWindow(Item(MainId::FirstPicture + picture), cleanersOffered_);
}

void MainWindow::SetOffered(Offer what, bool offered) {
    if (what == Offer::TellAFriend) {
        friendOffered_ = offered;
        menu_.SetEnabled(MenuItem::Friend, offered);
    } else {
        cleanersOffered_ = offered;
        menu_.SetEnabled(MenuItem::Cookies, offered);
        menu_.SetEnabled(MenuItem::History, offered);
    }
    if (built_) ApplyOffers();
}

void MainWindow::ShowPoliciesButton(bool shown) {
    policiesShown_ = shown;
    if (!built_) return;
    const HWND button = Item(MainId::Policies);
    if (!shown && ::GetFocus() == button) ::SendMessageW(hwnd(), WM_NEXTDLGCTL, 0, FALSE);
    ::ShowWindow(button, shown ? SW_SHOWNA : SW_HIDE);
}

void MainWindow::SetActivation(std::string_view caption, bool active) {
    active_ = active;
    activationCaption_ = Widen(caption);
    if (!built_) return;
    ::SetWindowTextW(Item(MainId::Command1), activationCaption_.c_str());
    ::SetWindowTextW(Item(MainId::Label2), active ? L"ACTIVATED" : L"DEACTIVATED");
    ::InvalidateRect(Item(MainId::Label2), nullptr, TRUE);
    ::InvalidateRect(Item(MainId::Command1), nullptr, TRUE);
}

void MainWindow::SetHighlight(int index) {
    if (index == highlight_) return;
    const int previous = highlight_;
    highlight_ = index;
    if (!built_) return;
    for (int i : {previous, index}) {
        if (i >= 0) ::InvalidateRect(Item(MainId::FirstPicture + i), nullptr, FALSE);
    }
}

void MainWindow::ShowNormal() {
    Build();
    ::ShowWindow(hwnd(), SW_SHOWNORMAL);
    ::SetForegroundWindow(hwnd());
    focus_.Take(hwnd());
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

void MainWindow::CloseDialog(Dialog dialog) {
    if (const HWND open = dialogs_.Find(static_cast<int>(dialog))) ::PostMessageW(open, WM_CLOSE, 0, 0);
}

}  // namespace zemla::win
