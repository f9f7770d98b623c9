#include "shell/win32/art.h"

#include "ui/win32/controls.h"
#include "ui/win32/palette.h"

#include <algorithm>

namespace zemla::win {
namespace {

void Fill(HDC dc, const RECT& r, COLORREF c) {
    const UniqueBrush brush(::CreateSolidBrush(c));
    ::FillRect(dc, &r, brush.get());
}

void Text(HDC dc, const wchar_t* text, RECT r, const FontSpec& spec, COLORREF colour, UINT format,
          int dpi) {
    const UniqueFont font = MakeFont(spec, dpi);
    const HGDIOBJ old = ::SelectObject(dc, font.get());
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, colour);
    ::DrawTextW(dc, text, -1, &r, format);
    ::SelectObject(dc, old);
}

// Small glyphs for the picture buttons: each a few shapes in one colour.
void Glyph(HDC dc, int index, RECT r, COLORREF ink) {
    const UniqueBrush brush(::CreateSolidBrush(ink));
    const HGDIOBJ oldBrush = ::SelectObject(dc, brush.get());
    const HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(NULL_PEN));
    const int w = r.right - r.left, h = r.bottom - r.top;
    switch (index) {
        case 0:  // a tick box: preferences
            ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
            Fill(dc, RECT{r.left + w / 5, r.top + h / 5, r.right - w / 5, r.bottom - h / 5}, RGB(255, 255, 255));
            Fill(dc, RECT{r.left + w / 3, r.top + h / 3, r.right - w / 3, r.bottom - h / 3}, ink);
            break;
        case 1:  // lines of a list
            for (int i = 0; i < 4; ++i) {
                Fill(dc, RECT{r.left, r.top + i * h / 4, r.right, r.top + i * h / 4 + h / 8 + 1}, ink);
            }
            break;
        case 2:  // a cookie with crumbs
            ::Ellipse(dc, r.left, r.top, r.right, r.bottom);
            Fill(dc, RECT{r.left + w / 3, r.top + h / 3, r.left + w / 3 + 3, r.top + h / 3 + 3}, RGB(255, 255, 255));
            Fill(dc, RECT{r.left + w / 2 + 2, r.top + h / 2, r.left + w / 2 + 5, r.top + h / 2 + 3}, RGB(255, 255, 255));
            break;
        default: {  // a clock
            ::Ellipse(dc, r.left, r.top, r.right, r.bottom);
            Fill(dc, RECT{r.left + w / 2 - 1, r.top + h / 5, r.left + w / 2 + 1, r.top + h / 2 + 1}, RGB(255, 255, 255));
            Fill(dc, RECT{r.left + w / 2 - 1, r.top + h / 2 - 1, r.right - w / 4, r.top + h / 2 + 1}, RGB(255, 255, 255));
            break;
        }
    }
    ::SelectObject(dc, oldPen);
    ::SelectObject(dc, oldBrush);
}

}  // namespace

void DrawBanner(HDC dc, const RECT& area, int dpi) {
    Fill(dc, area, Shade(RGB(255, 255, 255), COLOR_WINDOW));
    RECT title = area;
    title.bottom = area.top + (area.bottom - area.top) * 2 / 3;
    RECT shadow = title;
    ::OffsetRect(&shadow, 2, 2);
    if (!HighContrast()) {
        Text(dc, L"ZEMLA!", shadow, {L"Arial Black", 26, FW_HEAVY, true}, RGB(200, 200, 200),
             DT_RIGHT | DT_BOTTOM | DT_SINGLELINE, dpi);
    }
    Text(dc, L"ZEMLA!", title, {L"Arial Black", 26, FW_HEAVY, true}, Shade(RGB(0xD2, 0x14, 0x14), COLOR_WINDOWTEXT),
         DT_RIGHT | DT_BOTTOM | DT_SINGLELINE, dpi);
    RECT sub = area;
    sub.top = title.bottom;
    Text(dc, L"Pop-Up Control", sub, {L"Arial", 11, FW_HEAVY}, Shade(RGB(0x40, 0x40, 0x40), COLOR_WINDOWTEXT),
         DT_RIGHT | DT_TOP | DT_SINGLELINE, dpi);
}

