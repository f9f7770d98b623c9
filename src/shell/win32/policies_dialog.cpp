#include "shell/win32/policies_dialog.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/win32/wide.h"

namespace zemla::win {

bool PoliciesDialog::Create(HWND owner) {
    enum Font { Text };
    const std::wstring none = Widen(kNoPolicies), intro = Widen(kPoliciesIntro);
    if (!CreateTool(owner, L"ZemlaPolicies", L"Policies", {0, 0, 9600, 3960},
                    {
                        {PoliciesId::Intro, L"STATIC", intro, SS_LEFT | SS_NOPREFIX, {120, 120, 9360, 255}, Text,
                         Fit::Caption | Fit::StretchRight, {none}},
                        {PoliciesId::List, WC_LISTVIEWW, L"Policies in force", VirtualListView::kStyle | LVS_SINGLESEL,
                         {120, 480, 9360, 2880}, Text, Fit::None},
                        {PoliciesId::Close, L"BUTTON", L"Close", BS_DEFPUSHBUTTON | WS_TABSTOP,
                         {8160, 3480, 1320, 345}, Text},
                    },
                    {{L"Arial", 8.25}})) {
        return false;
    }
    defaultButton_ = PoliciesId::Close;
    list_.Attach(form_.Control(PoliciesId::List),
                 {{L"Policy", 2280}, {L"Value", 3000}, {L"Set for", 900}, {L"Note", 2880}});
    list_.text = [this](std::size_t row, int column) {
        if (row >= rows_.size()) return std::wstring();
        const PolicyRow& r = rows_[row];
        switch (column) {
            case 0: return Widen(r.policy);
            case 1: return Widen(r.value);
            case 2: return Widen(r.from);
            default: return Widen(r.note);
        }
    };
    AfterLayOut();
    Refresh();
    return true;
}

// Each column as wide as its longest text, so that nothing is cut; the list
// scrolls sideways when the whole no longer fits.
void PoliciesDialog::AfterLayOut() {
    list_.ApplyDpi(dpi_);
    if (!list_.text) return;
    const int pad = ::MulDiv(16, dpi_, 96);
    for (int column = 0; column < 4; ++column) {
        int widest = ListView_GetColumnWidth(list_.hwnd(), column);
        for (std::size_t row = 0; row < rows_.size(); ++row) {
            widest = std::max(widest, ListView_GetStringWidth(list_.hwnd(), list_.text(row, column).c_str()) + pad);
        }
        ListView_SetColumnWidth(list_.hwnd(), column, widest);
    }
}

void PoliciesDialog::Refresh() {
    rows_ = PolicyRows(policies_);
    if (form_.SetText(PoliciesId::Intro, Widen(rows_.empty() ? kNoPolicies : kPoliciesIntro))) LayOut();
    list_.SetCount(rows_.size());
    AfterLayOut();
    if (!rows_.empty()) list_.Select(0);  // the keyboard starts on a row
}

LRESULT PoliciesDialog::DialogMessage(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NOTIFY) {
        LRESULT result = 0;
        if (list_.OnNotify(*reinterpret_cast<const NMHDR*>(lp), result)) return result;
    }
    if ((msg == WM_COMMAND && LOWORD(wp) == PoliciesId::Close && HIWORD(wp) == BN_CLICKED) || msg == WM_CLOSE) {
        ::DestroyWindow(hwnd());
        return 0;
    }
    return Default(msg, wp, lp);
}

}  // namespace zemla::win
