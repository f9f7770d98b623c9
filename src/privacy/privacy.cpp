#include "privacy/privacy.h"

#include <algorithm>
#include <cctype>

namespace zemla {
namespace {

bool ContainsNoCase(std::string_view text, std::string_view part) {
    const auto it = std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return it != text.end();
}

}  // namespace

bool IsHiddenCookieName(std::string_view name) {
    return ContainsNoCase(name, "index.dat") || ContainsNoCase(name, "..");
}

// --- cookies -------------------------------------------------------------

void CookiesPresenter::Load() {
    folder_ = registry_.GetRegistryValue(Root::CurrentUser, kShellFoldersKey, "Cookies");
    view_.SetFolderText(folder_);
    EnumCookies(folder_);
    OnTimer();
}

void CookiesPresenter::EnumCookies(std::string path) {
    if (path.empty() || path.back() != '\\') path += '\\';
    rows_.clear();
    const std::string folder = path.substr(0, path.size() - 1);
    for (auto& name : files_.ListFiles(folder)) {
        if (IsHiddenCookieName(name)) continue;
        rows_.push_back(CookieRow{name, path + name});
    }
    view_.SetRows(rows_);
    if (!rows_.empty()) view_.SetSelected(rows_.size() - 1, true);
}

void CookiesPresenter::SelectAll() {
    for (std::size_t i = 0; i < view_.RowCount(); ++i) view_.SetSelected(i, true);
}

void CookiesPresenter::SelectNone() {
    for (std::size_t i = 0; i < view_.RowCount(); ++i) view_.SetSelected(i, false);
}

void CookiesPresenter::InvertSelection() {
    for (std::size_t i = 0; i < view_.RowCount(); ++i) view_.SetSelected(i, !view_.IsSelected(i));
}

void CookiesPresenter::DeleteCookies() {
    if (!messages_.AskYesNo("Are you sure you wish to delete the selected cookies?", "Delete Cookies",
                            MessageIcon::Question)) {
        return;
    }
    // From the last row up, so the rows still to visit keep their places.
    for (std::size_t i = view_.RowCount(); i-- > 0;) {
        if (i >= rows_.size() || rows_[i].name.empty() || !view_.IsSelected(i)) continue;
        const std::string folder = rows_[i].path.substr(0, rows_[i].path.size() - rows_[i].name.size() - 1);
        DeleteOutcome outcome = files_.Delete(folder, rows_[i].name);
        if (outcome == DeleteOutcome::AccessDenied) {
            files_.MakeNormal(folder, rows_[i].name);
            outcome = files_.Delete(folder, rows_[i].name);
        }
        if (outcome == DeleteOutcome::Deleted) {
            rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(i));
            view_.RemoveRow(i);
        }
    }
}

void CookiesPresenter::OnTimer() {
    view_.SetTotal("Total number of cookies: " + std::to_string(view_.RowCount()));
}

// --- history -------------------------------------------------------------

void HistoryPresenter::Load(IHistorySource* source) {
    source_ = source;
    view_.SetFolderText(registry_.GetRegistryValue(Root::CurrentUser, kShellFoldersKey, "History"));
    Fill();
    OnTimer();
}

void HistoryPresenter::Fill() {
    if (!source_) {
        view_.SetRows({});
        view_.SetNotice(std::string(kHistoryUnavailable));
        return;
    }
    try {
        view_.SetRows(source_->Rows());
        view_.SetNotice("");
    } catch (const HistoryError&) {
        view_.SetRows({});
        view_.SetNotice(std::string(kHistoryUnavailable));
    }
}

void HistoryPresenter::DeleteHistory() {
    if (!messages_.AskYesNo("Are you sure you wish to delete the history?", "Delete History",
                            MessageIcon::Question)) {
        return;
    }
    if (source_) {
        try {
            source_->Clear();
        } catch (const HistoryError&) {
            // Skipped: the list shows what the store still holds.
        }
    }
    Fill();
}

void HistoryPresenter::OnTimer() {
    view_.SetTotal("Total number of history URLs: " + std::to_string(view_.RowCount()));
}

}  // namespace zemla
