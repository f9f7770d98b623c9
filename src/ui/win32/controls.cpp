#include "ui/win32/controls.h"

#include "ui/win32/palette.h"

namespace zemla::win {
namespace {
int g_dpiOverride = 0;
}

void SetDpiOverride(int dpi) { g_dpiOverride = dpi; }

int TakeNewDpi(HWND hwnd, WPARAM wp, LPARAM lp) {
    const RECT& suggested = *reinterpret_cast<const RECT*>(lp);
    ::SetWindowPos(hwnd, nullptr, suggested.left, suggested.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return HIWORD(wp);
}

int WindowDpi(HWND hwnd) {
    if (g_dpiOverride) return g_dpiOverride;
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpi = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpi && hwnd) {
        if (const UINT dpi = getDpi(hwnd)) return static_cast<int>(dpi);
    }
    const HDC dc = ::GetDC(hwnd);
    const int dpi = ::GetDeviceCaps(dc, LOGPIXELSY);
    ::ReleaseDC(hwnd, dc);
    return dpi > 0 ? dpi : 96;
}

UniqueFont MakeFont(const FontSpec& spec, int dpi) {
    LOGFONTW lf{};
    lf.lfHeight = -static_cast<LONG>(spec.points * dpi / 72.0 + 0.5);
    lf.lfWeight = spec.weight;
    lf.lfItalic = spec.italic;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = CLEARTYPE_QUALITY;
    lstrcpynW(lf.lfFaceName, spec.face, LF_FACESIZE);
    return UniqueFont(::CreateFontIndirectW(&lf));
}

RECT ToRect(const TwipsRect& twips, int dpi) {
    const PixelRect p = ToPixels(twips, dpi);
    return RECT{p.left, p.top, p.left + p.width, p.top + p.height};
}

SIZE OuterSize(const TwipsRect& client, DWORD style, DWORD exStyle, int dpi) {
    RECT r = ToRect(client, dpi);
    ::AdjustWindowRectEx(&r, style, FALSE, exStyle);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

void DrawColouredButton(const DRAWITEMSTRUCT& item, COLORREF face, HFONT font, bool isDefault) {
    const HDC dc = item.hDC;
    RECT r = item.rcItem;
    const bool pressed = item.itemState & ODS_SELECTED;
    const UniqueBrush brush(::CreateSolidBrush(Shade(face, COLOR_BTNFACE)));
    ::FillRect(dc, &r, brush.get());
    if (isDefault) {
        const UniqueBrush frame(::CreateSolidBrush(::GetSysColor(COLOR_WINDOWFRAME)));
        ::FrameRect(dc, &r, frame.get());
        ::InflateRect(&r, -1, -1);
    }
    ::DrawEdge(dc, &r, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    const std::wstring text = WindowText(item.hwndItem);
    const HGDIOBJ oldFont = ::SelectObject(dc, font);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, (item.itemState & ODS_DISABLED) ? ::GetSysColor(COLOR_GRAYTEXT)
                                                        : Shade(RGB(0, 0, 0), COLOR_BTNTEXT));
    if (pressed) ::OffsetRect(&r, 1, 1);
    UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    if (item.itemState & ODS_NOACCEL) format |= DT_HIDEPREFIX;
    ::DrawTextW(dc, text.c_str(), -1, &r, format);
    ::SelectObject(dc, oldFont);
    if (item.itemState & ODS_FOCUS) {
        RECT focus = item.rcItem;
        ::InflateRect(&focus, -3, -3);
        ::DrawFocusRect(dc, &focus);
    }
}

std::wstring WindowText(HWND hwnd) {
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

}  // namespace zemla::win

namespace zemla::win {

int SetWindowTopMost(HWND hwnd, bool topMost) {
    const BOOL ok = ::SetWindowPos(hwnd, topMost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return topMost ? ok : 0;
}

void PumpMessages() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

}  // namespace zemla::win
