#pragma once
// The logic of the two cleaners: the cookie files of the browser's cookie
// folder, and the browser's URL history.
#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/jobs.h"
#include "platform/ui_queue.h"
#include "store/registry.h"
#include "ui/message_box.h"

namespace zemla {

inline constexpr std::string_view kShellFoldersKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

enum class DeleteOutcome { Deleted, AccessDenied, Failed };

// What a path names on the disk.
enum class FolderKind { Missing, Directory, File, Link };

// The cookie folder's files. Only regular files directly in the folder are
// listed and deleted: never a folder, never anything through a link or
// junction, never a path outside the folder.
class ICookieFiles {
public:
    virtual ~ICookieFiles() = default;
    // The cookie folder the system knows for this user, if it knows one.
    virtual std::optional<std::string> KnownFolder() = 0;
    virtual FolderKind Inspect(const std::string& path) = 0;
    virtual std::vector<std::string> ListFiles(const std::string& folder) = 0;
    virtual DeleteOutcome Delete(const std::string& folder, const std::string& name) = 0;
    // Clears the read-only mark (the file's attributes become normal).
    virtual void MakeNormal(const std::string& folder, const std::string& name) = 0;
};

struct CookieRow {
    std::string name;
    std::string path;  // the folder, one separator, the name: the row's key
};

class ICookiesView {
public:
    virtual ~ICookiesView() = default;
    virtual void SetFolderText(const std::string& folder) = 0;
    virtual void SetRows(const std::vector<CookieRow>& rows) = 0;
    virtual std::size_t RowCount() const = 0;
    virtual bool IsSelected(std::size_t row) const = 0;
    virtual void SetSelected(std::size_t row, bool selected) = 0;
    virtual void SetAllSelected(bool selected) = 0;
    // The selected rows, in order.
    virtual std::vector<std::size_t> SelectedRows() const = 0;
    virtual void SetTotal(const std::string& text) = 0;
    // Why nothing is listed; an empty text hides the notice.
    virtual void SetNotice(const std::string& text) = 0;
    virtual void EnableCommands(bool enabled) = 0;
};

// Why `path` cannot serve as the cookie folder, in the notice's words; empty
// when it can. Only an absolute path to an existing folder that is neither a
// drive's root nor a link qualifies: deleting "every cookie" anywhere else
// could delete what the user never chose.
std::string CookieFolderProblem(const std::string& path, ICookieFiles& files);

// The files are deleted on a thread of their own, each looked at again
// right before it goes; the list changes once, when they are all done.
class CookiesPresenter {
public:
    CookiesPresenter(ICookiesView& view, ICookieFiles& files, const RegistryAccess& registry,
                     IMessageBox& messages, IJobRunner& jobs, IUiQueue& ui)
        : view_(view), files_(files), registry_(registry), messages_(messages), jobs_(jobs), ui_(ui) {}
    ~CookiesPresenter();
    CookiesPresenter(const CookiesPresenter&) = delete;
    CookiesPresenter& operator=(const CookiesPresenter&) = delete;

    void Load();
    void EnumCookies(std::string path);
    void SelectAll();
    void SelectNone();
    void InvertSelection();
    void DeleteCookies();
    void OnTimer();  // tmrGetNumber
    bool Deleting() const { return job_ != nullptr; }

private:
    // `rows` were chosen; `deleted` says which of them went.
    void Deleted(const std::vector<std::size_t>& rows, const std::vector<bool>& deleted);
    ICookiesView& view_;
    ICookieFiles& files_;
    const RegistryAccess& registry_;
    IMessageBox& messages_;
    IJobRunner& jobs_;
    IUiQueue& ui_;
    std::string folder_;
    bool usable_ = false;
    std::vector<CookieRow> rows_;
    std::shared_ptr<std::atomic<bool>> stop_;
    std::unique_ptr<IJob> job_;
};

// Whether a name in the cookie folder is left out of the list.
bool IsHiddenCookieName(std::string_view name);

// A failure of the history store, carrying its HRESULT.
class HistoryError : public std::runtime_error {
public:
    HistoryError(const char* what, long hr) : std::runtime_error(what), hr_(hr) {}
    long Result() const { return hr_; }

private:
    long hr_;
};

struct HistoryRow {
    std::string title;
    std::string url;
};

// The history as the cleaner needs it; calls may throw HistoryError.
class IHistorySource {
public:
    virtual ~IHistorySource() = default;
    virtual std::vector<HistoryRow> Rows() = 0;
    virtual void Clear() = 0;
};

class IHistoryView {
public:
    virtual ~IHistoryView() = default;
    virtual void SetFolderText(const std::string& folder) = 0;
    virtual void SetRows(const std::vector<HistoryRow>& rows) = 0;
    virtual std::size_t RowCount() const = 0;
    virtual void SetTotal(const std::string& text) = 0;
    virtual void SetNotice(const std::string& text) = 0;
};

class HistoryPresenter {
public:
    HistoryPresenter(IHistoryView& view, const RegistryAccess& registry, IMessageBox& messages)
        : view_(view), registry_(registry), messages_(messages) {}

    // `source` is null when the history store could not be opened.
    void Load(IHistorySource* source);
    void DeleteHistory();
    void OnTimer();

private:
    void Fill();
    IHistoryView& view_;
    const RegistryAccess& registry_;
    IMessageBox& messages_;
    IHistorySource* source_ = nullptr;
};

inline constexpr std::string_view kHistoryUnavailable =
    "The browser's history could not be read on this computer.";

}  // namespace zemla
