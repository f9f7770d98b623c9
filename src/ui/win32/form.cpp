#include "ui/win32/form.h"

#include <algorithm>
#include <utility>

#include "ui/win32/common_controls.h"

namespace zemla::win {
namespace {

int Scale(int pixelsAt96, int dpi) { return ::MulDiv(pixelsAt96, dpi, 96); }

bool Overlaps(LONG a0, LONG a1, LONG b0, LONG b1) { return a0 < b1 && b0 < a1; }

SIZE TextExtent(HDC dc, const std::wstring& text, UINT flags, int width) {
    RECT r{0, 0, width, 0};
    ::DrawTextW(dc, text.c_str(), -1, &r, flags | DT_CALCRECT);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

}  // namespace

int StandardCheckHeight(int fontHeight) { return ::MulDiv(10, fontHeight, 8); }

SIZE CaptionSize(HWND control, const std::wstring& text, int dpi) {
    if (text.empty()) return SIZE{0, 0};
    const HDC dc = ::GetDC(control);
    const SIZE need = CaptionSize(dc, control, text, dpi);
    ::ReleaseDC(control, dc);
    return need;
}

SIZE CaptionSize(HDC dc, HWND control, const std::wstring& text, int dpi) {
    if (text.empty()) return SIZE{0, 0};
    wchar_t cls[32] = {};
    ::GetClassNameW(control, cls, 32);
    const DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(control, GWL_STYLE));
    const HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    const int line = metrics.tmHeight;
    SIZE need{0, 0};
    if (::lstrcmpiW(cls, L"STATIC") == 0) {
        RECT client{};
        ::GetClientRect(control, &client);
        const UINT prefix = (style & SS_NOPREFIX) ? DT_NOPREFIX : 0;
        // A label given room for more than one line wraps at its width.
        const bool wraps = !(style & SS_CENTERIMAGE) && client.bottom >= line * 9 / 5;
        // A framed label keeps a little room inside its frame.
        const int pad = (style & WS_BORDER) ? Scale(4, dpi) : 0;
        need = wraps ? TextExtent(dc, text, DT_WORDBREAK | prefix, client.right - pad)
                     : TextExtent(dc, text, DT_SINGLELINE | prefix, 0);
        need.cx += pad;
        if (style & WS_BORDER) {
            need.cx += 2 * ::GetSystemMetrics(SM_CXBORDER);
            need.cy += 2 * ::GetSystemMetrics(SM_CYBORDER);
        }
    } else if (::lstrcmpiW(cls, L"BUTTON") == 0) {
        const SIZE text_ = TextExtent(dc, text, DT_SINGLELINE, 0);
        const DWORD type = style & BS_TYPEMASK;
        if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON ||
            type == BS_3STATE || type == BS_AUTO3STATE) {
            const int box = Scale(13, dpi);
            // As tall as a dialog's standard check box (10 dialog units of
            // its font) and never less than its text with a little room:
            // descenders touching the bottom edge clip with other faces.
            const LONG tall = std::max<LONG>({box, StandardCheckHeight(line), text_.cy + Scale(4, dpi)});
            need = SIZE{box + metrics.tmAveCharWidth + text_.cx + Scale(2, dpi), tall};
        } else if (type != BS_GROUPBOX) {
            need = SIZE{text_.cx + 2 * std::max(Scale(8, dpi), static_cast<int>(metrics.tmAveCharWidth)),
                        text_.cy + Scale(8, dpi)};
        }
    }
    ::SelectObject(dc, old);
    return need;
}

void Form::Create(HWND parent, std::vector<ControlSpec> specs) {
    NeedCommonControls();
    parent_ = parent;
    specs_ = std::move(specs);
    controls_.assign(specs_.size(), nullptr);
    placed_.clear();
    const int dpi = WindowDpi(parent);
    for (std::size_t i = 0; i < specs_.size(); ++i) {
        if (!specs_[i].onlyWithText || !specs_[i].text.empty()) Make(i, ToRect(specs_[i].place, dpi));
    }
}

HWND Form::Make(std::size_t index, const RECT& r) {
    const ControlSpec& s = specs_[index];
    const HWND made = ::CreateWindowExW(0, s.className, s.text.c_str(), WS_CHILD | WS_VISIBLE | s.style, r.left,
                                        r.top, r.right - r.left, r.bottom - r.top, parent_,
                                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(s.id)),
                                        ::GetModuleHandleW(nullptr), nullptr);
    controls_[index] = made;
    if (made && s.font < static_cast<int>(fonts_.size())) {
        ::SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(Font(s.font)), FALSE);
    }
    return made;
}

