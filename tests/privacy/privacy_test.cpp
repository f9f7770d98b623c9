/*
 * Tests the cookie and history presenters with in-memory views, a fake registry and clock,
 * scripted answers, and either files mapped under a temporary drive or a scripted file object. The
 * cookie presenter takes its folder from the system's known folder or the Shell Folders value,
 * checks and resolves it, lists cookie files, and after a yes deletes the selected ones. The
 * deletion results reach the presenter only when the test drains the manual queue.
 * CookieFolderProblem and LiesDirectlyIn are checked on their own against final paths. The history
 * presenter lists and clears a source that can be made to throw.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "fake_registry.h"
#include "fakes.h"
#include "privacy/privacy.h"
#include "std_cookie_files.h"

namespace zemla::test {
namespace {

namespace fs = std::filesystem;

// Keeps whatever the presenter sets so tests can read it back. SetRows resets the selection to
// none for the new rows, and at() makes a bad row index throw rather than write past the vector.
class FakeCookiesView : public ICookiesView {
public:
    std::string folder, total, notice;
    bool commands = true;
    std::vector<CookieRow> rows;
    std::vector<bool> selected;
    void SetFolderText(const std::string& f) override { folder = f; }
    void SetRows(const std::vector<CookieRow>& r) override {
        rows = r;
        selected.assign(r.size(), false);
    }
    std::size_t RowCount() const override { return rows.size(); }
    bool IsSelected(std::size_t i) const override { return selected.at(i); }
    void SetSelected(std::size_t i, bool s) override { selected.at(i) = s; }
    void SetAllSelected(bool s) override { selected.assign(rows.size(), s); }
    // Gives the selected indices in ascending order, as the presenter reads them when deleting.
    std::vector<std::size_t> SelectedRows() const override {
        std::vector<std::size_t> chosen;
        for (std::size_t i = 0; i < selected.size(); ++i) {
            if (selected[i]) chosen.push_back(i);
        }
        return chosen;
    }
    void SetTotal(const std::string& t) override { total = t; }
    void SetNotice(const std::string& n) override { notice = n; }
    void EnableCommands(bool e) override { commands = e; }
    // Gives the row names in display order, for comparing with expected lists.
    std::vector<std::string> Names() const {
        std::vector<std::string> n;
        for (const auto& r : rows) n.push_back(r.name);
        return n;
    }
};

// Scripted outcomes per name, recording every call.
class ScriptedFiles : public ICookieFiles {
public:
    std::vector<std::string> names;
    // For each file name, the outcomes Delete returns in turn. When a name has no list, or its
    // list is used up, Delete reports Deleted.
    std::map<std::string, std::vector<DeleteOutcome>> outcomes;
    // Every Delete, MakeNormal and Release call, in order, so a test can check the exact sequence.
    std::vector<std::string> calls;
    // With no known folder, the presenter has to use the registry value.
    std::optional<std::string> KnownFolder() override { return std::nullopt; }
    FolderFacts Resolve(const std::string& path) override {
        return {FolderKind::Directory, "\\\\?\\" + path, false};
    }
    std::vector<std::string> ListFiles(const std::string&) override { return names; }
    DeleteOutcome Delete(const std::string& folder, const std::string& name) override {
        calls.push_back("delete " + folder + "|" + name);
        // operator[] creates an empty list for a name with no script, which then counts as
        // Deleted.
        auto& script = outcomes[name];
        if (script.empty()) return DeleteOutcome::Deleted;
        const auto o = script.front();
        // Drops the front outcome, so the next Delete of the same name gets the next one.
        script.erase(script.begin());
        return o;
    }
    void MakeNormal(const std::string&, const std::string& name) override {
        calls.push_back("normal " + name);
    }
    void Release() override { calls.push_back("release"); }
};

// Each test works under a temporary folder named after the test, and StdCookieFiles treats that
// folder as drive C:. So C:\Cookies is dir.
class CookiesTest : public ::testing::Test {
protected:
    // Naming the folder after the test keeps tests that run side by side from sharing files.
    static fs::path TestDrive() {
        return fs::temp_directory_path() /
               ("zemla-drive-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    }
    // Removes anything left from an earlier run, then makes Cookies and outside.txt beside it.
    // outside.txt lies outside Cookies and must never be deleted.
    void SetUp() override {
        fs::remove_all(driveC);
        fs::create_directories(dir);
        outside = (driveC / "outside.txt").string();
        Touch(outside);
    }
    void TearDown() override { fs::remove_all(driveC); }
    static void Touch(const fs::path& p) { std::ofstream(p) << "cookie"; }
    // Writes the Cookies value under the Shell Folders key for the current user, through the
    // registry access the presenter also reads.
    void SetFolder(const std::string& folder) {
        reg.WriteRegistryString(Root::CurrentUser, kShellFoldersKey, "Cookies", folder);
    }

    // Declaration order matters: driveC and dir are set before SetUp runs, and files, reg and the
    // fakes exist before cookies takes references to them.
    fs::path driveC = TestDrive();
    fs::path dir = driveC / "Cookies";  // C:\Cookies
    std::string outside;
    FakeRegistry fake;
    FakeClock clock;
    RegistryAccess reg{fake, clock};
    ScriptedMessages messages;
    FakeCookiesView view;
    StdCookieFiles files{driveC};
    InlineJobRunner jobs;
    ManualQueue later;
    CookiesPresenter cookies{view, files, reg, messages, jobs, later};
};

// Only a.txt and b.txt may be listed. index.dat in either case, x..txt, myindex.dat.bak, the
// subfolder and the link to outside.txt are all left out.
TEST_F(CookiesTest, ListsOnlyCookieFilesWithOneSeparatorAndSelectsTheLast) {
    for (const char* name : {"index.dat", "INDEX.DAT", "a.txt", "b.txt", "x..txt", "myindex.dat.bak"}) {
        Touch(dir / name);
    }
    fs::create_directory(dir / "sub");
    Touch(dir / "sub" / "inner.txt");
    // A link that looks like a cookie file and points outside the folder must not be listed.
    fs::create_symlink(outside, dir / "link.txt");
    // With or without a trailing separator, the shown folder text is exactly as stored, the same
    // two rows appear, and only the last row is selected.
    for (const std::string stored : {"C:\\Cookies", "C:\\Cookies\\"}) {
        SetFolder(stored);
        cookies.Load();
        EXPECT_EQ(view.folder, stored);
        EXPECT_EQ(view.Names(), (std::vector<std::string>{"a.txt", "b.txt"}));
        // A row's path joins the stored text and the name without a doubled separator:
        // "C:\Cookies\" and b.txt give C:\Cookies\b.txt.
        EXPECT_EQ(view.rows[1].path, "C:\\Cookies\\b.txt");
        EXPECT_EQ(view.selected, (std::vector<bool>{false, true}));
        EXPECT_EQ(view.total, "Total number of cookies: 2");
    }
}

// Each stored value that is not an absolute path to a real folder must leave the list empty,
// switch the commands off and set a notice naming the problem. Delete must then ask nothing. Only
// the last case is listed.
TEST_F(CookiesTest, OnlyAnAbsolutePathToARealFolderIsListedOrDeletedFrom) {
    Touch(dir / "a.txt");
    fs::create_directory(driveC / "Target");
    Touch(driveC / "Target" / "precious.txt");
    // C:\Link is a folder link to Target. Reading it as the cookie folder would expose
    // precious.txt to deletion.
    fs::create_directory_symlink(driveC / "Target", driveC / "Link");
    // C:\Up\<this drive's folder> reads as a folder and resolves to C:\.
    fs::create_directory_symlink(driveC.parent_path(), driveC / "Up");
    // This file sits at the fake drive's root, so it would be reachable if the root were accepted
    // through the Up link.
    Touch(driveC / "precious-at-root.txt");
    struct Case {
        const char* name;
        std::optional<std::string> stored;  // the "Shell Folders" value
        std::string notice;                 // empty: listed
    };
    const Case cases[] = {
        {"missing", std::nullopt, "No cookie folder is set for this user."},
        {"empty", "", "No cookie folder is set for this user."},
        {"a drive's root", "C:\\", "The cookie folder is a whole drive: C:\\"},
        {"a drive without a separator", "C:", "The cookie folder is not a full path: C:"},
        {"a relative path", "Cookies", "The cookie folder is not a full path: Cookies"},
        {"climbing out", "C:\\Cookies\\..\\..", "The cookie folder is not a plain path: C:\\Cookies\\..\\.."},
        {"a file", "C:\\Cookies\\a.txt", "The cookie folder is not a folder: C:\\Cookies\\a.txt"},
        {"a junction or link", "C:\\Link", "The cookie folder is a link to another place: C:\\Link"},
        {"a folder that is not there", "C:\\Gone", "The cookie folder does not exist: C:\\Gone"},
        {"a share's root as a device path", "\\\\?\\UNC\\server\\share\\",
         "The cookie folder is a device path: \\\\?\\UNC\\server\\share\\"},
        {"a volume as a device path", "\\\\?\\GLOBALROOT\\Device\\HarddiskVolume2\\",
         "The cookie folder is a device path: \\\\?\\GLOBALROOT\\Device\\HarddiskVolume2\\"},
        {"a drive as a device path", "\\\\.\\C:\\Cookies", "The cookie folder is a device path: \\\\.\\C:\\Cookies"},
        {"an NT path", "\\??\\C:\\Cookies", "The cookie folder is a device path: \\??\\C:\\Cookies"},
        {"a server named from a dot", "\\\\..x\\share\\Cookies",
         "The cookie folder is a device path: \\\\..x\\share\\Cookies"},
        {"a device path with forward slashes", "//?/C:/Cookies", "The cookie folder is a device path: //?/C:/Cookies"},
        {"climbing with a trailing space", "C:\\Cookies\\.. ", "The cookie folder is not a plain path: C:\\Cookies\\.. "},
        {"a stream", "C:\\Cookies:x", "The cookie folder is not a plain path: C:\\Cookies:x"},
        {"the drive's root by its final path", "C:\\Up\\" + TestDrive().filename().string(),
         "The cookie folder is a whole drive: C:\\Up\\" + TestDrive().filename().string()},
        {"a good folder", "C:\\Cookies", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the value first, so a case with no stored value really has none instead of the
        // previous case's.
        fake.DeleteValue(Root::CurrentUser, kShellFoldersKey, "Cookies");
        if (c.stored) SetFolder(*c.stored);
        // Clears old questions, so the check below sees only those asked in this case.
        messages.asked.clear();
        cookies.Load();
        // With no stored value, the folder text shows kNotFound.
        EXPECT_EQ(view.folder, c.stored.value_or(std::string(kNotFound)));
        if (!c.notice.empty()) {
            EXPECT_EQ(view.notice, c.notice + " Nothing is listed or deleted.");
            EXPECT_FALSE(view.commands);
            EXPECT_TRUE(view.rows.empty());
            // A yes is queued, so a presenter that did ask would go on to delete. asked staying
            // empty proves no question was posed.
            messages.answers = {true};
            cookies.DeleteCookies();
            EXPECT_TRUE(messages.asked.empty()) << "nothing to ask about";
        } else {
            EXPECT_EQ(view.notice, "");
            EXPECT_TRUE(view.commands);
            EXPECT_EQ(view.Names(), std::vector<std::string>{"a.txt"});
        }
    }
    // After every case has loaded and tried to delete, the files behind the link and at the
    // drive's root must still be there.
    EXPECT_TRUE(fs::exists(driveC / "Target" / "precious.txt"));
    EXPECT_TRUE(fs::exists(driveC / "precious-at-root.txt"));
}

// What the file system says about a folder whose text passes: its final
// path decides whether it is a whole drive or share.
TEST(CookieFolderProblemTest, TheFinalPathMustLieBelowARoot) {
    struct Case {
        const char* name;
        FolderFacts facts;
        const char* problem;  // how the notice begins; empty: usable
    };
    const Case cases[] = {
        {"a folder on a drive", {FolderKind::Directory, "\\\\?\\C:\\Users\\u\\Cookies", false}, ""},
        {"a folder on a share", {FolderKind::Directory, "\\\\?\\UNC\\server\\share\\Cookies", false}, ""},
        {"a drive's root", {FolderKind::Directory, "\\\\?\\C:\\", false}, "The cookie folder is a whole drive"},
        {"a drive without a separator", {FolderKind::Directory, "\\\\?\\C:", false},
         "The cookie folder is a whole drive"},
        {"a share's root", {FolderKind::Directory, "\\\\?\\UNC\\server\\share\\", false},
         "The cookie folder is a whole drive"},
        {"a volume mounted in a folder", {FolderKind::Directory, "\\\\?\\C:\\Mount", true},
         "The cookie folder is a whole drive"},
        {"a volume by its name", {FolderKind::Directory, "\\\\?\\Volume{0b1d}\\Cookies", false},
         "The cookie folder is not on a drive or a share"},
        {"a device", {FolderKind::Directory, "\\\\?\\GLOBALROOT\\Device\\HarddiskVolume2\\x", false},
         "The cookie folder is not on a drive or a share"},
        {"no final path", {FolderKind::Directory, "", false}, "The cookie folder is not on a drive or a share"},
        {"a final path that climbs", {FolderKind::Directory, "\\\\?\\C:\\a\\..", false},
         "The cookie folder is not on a drive or a share"},
        {"a link", {FolderKind::Link, "", false}, "The cookie folder is a link to another place"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The path text is the same in every case, so only the facts decide the result. For
        // example, "\\?\C:\Mount" with the root flag set counts as a whole drive even though its
        // text lies below C:\.
        const std::string problem = CookieFolderProblem("C:\\Users\\u\\Cookies", c.facts);
        // Only the start of the notice is compared. An empty expected text must give an empty
        // problem.
        EXPECT_EQ(problem.substr(0, std::string(c.problem).size()), c.problem) << problem;
        EXPECT_EQ(problem.empty(), !*c.problem) << problem;
    }
}

// The cases expect true just where the file's final path is the folder, one separator and the
// name; a trailing separator on the folder also counts. "\\?\C:\Cookies2\a.txt" starts with the
// folder's text yet fails for "2\a.txt". So do "..", a file in sub, and an empty folder.
TEST(CookieFolderProblemTest, AFileLiesDirectlyInItsFolderOnlyByItsWholeFinalPath) {
    struct Case {
        const char* file;
        const char* folder;
        const char* name;
        bool inside;
    };
    const Case cases[] = {
        {"\\\\?\\C:\\Cookies\\a.txt", "\\\\?\\C:\\Cookies", "a.txt", true},
        {"\\\\?\\C:\\Cookies\\a.txt", "\\\\?\\C:\\Cookies\\", "a.txt", true},
        {"\\\\?\\C:\\Target\\a.txt", "\\\\?\\C:\\Cookies", "a.txt", false},
        {"\\\\?\\C:\\Cookies\\sub\\a.txt", "\\\\?\\C:\\Cookies", "a.txt", false},
        {"\\\\?\\C:\\Cookies2\\a.txt", "\\\\?\\C:\\Cookies", "2\\a.txt", false},
        {"\\\\?\\C:\\Cookies\\b.txt", "\\\\?\\C:\\Cookies", "a.txt", false},
        {"\\\\?\\C:\\Cookies\\..", "\\\\?\\C:\\Cookies", "..", false},
        {"", "", "a.txt", false},
        {"\\\\a.txt", "", "a.txt", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LiesDirectlyIn(c.file, c.folder, c.name), c.inside) << c.file << " in " << c.folder;
    }
}

// The folder is loaded while Cookies is real, then swapped for a link to Target before the
// deletion. Target's a.txt must survive, and its row stays because it was not deleted.
TEST_F(CookiesTest, AFolderSwappedForALinkDuringTheDeletionSendsItNowhere) {
    Touch(dir / "a.txt");
    fs::create_directory(driveC / "Target");
    Touch(driveC / "Target" / "a.txt");
    SetFolder("C:\\Cookies");
    cookies.Load();
    ASSERT_EQ(view.Names(), std::vector<std::string>{"a.txt"});
    // The old folder is moved aside, so the link can take its exact name and the stored path reads
    // the same.
    fs::rename(dir, driveC / "Old");
    fs::create_directory_symlink(driveC / "Target", dir);
    // The selection is made after the swap, so the deletion works on the row listed from the real
    // folder.
    cookies.SelectAll();
    messages.answers = {true};
    cookies.DeleteCookies();
    // The deletion's result reaches the presenter and the view only when the queue is drained.
    later.RunAll();
    EXPECT_TRUE(fs::exists(driveC / "Target" / "a.txt"));
    EXPECT_EQ(view.Names(), std::vector<std::string>{"a.txt"}) << "a file that cannot go keeps its row";
}

// The known folder overrides the stored C:\, which on its own would be refused as a whole drive.
TEST_F(CookiesTest, TheSystemsKnownFolderComesFirst) {
    Touch(dir / "a.txt");
    SetFolder("C:\\");
    files.known = "C:\\Cookies";
    cookies.Load();
    EXPECT_EQ(view.folder, "C:\\Cookies");
    EXPECT_EQ(view.Names(), std::vector<std::string>{"a.txt"});
}

// InvertSelection flips each row: with only row 0 selected, it gives false, true, true.
TEST_F(CookiesTest, SelectionButtons) {
    for (const char* name : {"a", "b", "c"}) Touch(dir / name);
    SetFolder("C:\\Cookies");
    cookies.Load();
    cookies.SelectNone();
    view.selected[0] = true;
    cookies.InvertSelection();
    EXPECT_EQ(view.selected, (std::vector<bool>{false, true, true}));
    cookies.SelectAll();
    EXPECT_EQ(view.selected, (std::vector<bool>{true, true, true}));
    cookies.SelectNone();
    EXPECT_EQ(view.selected, (std::vector<bool>{false, false, false}));
}

// A no must leave every file in place. Then rows 0 and 2 (a.txt and c.txt) are deleted, while
// b.txt, the link (which is not listed) and its target survive.
TEST_F(CookiesTest, DeletesSelectedFilesOnlyAfterYesAndNeverAFolderOrALink) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) Touch(dir / name);
    fs::create_symlink(outside, dir / "zz-link.txt");
    SetFolder("C:\\Cookies");
    cookies.Load();
    cookies.SelectAll();
    messages.answers = {false};
    cookies.DeleteCookies();
    EXPECT_TRUE(fs::exists(dir / "a.txt"));
    EXPECT_EQ(messages.asked.back(), "Delete Cookies: Are you sure you wish to delete the selected cookies?");

    // Three rows, since the link is not listed: a.txt, b.txt, c.txt.
    view.selected = {true, false, true};
    messages.answers = {true};
    cookies.DeleteCookies();
    later.RunAll();
    EXPECT_FALSE(fs::exists(dir / "a.txt"));
    EXPECT_TRUE(fs::exists(dir / "b.txt"));
    EXPECT_FALSE(fs::exists(dir / "c.txt"));
    EXPECT_EQ(view.Names(), std::vector<std::string>{"b.txt"});
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::is_symlink(dir / "zz-link.txt"));

    // A link that appears after the listing is still refused at deletion.
    fs::remove(dir / "b.txt");
    fs::create_symlink(outside, dir / "b.txt");
    // Only b.txt is listed now, so the single selected row names the link that replaced it.
    view.selected = {true};
    messages.answers = {true};
    cookies.DeleteCookies();
    later.RunAll();
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_EQ(view.Names(), std::vector<std::string>{"b.txt"}) << "a file that cannot go keeps its row";
}

// readonly.txt is refused once, made normal, and then deleted on its second try. locked.txt fails
// and is not retried, and plain.txt goes at once. The call log pins that order, with Release last.
TEST_F(CookiesTest, ReadOnlyFilesAreRetriedOnceAndFailuresKeepTheirRows) {
    ScriptedFiles scripted;
    scripted.names = {"locked.txt", "readonly.txt", "plain.txt"};
    scripted.outcomes["readonly.txt"] = {DeleteOutcome::AccessDenied, DeleteOutcome::Deleted};
    scripted.outcomes["locked.txt"] = {DeleteOutcome::Failed};
    // Uses the scripted files instead of the fixture's own, so no real file is touched.
    CookiesPresenter withScript{view, scripted, reg, messages, jobs, later};
    // Stored with a trailing separator, yet the folder in the call log has none.
    SetFolder("C:\\Cookies\\");
    withScript.Load();
    withScript.SelectAll();
    messages.answers = {true};
    withScript.DeleteCookies();
    // The job has run inline, but until its result is drained the presenter still counts as
    // deleting and keeps the commands off.
    EXPECT_TRUE(withScript.Deleting());
    EXPECT_FALSE(view.commands) << "no second deletion while one runs";
    later.RunAll();
    EXPECT_FALSE(withScript.Deleting());
    EXPECT_TRUE(view.commands);
    EXPECT_EQ(scripted.calls, (std::vector<std::string>{
                                  "delete \\\\?\\C:\\Cookies|locked.txt",
                                  "delete \\\\?\\C:\\Cookies|readonly.txt", "normal readonly.txt",
                                  "delete \\\\?\\C:\\Cookies|readonly.txt",
                                  "delete \\\\?\\C:\\Cookies|plain.txt", "release"}))
        << "the folder is let go once every file was tried";
    // Only the file that failed keeps its row, and it stays selected, as the message says.
    EXPECT_EQ(view.Names(), std::vector<std::string>{"locked.txt"});
    EXPECT_EQ(view.selected, std::vector<bool>{true});
    EXPECT_EQ(messages.informed,
              std::vector<std::string>{"Delete Cookies: 1 cookie could not be deleted; it stays selected in the list."});
}

TEST_F(CookiesTest, ClosingTheWindowWhileItDeletesIsSafe) {
    Touch(dir / "a.txt");
    SetFolder("C:\\Cookies");
    // Built on the heap, so the presenter can be destroyed while its deletion result is still
    // queued.
    auto closing = std::make_unique<CookiesPresenter>(view, files, reg, messages, jobs, later);
    closing->Load();
    closing->SelectAll();
    messages.answers = {true};
    closing->DeleteCookies();
    closing.reset();
    // The job has already run inline, so the file is gone even though no presenter is left to take
    // the result.
    later.RunAll();  // the result finds the window gone
    EXPECT_FALSE(fs::exists(dir / "a.txt"));
}

class FakeHistoryView : public IHistoryView {
public:
    std::string folder, total, notice;
    std::vector<HistoryRow> rows;
    void SetFolderText(const std::string& f) override { folder = f; }
    void SetRows(const std::vector<HistoryRow>& r) override { rows = r; }
    std::size_t RowCount() const override { return rows.size(); }
    void SetTotal(const std::string& t) override { total = t; }
    void SetNotice(const std::string& n) override { notice = n; }
};

// Rows and Clear throw HistoryError when their flags are set, which drives the presenter's failure
// paths.
class FakeHistory : public IHistorySource {
public:
    std::vector<HistoryRow> rows;
    bool failRows = false, failClear = false;
    std::vector<HistoryRow> Rows() override {
        if (failRows) throw HistoryError("EnumUrls", 0x80004001L);
        return rows;
    }
    void Clear() override {
        if (failClear) throw HistoryError("ClearHistory", 0x80004001L);
        rows.clear();
    }
};

TEST(HistoryPresenterTest, ListsClearsAndSurvivesAStoreThatFails) {
    FakeRegistry fake;
    FakeClock clock;
    RegistryAccess reg{fake, clock};
    ScriptedMessages messages;
    FakeHistoryView view;
    HistoryPresenter history{view, reg, messages};
    FakeHistory source;
    source.rows = {{"News", "http://news.example/"}, {"", "http://untitled.example/"}, {"Mail", "https://mail.example/"}};

    // With no registry value, the folder shows kNotFound. A row with an empty title is kept as it
    // is.
    history.Load(&source);
    EXPECT_EQ(view.folder, kNotFound);
    ASSERT_EQ(view.rows.size(), 3u);
    EXPECT_EQ(view.rows[1].title, "");
    EXPECT_EQ(view.total, "Total number of history URLs: 3");

    // A no must leave the store untouched. A yes clears both the store and the list.
    messages.answers = {false};
    history.DeleteHistory();
    EXPECT_EQ(source.rows.size(), 3u);
    messages.answers = {true};
    history.DeleteHistory();
    EXPECT_TRUE(view.rows.empty());
    // The total is checked only after OnTimer runs, and by then it reads the count of the cleared
    // list.
    history.OnTimer();
    EXPECT_EQ(view.total, "Total number of history URLs: 0");

    // A clear the store refuses is said aloud; the list shows what is left.
    source.rows = {{"Kept", "http://kept.example/"}};
    // A Clear that throws must leave the remaining row listed and tell the user the deletion
    // failed.
    source.failClear = true;
    history.Load(&source);
    messages.answers = {true};
    history.DeleteHistory();
    EXPECT_EQ(view.rows.size(), 1u);
    EXPECT_EQ(messages.informed.back(), "Delete History: The browser's history could not be deleted.");
    source.failClear = false;

    // A source whose Rows throws, and no source at all, must both give an empty list with the
    // kHistoryUnavailable notice. A deletion then reports the same failure message and does not
    // break.
    source.failRows = true;
    history.Load(&source);
    EXPECT_TRUE(view.rows.empty());
    EXPECT_EQ(view.notice, kHistoryUnavailable);
    history.Load(nullptr);
    EXPECT_EQ(view.notice, kHistoryUnavailable);
    messages.answers = {true};
    history.DeleteHistory();  // nothing to clear: said, and nothing breaks
    EXPECT_EQ(messages.informed.back(), "Delete History: The browser's history could not be deleted.");
}

}  // namespace
}  // namespace zemla::test
