#pragma once
// A window's controls laid out from a table in twips, then grown to their
// captions: the text decides the size, measured with the control's own font
// at the window's DPI, so no caption is ever cut whatever face the system
// hands back or how large the user's text is. What grows pushes what lies to
// its right along and what lies below down, and the window grows to hold it.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/win32/unique_handle.h"
#include "ui/layout.h"
#include "ui/win32/controls.h"

namespace zemla::win {

namespace Fit {
inline constexpr unsigned None = 0;
inline constexpr unsigned Caption = 1;       // grows to its caption
inline constexpr unsigned StretchRight = 2;  // reaches the client's right margin
}  // namespace Fit

struct ControlSpec {
    int id = 0;
    const wchar_t* className = L"STATIC";
    std::wstring text;
    DWORD style = 0;
    TwipsRect place;
    int font = 0;  // index into the form's fonts
    unsigned fit = Fit::Caption;
    // Other captions the control shows at run time: it is sized for the widest.
    std::vector<std::wstring> alsoShows;
    // The size a control that draws itself needs, when its caption alone
    // does not say (a picture button).
    std::function<SIZE(HDC dc, int dpi)> measure;
    // Made only once it has words: a note most runs never show costs no
    // window until then.
    bool onlyWithText = false;
};

class Form {
public:
    // Creates the controls in table order, which is the tab order, each
    // where the table puts it at the parent's DPI.
    void Create(HWND parent, std::vector<ControlSpec> specs);
    // Makes the fonts for `dpi`, places every control from its twips, grows
    // it to its caption and returns the client size that holds them all,
    // never smaller than `designClient`.
    SIZE Place(int dpi, const TwipsRect& designClient, const std::vector<FontSpec>& fonts);

    // Where a control goes at the next placing, in twips.
    void Move(int id, const TwipsRect& place);
    // Shows `text` in the control, making it if it waited for words; true
    // when it no longer fits (or was just made) and the form wants placing
    // again.
    bool SetText(int id, const std::wstring& text);

    HFONT Font(int index) const { return fonts_.at(static_cast<std::size_t>(index)).get(); }
    HWND Control(int id) const;
    // Where a control was placed, in client pixels.
    RECT Placed(int id) const;

private:
    HWND Make(std::size_t index, const RECT& r);
    // Moved or sized only when it is not already there: each move costs the
    // control its messages and a trip to the window server.
    void MoveTo(std::size_t index, const RECT& r);

    int dpi_ = 96;
    HWND parent_ = nullptr;
    std::vector<ControlSpec> specs_;
    std::vector<HWND> controls_;
    std::vector<RECT> placed_;
    std::vector<UniqueFont> fonts_;
};

// The size a control's caption needs with its font at `dpi`: text, plus the
// box of a check box or radio button, plus a push button's margins.
SIZE CaptionSize(HWND control, const std::wstring& text, int dpi);
// The same, measured on `dc` (any screen device context of the thread).
SIZE CaptionSize(HDC dc, HWND control, const std::wstring& text, int dpi);

// The standard height of a check box or radio button, 10 dialog units,
// for a font `fontHeight` pixels tall (a dialog unit is an eighth of it).
int StandardCheckHeight(int fontHeight);

}  // namespace zemla::win
