#include "engine/win32/prompt_window.h"

#include "engine/popup_prompt.h"
#include "platform/win32/wide.h"
#include "ui/win32/controls.h"
#include "ui/win32/message_loop.h"

namespace zemla::win {
namespace {

constexpr TwipsRect kClient{0, 0, 4410, 1935};
constexpr TwipsRect kUrl{1290, 480, 2235, 0};
constexpr TwipsRect kShadow{1320, 495, 2205, 0};
constexpr int kButtonsTop = 1080;
constexpr COLORREF kBoxColour = Bgr(0x009CB8B7);
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_DLGMODALFRAME;
constexpr UINT kText = DT_CENTER | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX;

}  // namespace

void PromptWindow::ShowModal() {
    url_ = Widen(host_.WebUrl());
    grow_ = 0;
    Register(L"ZemlaPrompt", nullptr, nullptr);
    dpi_ = WindowDpi(owner_);
    if (!CreateAs(L"ZemlaPrompt", L"Popup Detected!", kStyle, kExStyle, 100, 100, owner_)) return;
    Layout();
    SetWindowTopMost(hwnd(), true);
    ::ShowWindow(hwnd(), SW_SHOWNORMAL);
    ::SetForegroundWindow(hwnd());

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

void PromptWindow::Layout() {
    urlFont_ = MakeFont({L"Arial", 8.25, FW_BOLD}, dpi_);
    labelFont_ = MakeFont({L"Arial", 9}, dpi_);
    buttonFont_ = MakeFont({L"MS Sans Serif", 8}, dpi_);
    white_.reset(::CreateSolidBrush(RGB(255, 255, 255)));
    boxBrush_.reset(::CreateSolidBrush(kBoxColour));

    // A long address wraps; when it needs more room than there is above the
    // buttons, the prompt grows rather than letting it run under them.
    const HDC dc = ::GetDC(hwnd());
    const HGDIOBJ old = ::SelectObject(dc, urlFont_.get());
    RECT r = ToRect(kUrl, dpi_);
    ::DrawTextW(dc, url_.c_str(), -1, &r, kText | DT_CALCRECT);
    ::SelectObject(dc, old);
    ::ReleaseDC(hwnd(), dc);
    const int room = TwipsToPixels(kButtonsTop - 120, dpi_) - r.top;
    grow_ = std::max(0, static_cast<int>(r.bottom - r.top) - room);

    SIZE size = OuterSize(kClient, kStyle, kExStyle, dpi_);
    size.cy += grow_;
    const int x = (::GetSystemMetrics(SM_CXSCREEN) - size.cx) / 2;
    const int y = (::GetSystemMetrics(SM_CYSCREEN) - size.cy) / 2;
    ::SetWindowPos(hwnd(), nullptr, x, y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);

    auto place = [&](TwipsRect t) {
        t.top += grow_ * 1440 / dpi_;
        return t;
    };
    CreateChild(hwnd(), L"BUTTON", L"Allow", BS_OWNERDRAW | WS_TABSTOP,
                place({1680, kButtonsTop, 1155, 420}), dpi_, PromptId::Allow, buttonFont_.get());
    CreateChild(hwnd(), L"BUTTON", L"Block", BS_OWNERDRAW | WS_TABSTOP,
                place({3000, kButtonsTop, 1155, 420}), dpi_, PromptId::Block, buttonFont_.get());
    CreateChild(hwnd(), L"BUTTON", L"", BS_AUTOCHECKBOX | WS_TABSTOP, place({840, 1560, 255, 195}),
                dpi_, PromptId::Remember, nullptr);
    CreateChild(hwnd(), L"STATIC", L"Remember my selection for this page", SS_LEFT,
                place({1200, 1560, 3150, 255}), dpi_, PromptId::RememberLabel, labelFont_.get());
}

void PromptWindow::Answer(bool block) {
    const bool remember =
        ::SendDlgItemMessageW(hwnd(), PromptId::Remember, BM_GETCHECK, 0, 0) == BST_CHECKED;
    const std::string url = host_.WebUrl();
    const RegStatus stored = AnswerPrompt(block, remember, host_, url, store_);
    if (stored != RegStatus::Ok) {
        later_.Post([this, text = NotRememberedText(url, stored)] {
            messages_.Inform(text, "Popup Detected!", MessageIcon::Exclamation);
        });
    }
    ::DestroyWindow(hwnd());
}

LRESULT PromptWindow::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            const HDC dc = ::BeginPaint(hwnd(), &ps);
            RECT client;
            ::GetClientRect(hwnd(), &client);
            ::FillRect(dc, &client, white_.get());
            // The background picture: a soft band behind the address and a
            // rule above the buttons.
            for (int i = 0; i < 24; ++i) {
                const UniqueBrush band(::CreateSolidBrush(RGB(255, 255 - i * 2, 240 - i * 4)));
                RECT stripe{client.left, client.top + i * 3, client.right, client.top + i * 3 + 3};
                ::FillRect(dc, &stripe, band.get());
            }
            const HGDIOBJ old = ::SelectObject(dc, urlFont_.get());
            ::SetBkMode(dc, TRANSPARENT);
            RECT shadow = ToRect(kShadow, dpi_);
            shadow.bottom = client.bottom;
            ::SetTextColor(dc, Bgr(0x00808080));
            ::DrawTextW(dc, url_.c_str(), -1, &shadow, kText);
            RECT text = ToRect(kUrl, dpi_);
            text.bottom = client.bottom;
            ::SetTextColor(dc, Bgr(0x000000FF));
            ::DrawTextW(dc, url_.c_str(), -1, &text, kText);
            ::SelectObject(dc, old);
            ::EndPaint(hwnd(), &ps);
            return 0;
        }
        case WM_CTLCOLORSTATIC: {
            const HDC dc = reinterpret_cast<HDC>(wp);
            ::SetBkMode(dc, TRANSPARENT);
            if (::GetDlgCtrlID(reinterpret_cast<HWND>(lp)) == PromptId::Remember) {
                return reinterpret_cast<LRESULT>(boxBrush_.get());
            }
            return reinterpret_cast<LRESULT>(white_.get());
        }
        case WM_DRAWITEM:
            DrawColouredButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lp), kDialogButtonColour,
                               buttonFont_.get());
            return TRUE;
        case WM_COMMAND:
            if (HIWORD(wp) == BN_CLICKED && LOWORD(wp) == PromptId::Allow) Answer(false);
            if (HIWORD(wp) == BN_CLICKED && LOWORD(wp) == PromptId::Block) Answer(true);
            if (LOWORD(wp) == IDCANCEL) ::DestroyWindow(hwnd());  // Esc: allowed, nothing stored
            return 0;
        case WM_CLOSE:
            ::DestroyWindow(hwnd());
            return 0;
        default: break;
    }
    return Default(msg, wp, lp);
}

}  // namespace zemla::win
