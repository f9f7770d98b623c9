#include "privacy/privacy.h"

#include <algorithm>
#include <cctype>
#include <optional>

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
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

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

// "." and "..", and a name Windows would shorten: it drops dots and spaces
// at a name's end, so "..  " climbs as ".." does.
bool PlainComponents(const std::vector<std::string_view>& parts) {
    for (const auto part : parts) {
        if (part.back() == '.' || part.back() == ' ') return false;
    }
    return true;
}

// A final path's place: on a drive (first component "C:") or a share
// (first two the server and the share), and its components from there.
struct FinalPlace {
    bool drive = false;
    std::vector<std::string_view> parts;
};

std::optional<FinalPlace> ParseFinalPath(std::string_view path) {
    constexpr std::string_view kUnc = "\\\\?\\UNC\\", kLocal = "\\\\?\\";
    if (path.substr(0, kUnc.size()) == kUnc) {
        auto parts = Components(path.substr(kUnc.size()));
        if (parts.size() < 2) return std::nullopt;
        return FinalPlace{false, std::move(parts)};
    }
    if (path.substr(0, kLocal.size()) != kLocal) return std::nullopt;
    const std::string_view rest = path.substr(kLocal.size());
    if (rest.size() < 2 || !IsDriveLetter(rest[0]) || rest[1] != ':' || (rest.size() > 2 && rest[2] != '\\')) {
        return std::nullopt;  // a volume by its GUID, a device: no drive to tell its root by
    }
    return FinalPlace{true, Components(rest)};
}

}  // namespace

std::string CookieFolderTextProblem(std::string_view path) {
    const std::string shown(path);
    if (path.empty() || path == kNotFound) return "No cookie folder is set for this user.";
    // \\?\, \\.\ and \??\ reach devices and volumes by name; a server
    // named from a dot or a question mark is read as one of them.
    if (path.size() >= 3 && IsSeparator(path[0]) &&
        ((IsSeparator(path[1]) && (path[2] == '?' || path[2] == '.')) || (path[1] == '?' && path[2] == '?'))) {
        return "The cookie folder is a device path: " + shown;
    }
    const bool drive = path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == ':' && IsSeparator(path[2]);
    const bool share = path.size() > 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
    if (!drive && !share) return "The cookie folder is not a full path: " + shown;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        // A colon past the drive names a stream; wildcards and controls
        // name nothing one folder could be.
        if (c < 0x20 || c == '?' || c == '*' || c == '"' || c == '<' || c == '>' || c == '|' ||
            (c == ':' && !(drive && i == 1))) {
            return "The cookie folder is not a plain path: " + shown;
        }
    }
    const auto parts = Components(path);
    for (const auto& part : parts) {
        if (part == "." || part == "..") return "The cookie folder is not a plain path: " + shown;
    }
    if (!PlainComponents(parts)) return "The cookie folder is not a plain path: " + shown;
    // C:\ (one part) or \\server\share (two): a whole drive.
    if (parts.size() <= (drive ? 1u : 2u)) return "The cookie folder is a whole drive: " + shown;
    return {};
}

std::string CookieFolderProblem(std::string_view path, const FolderFacts& facts) {
    if (std::string problem = CookieFolderTextProblem(path); !problem.empty()) return problem;
    const std::string shown(path);
    switch (facts.kind) {
        case FolderKind::Directory: break;
        case FolderKind::Missing: return "The cookie folder does not exist: " + shown;
        case FolderKind::File: return "The cookie folder is not a folder: " + shown;
        case FolderKind::Link: return "The cookie folder is a link to another place: " + shown;
    }
    // Where the folder really is, once every link above it is followed.
    const auto place = ParseFinalPath(facts.finalPath);
    if (!place) return "The cookie folder is not on a drive or a share: " + shown;
    for (const auto& part : place->parts) {
        if (part == "." || part == "..") return "The cookie folder is not on a drive or a share: " + shown;
    }
    if (facts.isRoot || place->parts.size() <= (place->drive ? 1u : 2u)) {
        return "The cookie folder is a whole drive: " + shown;
    }
    return {};
}

bool LiesDirectlyIn(std::string_view fileFinalPath, std::string_view folderFinalPath, std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.find_first_of("\\/:") != std::string_view::npos) {
        return false;
    }
    if (!folderFinalPath.empty() && folderFinalPath.back() == '\\') folderFinalPath.remove_suffix(1);
    if (folderFinalPath.empty()) return false;
    return fileFinalPath.size() == folderFinalPath.size() + 1 + name.size() &&
           fileFinalPath.substr(0, folderFinalPath.size()) == folderFinalPath &&
           fileFinalPath[folderFinalPath.size()] == '\\' &&
           fileFinalPath.substr(folderFinalPath.size() + 1) == name;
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
    // The folder is resolved once, here; every file is checked against
    // what it resolved to as it is deleted. A path refused by its text is
    // never handed to the file system.
    std::string problem = CookieFolderTextProblem(folder_);
    FolderFacts facts;
    if (problem.empty()) {
        facts = files_.Resolve(folder_);
        problem = CookieFolderProblem(folder_, facts);
    }
    usable_ = problem.empty();
    finalFolder_ = usable_ ? facts.finalPath : std::string();
    if (!finalFolder_.empty() && finalFolder_.back() == '\\') finalFolder_.pop_back();
    view_.SetNotice(usable_ ? std::string() : problem + " Nothing is listed or deleted.");
    view_.EnableCommands(usable_);
    if (usable_) {
        EnumCookies();
    } else {
        rows_.clear();
        view_.SetRows(rows_);
    }
    OnTimer();
}

void CookiesPresenter::EnumCookies() {
    std::string path = folder_;
    if (path.back() != '\\') path += '\\';
    rows_.clear();
    for (auto& name : files_.ListFiles(finalFolder_)) {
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
        targets.push_back({finalFolder_, rows_[i].name});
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
        files.Release();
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
