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

// A path as the file system resolved it, through a handle of its own.
struct FolderFacts {
    FolderKind kind = FolderKind::Missing;
    // For a folder: its final path as the system names it (\\?\C:\… or
    // \\?\UNC\server\share\…), with every link on the way followed, and
    // whether that path is the root of a volume or of a share.
    std::string finalPath;
    bool isRoot = false;
};

// The cookie folder's files. Only plain files directly in the folder are
// listed and deleted: never a folder, a link, a hidden or system file
// (desktop.ini), never a file whose own final path is not directly in the
// folder at the moment it goes.
class ICookieFiles {
public:
    virtual ~ICookieFiles() = default;
    // The cookie folder the system knows for this user, if it knows one.
    virtual std::optional<std::string> KnownFolder() = 0;
    // Opens `path` itself (a link at its end is not followed) and says
    // what it is. Given only a path CookieFolderTextProblem accepts.
    virtual FolderFacts Resolve(const std::string& path) = 0;
    // The plain files' names in `folder`, a final path Resolve gave.
    virtual std::vector<std::string> ListFiles(const std::string& folder) = 0;
    // Deletes `name` from `folder` (a final path Resolve gave) through a
    // handle of the file's own, and only when the file lies directly in
    // the folder that path named when it was checked.
    virtual DeleteOutcome Delete(const std::string& folder, const std::string& name) = 0;
    // Clears the read-only mark (the file's attributes become normal), under
    // the same conditions as Delete.
    virtual void MakeNormal(const std::string& folder, const std::string& name) = 0;
    // Delete and MakeNormal may hold their folder open from their first
    // call on, so that it can be neither renamed nor replaced between one
    // file and the next; this lets it go. They hold it again when called
    // again.
    virtual void Release() = 0;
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

// Why `path` cannot serve as the cookie folder, from its text alone, in the
// notice's words; empty when it may be looked at. Only a full path on a
// drive (C:\…) or a share (\\server\share\…) below its root qualifies:
// never a device path (\\?\…, \\.\…, \??\…), which could
// name a whole volume or share the other checks do not recognise.
std::string CookieFolderTextProblem(std::string_view path);

// Why `path`, resolved by the file system as `facts`, cannot serve as the
// cookie folder; empty when it can. Its final path must name a folder below
// the root of a drive or share: deleting "every cookie" anywhere else could
// delete what the user never chose.
std::string CookieFolderProblem(std::string_view path, const FolderFacts& facts);

// Whether `fileFinalPath` is `folderFinalPath`, one separator, `name`: the
// file still lies directly in the folder that was checked.
bool LiesDirectlyIn(std::string_view fileFinalPath, std::string_view folderFinalPath, std::string_view name);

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
    void SelectAll();
    void SelectNone();
    void InvertSelection();
    void DeleteCookies();
    void OnTimer();  // tmrGetNumber
    bool Deleting() const { return job_ != nullptr; }

private:
    void EnumCookies();
    // `rows` were chosen; `deleted` says which of them went.
    void Deleted(const std::vector<std::size_t>& rows, const std::vector<bool>& deleted);
    ICookiesView& view_;
    ICookieFiles& files_;
    const RegistryAccess& registry_;
    IMessageBox& messages_;
    IJobRunner& jobs_;
    IUiQueue& ui_;
    std::string folder_;       // as the user's settings name it
    std::string finalFolder_;  // as the file system resolved it, at load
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
