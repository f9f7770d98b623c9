#include "engine/win32/prompt_window.h"

#include "engine/popup_prompt.h"
#include "platform/win32/wide.h"
#include "ui/win32/controls.h"
#include "ui/win32/message_loop.h"
#include "ui/win32/palette.h"

#include <algorithm>

namespace zemla::win {
namespace {

constexpr TwipsRect kClient{0, 0, 4410, 1935};
constexpr TwipsRect kUrl{1290, 480, 2235, 0};
// The grey shadow sits just below and right of the address, wrapped at the
// same width so the two line up word for word.
constexpr int kShadowDx = 30, kShadowDy = 15;
constexpr int kButtonsTop = 1080;
constexpr TwipsRect kRemember{840, 1560, 3135, 255};
constexpr TwipsRect kForPage{1080, 1830, 2895, 255};
constexpr TwipsRect kForSite{1080, 2085, 2895, 255};
constexpr int kScopeRow = 270;  // each scope button's extra height
// The program a hosted browser runs in, above the address.
constexpr TwipsRect kProgram{120, 150, 4170, 225};
// Where the window would go, when the browser said: one line above the
// buttons, cut short with an ellipsis.
constexpr TwipsRect kDestination{120, kButtonsTop - 300, 4170, 225};
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_DLGMODALFRAME;
constexpr UINT kText = DT_CENTER | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX;

}  // namespace

void PromptWindow::ShowModal() {
    const PopupDecision::Asking asking = decision_ ? decision_->AskingAbout() : PopupDecision::Asking{};
    subject_.emplace(host_.WebUrl(), asking.program);
    // With the user's rules locked off, no rule is offered at all.
    offerRules_ = asking.userRules;
    url_ = Widen(subject_->page);
    destination_ = host_.Destination().empty() ? L"" : L"Opens " + Widen(host_.Destination());
    program_ = subject_->program ? L"In " + Widen(subject_->program->name) : L"";
    Register(L"ZemlaPrompt", nullptr, nullptr);
    if (!CreateAs(L"ZemlaPrompt", L"Popup Detected!", kStyle, kExStyle, 100, 100, owner_)) return;
    // At the DPI of the monitor it opens on.
    dpi_ = WindowDpi(hwnd());
    enum Font { Buttons, Label, Address };
    const bool scopes = offerRules_ && (subject_->site || subject_->program);
    std::vector<ControlSpec> controls{
        {PromptId::Block, L"BUTTON", L"Block", BS_OWNERDRAW | WS_TABSTOP, {3000, kButtonsTop, 1155, 420}, Buttons},
        {PromptId::Allow, L"BUTTON", L"Allow", BS_OWNERDRAW | WS_TABSTOP, {1680, kButtonsTop, 1155, 420}, Buttons},
        // A label of its own, so that a screen reader reads the address
        // out; drawn here.
        {PromptId::Address, L"STATIC", url_, SS_OWNERDRAW | SS_NOPREFIX, kUrl, Address, Fit::None},
    };
    if (offerRules_) {
        // The box carries its caption: a click on the words ticks it, a
        // screen reader names it. With a site or a program to choose, the
        // scope follows in buttons of its own.
        controls.insert(controls.begin() + 2,
                        {PromptId::Remember, L"BUTTON",
                         scopes ? L"Remember my selection" : L"Remember my selection for this page",
                         BS_AUTOCHECKBOX | WS_TABSTOP, kRemember, Label});
    }
    if (!destination_.empty()) {
        // Drawn with the picture; a label of its own for screen readers.
        controls.push_back({PromptId::Destination, L"STATIC", destination_, SS_OWNERDRAW | SS_NOPREFIX,
                            kDestination, Label, Fit::None});
    }
    if (!program_.empty()) {
        controls.push_back({PromptId::Program, L"STATIC", program_, SS_OWNERDRAW | SS_NOPREFIX, kProgram, Label,
                            Fit::None});
    }
    if (scopes) {
        controls.push_back({PromptId::ForPage, L"BUTTON", L"for this page",
                            BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, kForPage, Label});
        if (subject_->site) {
            controls.push_back({PromptId::ForSite, L"BUTTON",
                                L"for the whole site (" + Widen(*subject_->site) + L")", BS_AUTORADIOBUTTON,
                                kForSite, Label});
        }
        if (subject_->program) {
            controls.push_back({PromptId::ForProgram, L"BUTTON",
                                L"for this program (" + Widen(subject_->program->name) + L")", BS_AUTORADIOBUTTON,
                                kForSite, Label});
        }
    }
    form_.Create(hwnd(), std::move(controls));
    if (scopes) ::CheckDlgButton(hwnd(), PromptId::ForPage, BST_CHECKED);
    LayOut();
    SetWindowTopMost(hwnd(), true);
    ::ShowWindow(hwnd(), SW_SHOWNORMAL);
    ::SetForegroundWindow(hwnd());
    ::SetFocus(form_.Control(PromptId::Block));

    // The rest of the program takes no input meanwhile; messages and browser
    // events go on being handled.
    const bool ownerWasEnabled = owner_ && ::IsWindowEnabled(owner_);
    if (ownerWasEnabled) ::EnableWindow(owner_, FALSE);
    TakeDialogKeys(hwnd());
    const HWND prompt = hwnd();
    if (onShown) onShown(prompt);
    // Ends however the prompt closes, so the browser waiting for this
    // decision gets its answer at once.
    RunModalLoop(prompt);
    if (ownerWasEnabled && ::IsWindow(owner_)) ::EnableWindow(owner_, TRUE);
}

void PromptWindow::LayOut() {
    white_.reset(::CreateSolidBrush(Shade(RGB(255, 255, 255), COLOR_WINDOW)));
    const std::vector<FontSpec> fonts{{L"MS Sans Serif", 8}, {L"Arial", 9}, {L"Arial", 8.25, FW_BOLD}};

    // A long address wraps; when it needs more room than there is above the
    // buttons, the prompt grows rather than letting it run under them.
    const UniqueFont urlFont = MakeFont(fonts[2], dpi_);
    const HDC dc = ::GetDC(hwnd());
    const HGDIOBJ old = ::SelectObject(dc, urlFont.get());
    RECT r = ToRect(kUrl, dpi_);
    ::DrawTextW(dc, url_.c_str(), -1, &r, kText | DT_CALCRECT);
    ::SelectObject(dc, old);
    ::ReleaseDC(hwnd(), dc);
    urlBottom_ = r.bottom;
    // The destination's line needs its room below the address too.
    const int destinationRows = destination_.empty() ? 0 : kButtonsTop - kDestination.top;
    const int room = TwipsToPixels(kButtonsTop - 120 - destinationRows, dpi_) - r.top;
    const int grow = ::MulDiv(std::max(0, static_cast<int>(r.bottom - r.top) - room), 1440, dpi_);
    form_.Move(PromptId::Block, {3000, kButtonsTop + grow, 1155, 420});
    form_.Move(PromptId::Allow, {1680, kButtonsTop + grow, 1155, 420});
    if (offerRules_) {
        form_.Move(PromptId::Remember, {kRemember.left, kRemember.top + grow, kRemember.width, kRemember.height});
    }
    if (!destination_.empty()) {
        form_.Move(PromptId::Destination,
                   {kDestination.left, kDestination.top + grow, kDestination.width, kDestination.height});
    }
    // The scopes one below the other: the page, the site, the program.
    int scope = 0;
    if (offerRules_ && (subject_->site || subject_->program)) {
        for (const int id : {PromptId::ForPage, PromptId::ForSite, PromptId::ForProgram}) {
            if (!form_.Control(id)) continue;
            form_.Move(id, {kForPage.left, kForPage.top + grow + scope, kForPage.width, kForPage.height});
            scope += kScopeRow;
        }
    }
    const SIZE client = form_.Place(dpi_, {0, 0, kClient.width, kClient.height + grow + scope}, fonts);
    // The address's label covers the address and its shadow.
    const RECT address = ToRect(kUrl, dpi_);
    ::SetWindowPos(form_.Control(PromptId::Address), nullptr, address.left, address.top,
                   address.right - address.left + TwipsToPixels(kShadowDx, dpi_),
                   urlBottom_ - address.top + TwipsToPixels(kShadowDy, dpi_), SWP_NOZORDER | SWP_NOACTIVATE);

    RECT outer{0, 0, client.cx, client.cy};
    ::AdjustWindowRectEx(&outer, kStyle, FALSE, kExStyle);
    const int width = outer.right - outer.left, height = outer.bottom - outer.top;
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    ::SetWindowPos(hwnd(), nullptr, work.left + (work.right - work.left - width) / 2,
                   work.top + (work.bottom - work.top - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    ::InvalidateRect(hwnd(), nullptr, TRUE);
}

void PromptWindow::Answer(bool block) {
    const bool remember =
        ::SendDlgItemMessageW(hwnd(), PromptId::Remember, BM_GETCHECK, 0, 0) == BST_CHECKED;
    RuleScope scope = RuleScope::Page;
    if (::IsDlgButtonChecked(hwnd(), PromptId::ForSite) == BST_CHECKED) scope = RuleScope::Site;
    if (::IsDlgButtonChecked(hwnd(), PromptId::ForProgram) == BST_CHECKED) scope = RuleScope::Program;
    RegStatus stored = RegStatus::Ok;
    if (rememberElsewhere) {
        host_.SetShouldBlock(block);
        if (remember && !rememberElsewhere(block, scope)) stored = RegStatus::Failed;
    } else {
        stored = AnswerPrompt(block, remember, scope, host_, *subject_, store_);
    }
    if (stored != RegStatus::Ok) {
        later_.Post([this, text = NotRememberedText(subject_->For(scope), stored)] {
            messages_.Inform(text, "Popup Detected!", MessageIcon::Exclamation);
        });
    }
    ::DestroyWindow(hwnd());
}

void PromptWindow::PaintPicture(HDC dc) const {
    RECT client;
    ::GetClientRect(hwnd(), &client);
    ::FillRect(dc, &client, white_.get());
    // A soft band behind the address, as deep as the address runs.
    int bandHeight = std::max(::MulDiv(72, dpi_, 96), urlBottom_ + ::MulDiv(6, dpi_, 96));
    RECT destination{};
    if (!destination_.empty()) {
        ::GetWindowRect(form_.Control(PromptId::Destination), &destination);
        ::MapWindowPoints(nullptr, hwnd(), reinterpret_cast<POINT*>(&destination), 2);
        bandHeight = std::max<int>(bandHeight, destination.bottom + ::MulDiv(2, dpi_, 96));
    }
    for (int i = 0; !HighContrast() && i < 24; ++i) {
        const UniqueBrush band(::CreateSolidBrush(RGB(255, 255 - i * 2, 240 - i * 4)));
        RECT stripe{client.left, client.top + ::MulDiv(bandHeight, i, 24), client.right,
                    client.top + ::MulDiv(bandHeight, i + 1, 24)};
        ::FillRect(dc, &stripe, band.get());
    }
    const HGDIOBJ old = ::SelectObject(dc, form_.Font(2));
    ::SetBkMode(dc, TRANSPARENT);
    if (!HighContrast()) {
        RECT shadow = ToRect(kUrl, dpi_);
        shadow.bottom = client.bottom;
        ::OffsetRect(&shadow, TwipsToPixels(kShadowDx, dpi_), TwipsToPixels(kShadowDy, dpi_));
        ::SetTextColor(dc, Bgr(0x00808080));
        ::DrawTextW(dc, url_.c_str(), -1, &shadow, kText);
    }
    RECT text = ToRect(kUrl, dpi_);
    text.bottom = client.bottom;
    ::SetTextColor(dc, Shade(Bgr(0x000000FF), COLOR_WINDOWTEXT));
    ::DrawTextW(dc, url_.c_str(), -1, &text, kText);
    if (!destination_.empty()) {
        ::SelectObject(dc, form_.Font(1));
        ::SetTextColor(dc, Shade(Bgr(0x00404040), COLOR_WINDOWTEXT));
        ::DrawTextW(dc, destination_.c_str(), -1, &destination,
                    DT_CENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX | DT_VCENTER);
    }
    if (!program_.empty()) {
        RECT program = ToRect(kProgram, dpi_);
        ::SelectObject(dc, form_.Font(1));
        ::SetTextColor(dc, Shade(Bgr(0x00000000), COLOR_WINDOWTEXT));
        ::DrawTextW(dc, program_.c_str(), -1, &program,
                    DT_CENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX | DT_VCENTER);
    }
    ::SelectObject(dc, old);
}

LRESULT PromptWindow::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            const HDC dc = ::BeginPaint(hwnd(), &ps);
            PaintPicture(dc);
            ::EndPaint(hwnd(), &ps);
            return 0;
        }
        case WM_CTLCOLORSTATIC: {
            const HDC dc = reinterpret_cast<HDC>(wp);
            ::SetBkMode(dc, TRANSPARENT);
            ::SetTextColor(dc, Shade(RGB(0, 0, 0), COLOR_WINDOWTEXT));
            return reinterpret_cast<LRESULT>(white_.get());
        }
        case WM_DRAWITEM: {
            const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
            if (item.CtlID == PromptId::Address || item.CtlID == PromptId::Destination ||
                item.CtlID == PromptId::Program) {
                // The same picture, seen through the label.
                RECT place;
                ::GetWindowRect(item.hwndItem, &place);
                ::MapWindowPoints(nullptr, hwnd(), reinterpret_cast<POINT*>(&place), 2);
                POINT was;
                ::SetViewportOrgEx(item.hDC, -place.left, -place.top, &was);
                PaintPicture(item.hDC);
                ::SetViewportOrgEx(item.hDC, was.x, was.y, nullptr);
                return TRUE;
            }
            DrawColouredButton(item, kDialogButtonColour, form_.Font(0), item.CtlID == PromptId::Block);
            return TRUE;
        }
        case WM_NEXTDLGCTL:
            KeyboardFocus::MoveTo(hwnd(), wp, lp);
            return 0;
        case DM_GETDEFID:
            return MAKELRESULT(PromptId::Block, DC_HASDEFID);  // Enter blocks
        case WM_COMMAND:
            if (HIWORD(wp) == BN_CLICKED && LOWORD(wp) == PromptId::Allow) Answer(false);
            if (HIWORD(wp) == BN_CLICKED && LOWORD(wp) == PromptId::Block) Answer(true);
            // Choosing a scope is choosing to remember.
            if (HIWORD(wp) == BN_CLICKED && (LOWORD(wp) == PromptId::ForPage || LOWORD(wp) == PromptId::ForSite ||
                                             LOWORD(wp) == PromptId::ForProgram)) {
                ::CheckDlgButton(hwnd(), PromptId::Remember, BST_CHECKED);
            }
            if (LOWORD(wp) == IDCANCEL) ::DestroyWindow(hwnd());  // Esc: allowed, nothing stored
            return 0;
        case WM_DPICHANGED:
            dpi_ = HIWORD(wp);
            LayOut();
            return 0;
        case WM_SETTINGCHANGE:
        case WM_THEMECHANGED:
        case WM_SYSCOLORCHANGE:
            LayOut();
            break;
        case WM_CLOSE:
            ::DestroyWindow(hwnd());
            return 0;
        default: break;
    }
    return Default(msg, wp, lp);
}

}  // namespace zemla::win
