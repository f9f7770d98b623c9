#include "ui/win32/list_view.h"

#include <algorithm>

#include "ui/win32/controls.h"

namespace zemla::win {

void VirtualListView::Attach(HWND list, std::vector<ListColumn> columns) {
    hwnd_ = list;
    columns_ = std::move(columns);
    ListView_SetExtendedListViewStyle(hwnd_, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    int index = 0;
    for (const auto& c : columns_) {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = const_cast<wchar_t*>(c.title);
        column.cx = TwipsToPixels(c.widthTwips, 96);
        ::SendMessageW(hwnd_, LVM_INSERTCOLUMNW, index++, reinterpret_cast<LPARAM>(&column));
    }
}

void VirtualListView::ApplyDpi(int dpi) {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const int title = ListView_GetStringWidth(hwnd_, columns_[i].title) + ::MulDiv(16, dpi, 96);
        ListView_SetColumnWidth(hwnd_, static_cast<int>(i),
                                std::max(TwipsToPixels(columns_[i].widthTwips, dpi), title));
    }
}

void VirtualListView::SetCount(std::size_t rows) {
    ListView_SetItemCountEx(hwnd_, static_cast<int>(rows), 0);
    ListView_SetItemState(hwnd_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ::InvalidateRect(hwnd_, nullptr, TRUE);
}

void VirtualListView::Resize(std::size_t rows) {
    if (rows == Count()) return;
    ListView_SetItemCountEx(hwnd_, static_cast<int>(rows), LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
}

void VirtualListView::RedrawRows(std::size_t first, std::size_t count) {
    // Only the rows on screen: the list view invalidates row by row, and a
    // batch of thousands arriving below the visible page needs no drawing.
    const std::size_t top = static_cast<std::size_t>(std::max(ListView_GetTopIndex(hwnd_), 0));
    const std::size_t page = static_cast<std::size_t>(std::max(ListView_GetCountPerPage(hwnd_), 0)) + 1;
    const std::size_t from = std::max(first, top);
    const std::size_t to = std::min(first + count, top + page);
    if (from >= to) return;
    ListView_RedrawItems(hwnd_, static_cast<int>(from), static_cast<int>(to - 1));
}

std::optional<std::size_t> VirtualListView::Selected() const {
    const int row = ListView_GetNextItem(hwnd_, -1, LVNI_SELECTED);
    if (row < 0) return std::nullopt;
    return static_cast<std::size_t>(row);
}

std::vector<std::size_t> VirtualListView::SelectedRows() const {
    std::vector<std::size_t> rows;
    for (int row = -1; (row = ListView_GetNextItem(hwnd_, row, LVNI_SELECTED)) >= 0;) {
        rows.push_back(static_cast<std::size_t>(row));
    }
    return rows;
}

void VirtualListView::Select(std::size_t row) {
    ListView_SetItemState(hwnd_, static_cast<int>(row), LVIS_SELECTED | LVIS_FOCUSED,
                          LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(hwnd_, static_cast<int>(row), FALSE);
}

void VirtualListView::SelectAll(bool selected) {
    ListView_SetItemState(hwnd_, -1, selected ? LVIS_SELECTED : 0, LVIS_SELECTED);
}

void VirtualListView::RedrawRow(std::size_t row) {
    ListView_RedrawItems(hwnd_, static_cast<int>(row), static_cast<int>(row));
}

bool VirtualListView::IsSelected(std::size_t row) const {
    return ListView_GetItemState(hwnd_, static_cast<int>(row), LVIS_SELECTED) & LVIS_SELECTED;
}

void VirtualListView::SetSelected(std::size_t row, bool selected) {
    ListView_SetItemState(hwnd_, static_cast<int>(row), selected ? LVIS_SELECTED : 0, LVIS_SELECTED);
}

std::size_t VirtualListView::Count() const {
    return static_cast<std::size_t>(ListView_GetItemCount(hwnd_));
}

std::size_t VirtualListView::TopRow() const {
    return static_cast<std::size_t>(std::max(ListView_GetTopIndex(hwnd_), 0));
}

void VirtualListView::ScrollToTop(std::size_t row) {
    const int now = ListView_GetTopIndex(hwnd_);
    RECT item{};
    // In report view the list scrolls by pixels, a row's height at a time.
    if (now < 0 || !ListView_GetItemRect(hwnd_, now, &item, LVIR_BOUNDS)) return;
    const int height = item.bottom - item.top;
    ListView_Scroll(hwnd_, 0, (static_cast<int>(row) - now) * height);
}

bool VirtualListView::OnNotify(const NMHDR& header, LRESULT& result) {
    if (header.hwndFrom != hwnd_) return false;
    switch (header.code) {
        case LVN_GETDISPINFOW: {
            auto& info = const_cast<NMLVDISPINFOW&>(reinterpret_cast<const NMLVDISPINFOW&>(header));
            if ((info.item.mask & LVIF_TEXT) && text && info.item.cchTextMax > 0) {
                buffer_ = text(static_cast<std::size_t>(info.item.iItem), info.item.iSubItem);
                lstrcpynW(info.item.pszText, buffer_.c_str(), info.item.cchTextMax);
            }
            result = 0;
            return true;
        }
        case LVN_BEGINLABELEDITW:
            result = TRUE;  // rows are never edited in place
            return true;
        case LVN_ITEMCHANGED: {
            const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
            if ((change.uChanged & LVIF_STATE) &&
                ((change.uOldState ^ change.uNewState) & LVIS_SELECTED) && onSelectionChanged) {
                onSelectionChanged();
            }
            result = 0;
            return true;
        }
        case LVN_ODSTATECHANGED:
            if (onSelectionChanged) onSelectionChanged();
            result = 0;
            return true;
        case NM_CUSTOMDRAW: {
            auto& draw = const_cast<NMLVCUSTOMDRAW&>(reinterpret_cast<const NMLVCUSTOMDRAW&>(header));
            if (!colour) return false;
            if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) {
                result = CDRF_NOTIFYITEMDRAW;
            } else if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
                draw.clrText = colour(static_cast<std::size_t>(draw.nmcd.dwItemSpec));
                result = CDRF_DODEFAULT;
            } else {
                result = CDRF_DODEFAULT;
            }
            return true;
        }
        default: return false;
    }
}

}  // namespace zemla::win
