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

namespace {

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::vector<std::string_view> Components(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const auto cut = path.find_first_of("\\/");
        if (cut != 0) parts.push_back(path.substr(0, cut));
        if (cut == std::string_view::npos) break;
        path.remove_prefix(cut + 1);
    }
    return parts;
}

}  // namespace

std::string CookieFolderProblem(const std::string& path, ICookieFiles& files) {
    if (path.empty() || path == kNotFound) return "No cookie folder is set for this user.";
    const bool drive = path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == ':' &&
                       (path[2] == '\\' || path[2] == '/');
    const bool share = path.size() > 2 && path[0] == '\\' && path[1] == '\\';
    if (!drive && !share) return "The cookie folder is not a full path: " + path;
    const auto parts = Components(path);
    for (const auto& part : parts) {
        if (part == "." || part == "..") return "The cookie folder is not a plain path: " + path;
    }
    // C:\ (one part) or \\server\share (two): a whole drive.
    if (parts.size() <= (drive ? 1u : 2u)) return "The cookie folder is a whole drive: " + path;
    switch (files.Inspect(path)) {
        case FolderKind::Directory: return {};
        case FolderKind::Missing: return "The cookie folder does not exist: " + path;
        case FolderKind::File: return "The cookie folder is not a folder: " + path;
        case FolderKind::Link: return "The cookie folder is a link to another place: " + path;
    }
    return "The cookie folder cannot be used: " + path;
}

CookiesPresenter::~CookiesPresenter() {
    if (stop_) *stop_ = true;
    job_.reset();
}

void CookiesPresenter::Load() {
    // The system's own idea of the folder first; the old "Shell Folders"
    // value when it has none.
    folder_ = files_.KnownFolder().value_or(
        registry_.GetRegistryValue(Root::CurrentUser, kShellFoldersKey, "Cookies"));
    view_.SetFolderText(folder_);
    const std::string problem = CookieFolderProblem(folder_, files_);
    usable_ = problem.empty();
    view_.SetNotice(usable_ ? std::string() : problem + " Nothing is listed or deleted.");
    view_.EnableCommands(usable_);
    if (usable_) {
        EnumCookies(folder_);
    } else {
        rows_.clear();
        view_.SetRows(rows_);
    }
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

void CookiesPresenter::SelectAll() { view_.SetAllSelected(true); }

void CookiesPresenter::SelectNone() { view_.SetAllSelected(false); }

void CookiesPresenter::InvertSelection() {
    for (std::size_t i = 0; i < view_.RowCount(); ++i) view_.SetSelected(i, !view_.IsSelected(i));
}

void CookiesPresenter::DeleteCookies() {
    if (!usable_ || job_) return;
    if (!messages_.AskYesNo("Are you sure you wish to delete the selected cookies?", "Delete Cookies",
                            MessageIcon::Question)) {
        return;
    }
    struct Target {
        std::string folder, name;
    };
    std::vector<std::size_t> rows;
    std::vector<Target> targets;
    for (const std::size_t i : view_.SelectedRows()) {
        if (i >= rows_.size() || rows_[i].name.empty()) continue;
        rows.push_back(i);
        targets.push_back({rows_[i].path.substr(0, rows_[i].path.size() - rows_[i].name.size() - 1), rows_[i].name});
    }
    view_.EnableCommands(false);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    stop_ = stop;
    job_ = jobs_.Start([this, stop, &files = files_, &ui = ui_, rows = std::move(rows),
                        targets = std::move(targets)]() mutable {
        std::vector<bool> deleted(targets.size());
        for (std::size_t i = 0; i < targets.size() && !*stop; ++i) {
            const auto& [folder, name] = targets[i];
            DeleteOutcome outcome = files.Delete(folder, name);
            if (outcome == DeleteOutcome::AccessDenied) {
                files.MakeNormal(folder, name);
                outcome = files.Delete(folder, name);
            }
            deleted[i] = outcome == DeleteOutcome::Deleted;
        }
        ui.Post([this, stop, rows = std::move(rows), deleted = std::move(deleted)] {
            if (!*stop) Deleted(rows, deleted);
        });
    });
}

void CookiesPresenter::Deleted(const std::vector<std::size_t>& rows, const std::vector<bool>& deleted) {
    job_.reset();
    stop_.reset();
    // One new list: the rows that went are gone, the ones that could not go
    // stay selected, every other row as it was.
    std::vector<CookieRow> kept;
    kept.reserve(rows_.size());
    std::vector<std::size_t> failedRows;
    for (std::size_t i = 0, k = 0; i < rows_.size(); ++i) {
        const bool chosen = k < rows.size() && rows[k] == i;
        const bool gone = chosen && deleted[k];
        if (chosen) ++k;
        if (gone) continue;
        if (chosen) failedRows.push_back(kept.size());
        kept.push_back(std::move(rows_[i]));
    }
    rows_ = std::move(kept);
    view_.SetRows(rows_);
    for (const std::size_t row : failedRows) view_.SetSelected(row, true);
    view_.EnableCommands(true);
    OnTimer();
    const std::size_t failed = failedRows.size();
    if (failed) {
        messages_.Inform(failed == 1 ? std::string("1 cookie could not be deleted; it stays selected in the list.")
                                     : std::to_string(failed) +
                                           " cookies could not be deleted; they stay selected in the list.",
                         "Delete Cookies", MessageIcon::Exclamation);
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
    bool cleared = source_ != nullptr;
    if (source_) {
        try {
            source_->Clear();
        } catch (const HistoryError&) {
            cleared = false;
        }
    }
    // The list shows what the store still holds.
    Fill();
    if (!cleared) {
        messages_.Inform("The browser's history could not be deleted.", "Delete History",
                         MessageIcon::Exclamation);
    }
}

void HistoryPresenter::OnTimer() {
    view_.SetTotal("Total number of history URLs: " + std::to_string(view_.RowCount()));
}

}  // namespace zemla
