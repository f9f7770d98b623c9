#pragma once
// A report-view list whose rows live in the program, not in the control:
// the control asks for the text of what it shows, so ten thousand rows
// load as fast as ten.
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/layout.h"

namespace zemla::win {

struct ListColumn {
    const wchar_t* title;
    int widthTwips;
};

class VirtualListView {
public:
    // The style a form gives the list: report view, rows kept here.
    static constexpr DWORD kStyle = LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP;
    // Takes over a list view the form made, with its columns in twips.
    void Attach(HWND list, std::vector<ListColumn> columns);
    // The columns' widths at `dpi`, never narrower than their titles.
    void ApplyDpi(int dpi);
    HWND hwnd() const { return hwnd_; }

    // A new set of rows: nothing selected.
    void SetCount(std::size_t rows);
    // More (or fewer) rows of the same list: the selection and the scroll
    // position stay.
    void Resize(std::size_t rows);
    void RedrawRows(std::size_t first, std::size_t count);
    std::optional<std::size_t> Selected() const;
    void Select(std::size_t row);
    void SelectAll(bool selected);
    std::vector<std::size_t> SelectedRows() const;
    void RedrawRow(std::size_t row);
    bool IsSelected(std::size_t row) const;
    void SetSelected(std::size_t row, bool selected);
    std::size_t Count() const;
    // The first row in view; the list scrolled so that `row` comes first
    // (or as near as the rows below it allow).
    std::size_t TopRow() const;
    void ScrollToTop(std::size_t row);

    std::function<std::wstring(std::size_t row, int column)> text;
    std::function<COLORREF(std::size_t row)> colour;  // text colour; unset: the default
    std::function<void()> onSelectionChanged;

    // The parent hands its WM_NOTIFY messages over; true when handled.
    bool OnNotify(const NMHDR& header, LRESULT& result);

private:
    HWND hwnd_ = nullptr;
    std::vector<ListColumn> columns_;
    std::wstring buffer_;
};

}  // namespace zemla::win
