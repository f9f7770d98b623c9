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

class FakeCookiesView : public ICookiesView {
public:
    std::string folder, total;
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
    void RemoveRow(std::size_t i) override {
        rows.erase(rows.begin() + static_cast<long>(i));
        selected.erase(selected.begin() + static_cast<long>(i));
    }
    void SetTotal(const std::string& t) override { total = t; }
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
    std::map<std::string, std::vector<DeleteOutcome>> outcomes;
    std::vector<std::string> calls;
    std::vector<std::string> ListFiles(const std::string&) override { return names; }
    DeleteOutcome Delete(const std::string& folder, const std::string& name) override {
        calls.push_back("delete " + folder + "|" + name);
        auto& script = outcomes[name];
        if (script.empty()) return DeleteOutcome::Deleted;
        const auto o = script.front();
        script.erase(script.begin());
        return o;
    }
    void MakeNormal(const std::string&, const std::string& name) override {
        calls.push_back("normal " + name);
    }
};

class CookiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("zemla-cookies-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        outside = dir.string() + "-outside.txt";
        Touch(outside);
    }
    void TearDown() override {
        fs::remove_all(dir);
        fs::remove(outside);
    }
    static void Touch(const fs::path& p) { std::ofstream(p) << "cookie"; }
    void SetFolder(const std::string& folder) {
        reg.WriteRegistryString(Root::CurrentUser, kShellFoldersKey, "Cookies", folder);
    }

    fs::path dir;
    std::string outside;
    FakeRegistry fake;
    FakeClock clock;
    RegistryAccess reg{fake, clock};
    ScriptedMessages messages;
    FakeCookiesView view;
    StdCookieFiles files;
    CookiesPresenter cookies{view, files, reg, messages};
};

TEST_F(CookiesTest, ListsOnlyCookieFilesWithOneSeparatorAndSelectsTheLast) {
    for (const char* name : {"index.dat", "INDEX.DAT", "a.txt", "b.txt", "x..txt", "myindex.dat.bak"}) {
        Touch(dir / name);
    }
    fs::create_directory(dir / "sub");
    Touch(dir / "sub" / "inner.txt");
    fs::create_symlink(outside, dir / "link.txt");
    for (const std::string& stored : {dir.string(), dir.string() + "\\"}) {
        SetFolder(stored);
        cookies.Load();
        EXPECT_EQ(view.folder, stored);
        EXPECT_EQ(view.Names(), (std::vector<std::string>{"a.txt", "b.txt"}));
        EXPECT_EQ(view.rows[1].path, dir.string() + "\\b.txt");
        EXPECT_EQ(view.selected, (std::vector<bool>{false, true}));
        EXPECT_EQ(view.total, "Total number of cookies: 2");
    }
}

TEST_F(CookiesTest, MissingFolderListsNothing) {
    cookies.Load();
    EXPECT_EQ(view.folder, kNotFound);
    EXPECT_TRUE(view.rows.empty());
    EXPECT_EQ(view.total, "Total number of cookies: 0");
    messages.answers = {true};
    cookies.DeleteCookies();
    EXPECT_EQ(messages.asked.size(), 1u);
}

TEST_F(CookiesTest, SelectionButtons) {
    for (const char* name : {"a", "b", "c"}) Touch(dir / name);
    SetFolder(dir.string());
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

TEST_F(CookiesTest, DeletesSelectedFilesOnlyAfterYesAndNeverAFolderOrALink) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) Touch(dir / name);
    fs::create_symlink(outside, dir / "zz-link.txt");
    SetFolder(dir.string());
    cookies.Load();
    cookies.SelectAll();
    messages.answers = {false};
    cookies.DeleteCookies();
    EXPECT_TRUE(fs::exists(dir / "a.txt"));
    EXPECT_EQ(messages.asked.back(), "Delete Cookies: Are you sure you wish to delete the selected cookies?");

    view.selected = {true, false, true};
    messages.answers = {true};
    cookies.DeleteCookies();
    EXPECT_FALSE(fs::exists(dir / "a.txt"));
    EXPECT_TRUE(fs::exists(dir / "b.txt"));
    EXPECT_FALSE(fs::exists(dir / "c.txt"));
    EXPECT_EQ(view.Names(), std::vector<std::string>{"b.txt"});
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::is_symlink(dir / "zz-link.txt"));

    // A link that appears after the listing is still refused at deletion.
    fs::remove(dir / "b.txt");
    fs::create_symlink(outside, dir / "b.txt");
    view.selected = {true};
    messages.answers = {true};
    cookies.DeleteCookies();
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_EQ(view.Names(), std::vector<std::string>{"b.txt"}) << "a file that cannot go keeps its row";
}

TEST_F(CookiesTest, ReadOnlyFilesAreRetriedOnceAndFailuresKeepTheirRows) {
    ScriptedFiles scripted;
    scripted.names = {"locked.txt", "readonly.txt", "plain.txt"};
    scripted.outcomes["readonly.txt"] = {DeleteOutcome::AccessDenied, DeleteOutcome::Deleted};
    scripted.outcomes["locked.txt"] = {DeleteOutcome::Failed};
    CookiesPresenter withScript{view, scripted, reg, messages};
    SetFolder("C:\\Cookies\\");
    withScript.Load();
    withScript.SelectAll();
    messages.answers = {true};
    withScript.DeleteCookies();
    EXPECT_EQ(scripted.calls, (std::vector<std::string>{
                                  "delete C:\\Cookies|plain.txt", "delete C:\\Cookies|readonly.txt",
                                  "normal readonly.txt", "delete C:\\Cookies|readonly.txt",
                                  "delete C:\\Cookies|locked.txt"}));
    EXPECT_EQ(view.Names(), std::vector<std::string>{"locked.txt"});
    EXPECT_EQ(view.selected, std::vector<bool>{true});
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

    history.Load(&source);
    EXPECT_EQ(view.folder, kNotFound);
    ASSERT_EQ(view.rows.size(), 3u);
    EXPECT_EQ(view.rows[1].title, "");
    EXPECT_EQ(view.total, "Total number of history URLs: 3");

    messages.answers = {false};
    history.DeleteHistory();
    EXPECT_EQ(source.rows.size(), 3u);
    messages.answers = {true};
    history.DeleteHistory();
    EXPECT_TRUE(view.rows.empty());
    history.OnTimer();
    EXPECT_EQ(view.total, "Total number of history URLs: 0");

    source.failRows = true;
    history.Load(&source);
    EXPECT_TRUE(view.rows.empty());
    EXPECT_EQ(view.notice, kHistoryUnavailable);
    history.Load(nullptr);
    EXPECT_EQ(view.notice, kHistoryUnavailable);
    messages.answers = {true};
    history.DeleteHistory();  // nothing to clear, nothing breaks
}

}  // namespace
}  // namespace zemla::test