void Form::MoveTo(std::size_t index, const RECT& r) {
    const HWND control = controls_[index];
    if (!control) return;
    RECT now{};
    ::GetWindowRect(control, &now);
    ::MapWindowPoints(nullptr, parent_, reinterpret_cast<POINT*>(&now), 2);
    if (::EqualRect(&now, &r)) return;
    ::SetWindowPos(control, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND Form::Control(int id) const {
    for (std::size_t i = 0; i < specs_.size(); ++i) {
        if (specs_[i].id == id) return controls_[i];
    }
    return nullptr;
}

void Form::Move(int id, const TwipsRect& place) {
    for (auto& spec : specs_) {
        if (spec.id == id) spec.place = place;
    }
}

bool Form::SetText(int id, const std::wstring& text) {
    for (std::size_t i = 0; i < specs_.size(); ++i) {
        if (specs_[i].id != id) continue;
        specs_[i].text = text;
        if (!controls_[i]) {
            if (text.empty()) return false;
            const HWND made = Make(i, i < placed_.size() ? placed_[i] : ToRect(specs_[i].place, WindowDpi(parent_)));
            // Made late, it still takes its place in the table's order: right
            // after the last control before it.
            HWND after = HWND_TOP;
            for (std::size_t j = i; j-- > 0 && after == HWND_TOP;) {
                if (controls_[j]) after = controls_[j];
            }
            if (made) ::SetWindowPos(made, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            return true;
        }
        ::SetWindowTextW(controls_[i], text.c_str());
        if (!(specs_[i].fit & Fit::Caption) || i >= placed_.size()) return false;
        const SIZE need = CaptionSize(controls_[i], text, dpi_);
        const RECT& r = placed_[i];
        return need.cx > r.right - r.left || need.cy > r.bottom - r.top;
    }
    return false;
}

RECT Form::Placed(int id) const {
    for (std::size_t i = 0; i < specs_.size(); ++i) {
        if (specs_[i].id == id) return placed_[i];
    }
    return RECT{};
}

SIZE Form::Place(int dpi, const TwipsRect& designClient, const std::vector<FontSpec>& fonts) {
    dpi_ = dpi;
    // The old fonts go only once every control holds a new one.
    std::vector<UniqueFont> old = std::exchange(fonts_, {});
    for (const auto& f : fonts) fonts_.push_back(MakeFont(f, dpi));
    const RECT design = ToRect(designClient, dpi);

    // From the table first, with the fonts in place, so that each control
    // is measured as it will show.
    placed_.clear();
    for (std::size_t i = 0; i < specs_.size(); ++i) {
        const RECT r = ToRect(specs_[i].place, dpi);
        placed_.push_back(r);
        if (!controls_[i]) continue;
        ::SendMessageW(controls_[i], WM_SETFONT, reinterpret_cast<WPARAM>(Font(specs_[i].font)), FALSE);
        MoveTo(i, r);
    }
    old.clear();
    const std::vector<RECT> designed = placed_;
    // Top to bottom, left to right: a control that grows moves its row's
    // later controls right, and everything below it down.
    std::vector<std::size_t> order(specs_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return placed_[a].top != placed_[b].top ? placed_[a].top < placed_[b].top
                                                : placed_[a].left < placed_[b].left;
    });
    const HDC dc = ::GetDC(parent_);
    for (const std::size_t i : order) {
        const auto& spec = specs_[i];
        if (!(spec.fit & Fit::Caption) || !controls_[i]) continue;
        SIZE need{0, 0};
        if (spec.measure) {
            need = spec.measure(dc, dpi);
        } else {
            std::vector<std::wstring> texts = spec.alsoShows;
            texts.push_back(spec.text);
            for (const auto& t : texts) {
                const SIZE s = CaptionSize(dc, controls_[i], t, dpi);
                need.cx = std::max(need.cx, s.cx);
                need.cy = std::max(need.cy, s.cy);
            }
        }
        RECT& r = placed_[i];
        const LONG dx = std::max<LONG>(0, need.cx - (r.right - r.left));
        const LONG dy = std::max<LONG>(0, need.cy - (r.bottom - r.top));
        if (dx) {
            // What follows in the row moves along, keeping its gap, and at
            // least a little one: two captions never run into each other.
            const LONG gap = Scale(6, dpi);
            for (std::size_t j = 0; j < placed_.size(); ++j) {
                RECT& o = placed_[j];
                if (j != i && o.left >= r.right - 1 && Overlaps(o.top, o.bottom, r.top, r.bottom)) {
                    ::OffsetRect(&o, std::max(dx, r.right + dx + gap - o.left), 0);
                }
            }
            r.right += dx;
        }
        if (dy) {
            for (std::size_t j = 0; j < placed_.size(); ++j) {
                RECT& o = placed_[j];
                if (j != i && o.top >= r.bottom - 1) ::OffsetRect(&o, 0, dy);
            }
            r.bottom += dy;
        }
    }
    ::ReleaseDC(parent_, dc);

    // Controls the table lines up in a column stay in line: when a long
    // caption pushed one along, the others in its column follow, and what
    // lies to their right with them.
    for (std::size_t i = 0; i < placed_.size(); ++i) {
        LONG column = placed_[i].left;
        for (std::size_t j = 0; j < placed_.size(); ++j) {
            if (designed[j].left == designed[i].left) column = std::max(column, placed_[j].left);
        }
        const LONG dx = column - placed_[i].left;
        if (dx == 0) continue;
        const RECT was = placed_[i];
        for (std::size_t j = 0; j < placed_.size(); ++j) {
            RECT& o = placed_[j];
            if (j == i || (o.left >= was.right - 1 && Overlaps(o.top, o.bottom, was.top, was.bottom))) {
                ::OffsetRect(&o, dx, 0);
            }
        }
    }

    // The client keeps each control's margin from its right and bottom
    // edges (none for one the design lets run to the edge).
    SIZE client{design.right, design.bottom};
    for (std::size_t i = 0; i < placed_.size(); ++i) {
        client.cx = std::max(client.cx, placed_[i].right + std::max<LONG>(0, design.right - designed[i].right));
        client.cy = std::max(client.cy, placed_[i].bottom + std::max<LONG>(0, design.bottom - designed[i].bottom));
    }
    for (std::size_t i = 0; i < specs_.size(); ++i) {
        RECT& r = placed_[i];
        if (specs_[i].fit & Fit::StretchRight) {
            const LONG margin = std::max<LONG>(0, design.right - ToRect(specs_[i].place, dpi).right);
            r.right = std::max(r.right, client.cx - margin);
        }
        MoveTo(i, r);
    }
    return client;
}

}  // namespace zemla::win