namespace {

constexpr const wchar_t* kPictureLabels[] = {L"View Alert\nPreferences", L"View Pop-Up\nLogging List",
                                             L"Delete Browser\nCookies", L"Delete Browser\nHistory"};
constexpr FontSpec kPictureFont{L"Tahoma", 8, FW_HEAVY};

// The picture's parts, from its edges in: the rounded face, the glyph, the
// text.
struct PictureMetrics {
    int insetX, insetY, glyph, pad, textRight;
    explicit PictureMetrics(int dpi)
        : insetX(TwipsToPixels(60, dpi)), insetY(TwipsToPixels(45, dpi)), glyph(TwipsToPixels(300, dpi)),
          pad(TwipsToPixels(150, dpi)), textRight(TwipsToPixels(60, dpi)) {}
};

SIZE LabelSize(HDC dc, int index, int dpi) {
    const UniqueFont font = MakeFont(kPictureFont, dpi);
    const HGDIOBJ old = ::SelectObject(dc, font.get());
    RECT r{0, 0, 0, 0};
    ::DrawTextW(dc, kPictureLabels[index], -1, &r, DT_CALCRECT | DT_LEFT | DT_NOPREFIX);
    ::SelectObject(dc, old);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

}  // namespace

const wchar_t* PictureButtonName(int index) {
    static constexpr const wchar_t* kNames[] = {L"View Alert Preferences", L"View Pop-Up Logging List",
                                                L"Delete Browser Cookies", L"Delete Browser History"};
    return kNames[index];
}

SIZE PictureButtonSize(HDC dc, int index, int dpi) {
    const PictureMetrics m(dpi);
    const SIZE label = LabelSize(dc, index, dpi);
    return SIZE{2 * m.insetX + 2 * m.pad + m.glyph + label.cx + m.textRight,
                2 * m.insetY + std::max<LONG>(m.glyph, label.cy) + m.pad / 2};
}

void DrawPictureButton(HDC dc, const RECT& area, int index, bool highlighted, bool focused, bool enabled,
                       COLORREF back, int dpi) {
    const bool contrast = HighContrast();
    highlighted = highlighted && enabled;
    COLORREF face = contrast ? ::GetSysColor(highlighted ? COLOR_HIGHLIGHT : COLOR_BTNFACE)
                             : highlighted ? RGB(255, 255, 255) : RGB(0xF8, 0xD0, 0x40);
    COLORREF border = contrast ? ::GetSysColor(COLOR_BTNTEXT)
                               : highlighted ? RGB(0xD2, 0x14, 0x14) : RGB(0xB0, 0x80, 0x10);
    COLORREF ink = contrast ? ::GetSysColor(highlighted ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT)
                            : highlighted ? RGB(0xD2, 0x14, 0x14) : RGB(0x60, 0x40, 0x00);
    if (!enabled) {
        face = contrast ? ::GetSysColor(COLOR_BTNFACE) : RGB(0xF6, 0xE6, 0xB0);
        border = contrast ? ::GetSysColor(COLOR_GRAYTEXT) : RGB(0xC8, 0xB4, 0x80);
        ink = contrast ? ::GetSysColor(COLOR_GRAYTEXT) : RGB(0xA8, 0x98, 0x78);
    }
    const PictureMetrics m(dpi);
    Fill(dc, area, back);

    RECT r = area;
    ::InflateRect(&r, -m.insetX, -m.insetY);
    const UniqueBrush brush(::CreateSolidBrush(face));
    const UniquePen pen(::CreatePen(PS_SOLID, std::max(1, TwipsToPixels(30, dpi)), border));
    const HGDIOBJ oldBrush = ::SelectObject(dc, brush.get());
    const HGDIOBJ oldPen = ::SelectObject(dc, pen.get());
    const int round = TwipsToPixels(180, dpi);
    ::RoundRect(dc, r.left, r.top, r.right, r.bottom, round, round);
    ::SelectObject(dc, oldPen);
    ::SelectObject(dc, oldBrush);

    const int mid = (r.top + r.bottom) / 2;
    Glyph(dc, index, RECT{r.left + m.pad, mid - m.glyph / 2, r.left + m.pad + m.glyph, mid + m.glyph / 2}, ink);

    RECT text = r;
    text.left += m.pad * 2 + m.glyph;
    text.right -= m.textRight;
    const SIZE label = LabelSize(dc, index, dpi);
    text.top = mid - label.cy / 2;
    Text(dc, kPictureLabels[index], text, kPictureFont, ink, DT_LEFT | DT_NOPREFIX, dpi);

    // Reached by Tab: the keyboard's place shows.
    if (focused) {
        RECT focus = r;
        ::InflateRect(&focus, -TwipsToPixels(45, dpi), -TwipsToPixels(30, dpi));
        ::SetTextColor(dc, ink);
        ::DrawFocusRect(dc, &focus);
    }
}

UniqueBitmap MakeMenuPicture(int picture, int size) {
    const HDC screen = ::GetDC(nullptr);
    UniqueBitmap bitmap(::CreateCompatibleBitmap(screen, size, size));
    const HDC dc = ::CreateCompatibleDC(screen);
    ::ReleaseDC(nullptr, screen);
    const HGDIOBJ old = ::SelectObject(dc, bitmap.get());
    const RECT all{0, 0, size, size};
    Fill(dc, all, ::GetSysColor(COLOR_MENU));

    const COLORREF red = RGB(0xD2, 0x14, 0x14), green = RGB(0x10, 0x90, 0x20), blue = RGB(0x30, 0x50, 0xA0);
    const int s = size;
    auto line = [&](COLORREF c, int width, POINT a, POINT b) {
        const UniquePen pen(::CreatePen(PS_SOLID, width, c));
        const HGDIOBJ o = ::SelectObject(dc, pen.get());
        ::MoveToEx(dc, a.x, a.y, nullptr);
        ::LineTo(dc, b.x, b.y);
        ::SelectObject(dc, o);
    };
    switch (picture) {
        case 1:  // an envelope: tell a friend
            Fill(dc, RECT{1, s / 4, s - 1, s - s / 4}, blue);
            Fill(dc, RECT{2, s / 4 + 1, s - 2, s - s / 4 - 1}, RGB(255, 255, 255));
            line(blue, 1, {2, s / 4 + 1}, {s / 2, s / 2 + 1});
            line(blue, 1, {s / 2, s / 2 + 1}, {s - 2, s / 4 + 1});
            break;
        case 2:  // a cookie
            Glyph(dc, 2, RECT{1, 1, s - 1, s - 1}, RGB(0xA0, 0x60, 0x20));
            break;
        case 3:  // a clock
            Glyph(dc, 3, RECT{1, 1, s - 1, s - 1}, blue);
            break;
        case 4:  // a window
            Fill(dc, RECT{1, 2, s - 1, s - 2}, blue);
            Fill(dc, RECT{2, 5, s - 2, s - 3}, RGB(255, 255, 255));
            break;
        case 5:  // a tick box
            Glyph(dc, 0, RECT{2, 2, s - 2, s - 2}, blue);
            break;
        case 6:  // a list
            Glyph(dc, 1, RECT{2, 2, s - 2, s - 2}, blue);
            break;
        case 7:  // red cross: blocking off
            line(red, 2, {3, 3}, {s - 3, s - 3});
            line(red, 2, {s - 3, 3}, {3, s - 3});
            break;
        case 8:  // green tick: blocking on
            line(green, 2, {2, s / 2}, {s / 2 - 1, s - 4});
            line(green, 2, {s / 2 - 1, s - 4}, {s - 2, 3});
            break;
        case 9:  // a question mark
            Text(dc, L"?", RECT{0, 0, s, s}, {L"Arial", s * 0.6, FW_HEAVY}, blue,
                 DT_CENTER | DT_VCENTER | DT_SINGLELINE, 96);
            break;
        default:  // a door: exit
            Fill(dc, RECT{s / 4, 1, s - s / 4, s - 1}, RGB(0x80, 0x50, 0x20));
            Fill(dc, RECT{s - s / 4 - 3, s / 2, s - s / 4 - 1, s / 2 + 2}, RGB(0xF0, 0xD0, 0x40));
            break;
    }
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    return bitmap;
}

}  // namespace zemla::win
