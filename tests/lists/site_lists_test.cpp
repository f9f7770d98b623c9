/*
 * Exercises the rules list (AlertsPresenter) and the blocked-count list (LogListPresenter) against
 * a SiteStore over a FakeRegistry under LocalMachine. Loading goes through the jobs runner, and
 * its rows are handed over through the ManualQueue later. Nothing reaches the window until
 * later.RunAll, so LoadAlerts and LoadLog do both steps. The organisation's rules are written as
 * policy values into the same fake registry and read back into policies; PoliciesChanged then
 * reloads the list. HeldJobRunner holds an import's job until the case runs it, and
 * ShiftingRegistry changes a key in the middle of a listing.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "fake_registry.h"
#include "fakes.h"
#include "lists/site_lists.h"
#include "rules_files_contract.h"
#include "store/rules_file.h"

namespace zemla::test {
namespace {

// Records what the presenter shows. StartRows begins a fresh fill and drops the pick and the
// scroll. SetRowCount only resizes, so rows that arrive in batches keep both.
class FakeAlertsView : public IAlertsView {
public:
    std::size_t count = 0;  // rows the list has room for
    std::optional<std::size_t> selected;
    bool optionsEnabled = false;
    std::optional<bool> marked;  // true: Always Allow
    std::size_t top = 0;  // the first row in view
    void StartRows(std::size_t rows) override {
        count = rows;
        selected.reset();
        top = 0;
    }
    void SetRowCount(std::size_t rows) override { count = rows; }
    // Rows are not drawn; cases read them from the presenter's Rows.
    void RedrawRows(std::size_t, std::size_t) override {}
    std::optional<std::size_t> SelectedRow() const override { return selected; }
    void SelectRow(std::size_t row) override { selected = row; }
    std::size_t TopRow() const override { return top; }
    void ScrollToTop(std::size_t row) override { top = row; }
    void EnableOptions(bool e) override { optionsEnabled = e; }
    void MarkOption(bool allow) override { marked = allow; }
    // Starts true, so a false shows that the presenter greyed Remove rather than never touching
    // it.
    bool removeEnabled = true;
    std::string note;
    void EnableRemove(bool e) override { removeEnabled = e; }
    void SetNote(const std::string& text) override { note = text; }
    // The import's bar: the file shown while it is open, and every step.
    std::optional<std::string> progressFile;
    std::vector<unsigned> progress;
    void ShowImportProgress(const std::string& file) override { progressFile = file; }
    void SetImportProgress(unsigned percent) override { progress.push_back(percent); }
    void EndImportProgress() override { progressFile.reset(); }
};

// Jobs that run only when the test says, as a slow thread would.
class HeldJobRunner : public IJobRunner {
public:
    // Jobs are kept until RunAll. Start returns a bare IJob that controls nothing.
    std::vector<std::function<void()>> held;
    std::unique_ptr<IJob> Start(std::function<void()> job) override {
        held.push_back(std::move(job));
        return std::make_unique<IJob>();
    }
    // Moves the list out before running it. A job that starts another job adds to an empty held
    // and waits for the next RunAll, instead of growing the vector being walked.
    void RunAll() {
        auto jobs = std::move(held);
        for (auto& job : jobs) job();
    }
};

// counts keeps every size handed to SetRowCount, so a case can compare the first room given with
// the final count.
class FakeLogView : public ILogListView {
public:
    std::size_t count = 0;
    std::vector<std::size_t> counts;  // every count the list was given
    std::string date, total;
    void StartRows(std::size_t rows) override { count = rows; }
    void SetRowCount(std::size_t rows) override { counts.push_back(count = rows); }
    void RedrawRows(std::size_t, std::size_t) override {}
    void SetDateLabel(const std::string& t) override { date = t; }
    void SetTotalLabel(const std::string& t) override { total = t; }
};

// Members are built in declaration order, and the presenters, built last, take the ones above
// them. Both presenters share jobs and later.
class SiteListsTest : public ::testing::Test {
protected:
    FakeRegistry fake;
    FakeClock clock;
    RegistryAccess reg{fake, clock};
    SiteStore store{reg, Root::LocalMachine};
    ScriptedMessages messages;
    InlineJobRunner jobs;
    ManualQueue later;
    FakeAlertsView alertsView;
    Policies policies;
    FakeRulesFiles files;
    AlertsPresenter alerts{alertsView, {store, policies, messages, files, {jobs, later}}};
    FakeLogView logView;
    LogListPresenter log{logView, store, messages, {jobs, later}};

    // Writes a BlockStatus of any type straight into the fake, bypassing the store. This makes
    // rules the store would not write, such as the DWORD 7 or 9 below.
    void RawRule(const std::string& url, RegData data) {
        fake.SetValue(Root::LocalMachine, std::string(kProgramKey) + url, "BlockStatus", data, false);
    }
    void LoadAlerts() {
        alerts.Load();
        later.RunAll();
    }
    void LoadLog() {
        log.Load();
        later.RunAll();
    }
    void Select(std::size_t row) {
        alertsView.selected = row;
        alerts.OnListClick();
    }
    const std::vector<AlertRow>& AlertRows() { return alerts.Rows(); }
    // The rows as "scope url colour" lines, in their order.
    std::vector<std::string> Shown() {
        std::vector<std::string> shown;
        for (const auto& row : AlertRows()) {
            shown.push_back(std::string(ScopeName(row.scope)) + " " + row.url +
                            (row.colour == kRowGreen ? " green" : " red"));
        }
        return shown;
    }
    // Writes a DWORD under kPolicyKey and re-reads every policy into policies.
    void SetPolicy(std::string_view name, std::uint32_t value) {
        fake.SetValue(Root::LocalMachine, kPolicyKey, name, DwordData(value), false);
        policies = Policies::Read(fake);
    }
    // Writes one pattern as a string entry under kPolicyKey\list. For example: list
    // PopupsAllowedForUrls, entry "1", pattern intranet.example.
    void SetPolicyPattern(std::string_view list, std::string_view entry, std::string_view pattern) {
        fake.SetValue(Root::LocalMachine, std::string(kPolicyKey) + "\\" + std::string(list), entry,
                      StringData(pattern), false);
        policies = Policies::Read(fake);
    }
};

TEST_F(SiteListsTest, AlertsListEveryRuleButTheLogColouredByItsRule) {
    store.RememberRule("http://a.example/", BlockStatus::Allow);
    store.RememberRule("http://b.example/", BlockStatus::Block);
    RawRule("http://c.example/", DwordData(7));
    fake.SetValue(Root::LocalMachine, std::string(kProgramKey) + "http://d.example/", "Other",
                  StringData("x"), false);
    store.CountBlocked("http://b.example/");  // makes the "Log" key
    LoadAlerts();
    // d.example's key holds another program's value and no rule: not a page.
    ASSERT_EQ(AlertRows().size(), 3u);
    // c.example's 7 is neither a stored Allow nor a stored Block, and it still shows red.
    const std::pair<const char*, unsigned> expected[] = {{"http://a.example/", kRowGreen},
                                                         {"http://b.example/", kRowRed},
                                                         {"http://c.example/", kRowRed}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(AlertRows()[i].url, expected[i].first);
        EXPECT_EQ(AlertRows()[i].colour, expected[i].second) << i;
    }
    // No row is picked yet, so Allow and Block stay grey.
    EXPECT_FALSE(alertsView.optionsEnabled);
}

TEST_F(SiteListsTest, SelectingMarksTheRuleAndWritesNothing) {
    // odd.example sorts before ok.example, so it is row 0.
    RawRule("http://odd.example/", DwordData(9));
    store.RememberRule("http://ok.example/", BlockStatus::Allow);
    LoadAlerts();
    // fake.flushes counts committed writes; an unchanged count shows that selecting wrote nothing.
    const int writesBefore = fake.flushes;
    Select(0);
    EXPECT_TRUE(alertsView.optionsEnabled);
    EXPECT_EQ(alertsView.marked, std::optional<bool>(false)) << "an odd rule marks Always Block";
    Select(1);
    EXPECT_EQ(alertsView.marked, std::optional<bool>(true));
    EXPECT_EQ(fake.flushes, writesBefore);
    // The odd value still reads back as "009": marking Always Block did not rewrite it.
    EXPECT_EQ(store.ReadRule("http://odd.example/"), "009");
    alertsView.selected.reset();
    alerts.OnListClick();
    EXPECT_FALSE(alertsView.optionsEnabled);
}

// Each switch recolours its row and rewrites the rule: Block reads back as "002", Allow as "001".
TEST_F(SiteListsTest, AllowAndBlockRecolourAndStoreTheRule) {
    store.RememberRule("http://p.example/", BlockStatus::Allow);
    LoadAlerts();
    Select(0);
    alerts.OnBlock();
    EXPECT_EQ(AlertRows()[0].colour, kRowRed);
    EXPECT_EQ(store.ReadRule("http://p.example/"), "002");
    alerts.OnAllow();
    EXPECT_EQ(AlertRows()[0].colour, kRowGreen);
    EXPECT_EQ(store.ReadRule("http://p.example/"), "001");
}

TEST_F(SiteListsTest, RemoveAsksAndKeepsTheCount) {
    LoadAlerts();
    // With an empty list and no pick, Remove only informs.
    alerts.OnRemove();
    EXPECT_EQ(messages.informed, std::vector<std::string>{"Error: Nothing to remove!"});

    store.RememberRule("http://only.example/", BlockStatus::Block);
    store.CountBlocked("http://only.example/");
    LoadAlerts();
    Select(0);
    // No keeps both the row and the stored Block.
    messages.answers = {false};
    alerts.OnRemove();
    EXPECT_EQ(messages.asked.back(), "Confirm: Are you sure you want to remove http://only.example/?");
    EXPECT_EQ(AlertRows().size(), 1u);
    EXPECT_EQ(store.ReadRule("http://only.example/"), "002");

    messages.answers = {true};
    alerts.OnRemove();
    // The removal reloads through the queue, so the rows are checked after RunAll.
    later.RunAll();
    EXPECT_TRUE(AlertRows().empty());
    EXPECT_EQ(alertsView.count, 0u);
    EXPECT_FALSE(alertsView.optionsEnabled);
    EXPECT_EQ(store.ReadRule("http://only.example/"), kNotFound);
    // The blocked count of 1 outlives the rule: removing a rule leaves the log alone.
    EXPECT_EQ(store.ReadCount("http://only.example/"), "1");
}

// Site rules follow the pages, sorted among themselves (news before shop). A site switch writes
// only the site rule and never a page named shop.example.
TEST_F(SiteListsTest, SiteRulesFollowThePagesMarkedAsSitesAndAreSwitchedAndRemovedAsSites) {
    store.RememberRule("http://shop.example/cart", BlockStatus::Allow);
    store.RememberSiteRule("shop.example", BlockStatus::Block);
    store.RememberSiteRule("news.example", BlockStatus::Allow);
    LoadAlerts();
    ASSERT_EQ(AlertRows().size(), 3u);
    EXPECT_EQ(AlertRows()[0].scope, AlertScope::Page);
    EXPECT_EQ(AlertRows()[1].url, "news.example");
    EXPECT_EQ(AlertRows()[1].scope, AlertScope::Site);
    EXPECT_EQ(AlertRows()[1].colour, kRowGreen);
    EXPECT_EQ(AlertRows()[2].url, "shop.example");
    EXPECT_EQ(AlertRows()[2].colour, kRowRed);

    const int writesBefore = fake.flushes;
    Select(2);
    EXPECT_EQ(alertsView.marked, std::optional<bool>(false));
    EXPECT_EQ(fake.flushes, writesBefore) << "selecting a site writes nothing either";
    alerts.OnAllow();
    EXPECT_EQ(store.ReadSiteRule("shop.example"), "001");
    EXPECT_EQ(store.ReadRule("http://shop.example/cart"), "001") << "the page's rule is its own";
    EXPECT_EQ(store.ReadRule("shop.example"), kNotFound) << "never written as a page";

    messages.answers = {true};
    // The site removal asks its own question and removes only that site. The page rule stays
    // listed.
    alerts.OnRemove();
    EXPECT_EQ(messages.asked.back(),
              "Confirm: Are you sure you want to remove the rule for the whole site shop.example?");
    EXPECT_EQ(store.ReadSiteRule("shop.example"), kNotFound);
    EXPECT_EQ(store.ReadSiteRule("news.example"), "001");
    EXPECT_EQ(AlertRows().size(), 2u);
    EXPECT_EQ(store.ListRulePages(), std::vector<std::string>{"http://shop.example/cart"});
}

// Policy rows come first, allowed before blocked here, then pages, sites and programs. Program
// rows keep the key's order rather than sorting, so reports.exe precedes chat.exe.
TEST_F(SiteListsTest, TheOrganisationsRulesComeFirstThenPagesSitesAndProgramsEachWithItsScope) {
    SetPolicyPattern("PopupsAllowedForUrls", "1", "[*.]intranet.example");
    SetPolicyPattern("PopupsBlockedForUrls", "1", "ads.example");
    store.RememberRule("http://shop.example/cart", BlockStatus::Allow);
    store.RememberSiteRule("shop.example", BlockStatus::Block);
    store.RememberProgramRule("c:\\tools\\reports.exe", BlockStatus::Allow);
    store.RememberProgramRule("c:\\tools\\chat.exe", BlockStatus::Block);
    LoadAlerts();
    EXPECT_EQ(Shown(), (std::vector<std::string>{
                           "Policy [*.]intranet.example green",
                           "Policy ads.example red",
                           "Page http://shop.example/cart green",
                           "Site shop.example red",
                           "Program c:\\tools\\reports.exe green",  // in the key's order
                           "Program c:\\tools\\chat.exe red",
                       }));
    EXPECT_EQ(alertsView.count, 6u);
    EXPECT_EQ(alertsView.note, "");
}

TEST_F(SiteListsTest, AProgramRuleIsSwitchedAndRemovedAsAProgramsRule) {
    store.RememberRule("http://tools.example/", BlockStatus::Allow);
    store.RememberProgramRule("c:\\tools\\reports.exe", BlockStatus::Allow);
    LoadAlerts();
    ASSERT_EQ(Shown().back(), "Program c:\\tools\\reports.exe green");
    // Row 1 is the program rule after the one page. Block and Remove touch only the program rule
    // and leave the page's "001".
    Select(1);
    EXPECT_EQ(alertsView.marked, std::optional<bool>(true));
    alerts.OnBlock();
    EXPECT_EQ(store.ReadProgramRule("c:\\tools\\reports.exe"), std::optional(BlockStatus::Block));
    EXPECT_EQ(store.ReadRule("http://tools.example/"), "001");
    EXPECT_EQ(AlertRows()[1].colour, kRowRed);
    messages.answers = {true};
    alerts.OnRemove();
    EXPECT_EQ(messages.asked.back(),
              "Confirm: Are you sure you want to remove the rule for the program c:\\tools\\reports.exe?");
    EXPECT_FALSE(store.ReadProgramRule("c:\\tools\\reports.exe"));
    EXPECT_EQ(store.ReadRule("http://tools.example/"), "001");
    EXPECT_EQ(Shown(), std::vector<std::string>{"Page http://tools.example/ green"});
}

TEST_F(SiteListsTest, AnOrganisationsRuleIsShownLockedAndSaysWhy) {
    SetPolicyPattern("PopupsBlockedForUrls", "1", "ads.example");
    store.RememberRule("http://mine.example/", BlockStatus::Allow);
    LoadAlerts();
    const int writesBefore = fake.flushes;
    // The blocked policy pattern is row 0. It is marked Always Block, with Allow, Block and Remove
    // greyed and kPolicyRowNote as the reason.
    Select(0);
    EXPECT_FALSE(alertsView.optionsEnabled);
    EXPECT_FALSE(alertsView.removeEnabled);
    EXPECT_EQ(alertsView.marked, std::optional<bool>(false));
    EXPECT_EQ(alertsView.note, kPolicyRowNote);
    // Reached all the same (a key press the window let through): nothing changes.
    alerts.OnAllow();
    // Yes is scripted but never asked for. The forced Remove informs with the note instead, and
    // nothing is written.
    messages.answers = {true};
    alerts.OnRemove();
    EXPECT_TRUE(messages.asked.empty());
    EXPECT_EQ(messages.informed.back(), "Alert Preferences: " + std::string(kPolicyRowNote));
    EXPECT_EQ(fake.flushes, writesBefore);
    EXPECT_EQ(Shown().front(), "Policy ads.example red");

    // Row 1 is the user's own rule: the options and Remove come back and the note clears.
    Select(1);
    EXPECT_TRUE(alertsView.optionsEnabled);
    EXPECT_TRUE(alertsView.removeEnabled);
    EXPECT_EQ(alertsView.note, "");
}

TEST_F(SiteListsTest, WhenTheUsersRulesDoNotCountTheirSwitchIsGreyedWithTheReasonAndImportIsRefused) {
    store.RememberRule("http://mine.example/", BlockStatus::Allow);
    // AllowUserRules 0 is read before Load, so the note is there with nothing picked.
    SetPolicy("AllowUserRules", 0);
    LoadAlerts();
    EXPECT_EQ(alertsView.note, kUserRulesOffNote) << "said before anything is selected";
    Select(0);
    EXPECT_FALSE(alertsView.optionsEnabled);
    EXPECT_EQ(alertsView.marked, std::optional<bool>(true)) << "shown as stored";
    EXPECT_EQ(alertsView.note, kUserRulesOffNote);
    // Block on the greyed switch leaves the rule at "001".
    alerts.OnBlock();
    EXPECT_EQ(store.ReadRule("http://mine.example/"), "001");

    files.importFrom = "C:\\rules.txt";
    files.files["C:\\rules.txt"] = std::string(kRulesFileHeader) + "\nblock\tpage\thttp://new.example/\n";
    // Import is refused before any dialog. chosen stays 0 and the file's block rule is never
    // written.
    alerts.OnImport();
    EXPECT_EQ(files.chosen, 0) << "no file is asked for";
    EXPECT_EQ(messages.informed.back(),
              "Alert Preferences: Your organisation has turned rules of your own off: none can be imported.");
    EXPECT_EQ(store.ReadRule("http://new.example/"), kNotFound);
}

TEST_F(SiteListsTest, AChangeOfPoliciesWhileOpenIsShown) {
    store.RememberRule("http://mine.example/", BlockStatus::Allow);
    LoadAlerts();
    Select(0);
    ASSERT_TRUE(alertsView.optionsEnabled);
    SetPolicyPattern("PopupsAllowedForUrls", "1", "intranet.example");
    SetPolicy("AllowUserRules", 0);
    // The policy pattern and the lock arrive together. One PoliciesChanged and a RunAll show the
    // new policy row first and grey the user's options.
    alerts.PoliciesChanged();
    later.RunAll();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Policy intranet.example green", "Page http://mine.example/ green"}));
    EXPECT_FALSE(alertsView.optionsEnabled);
    EXPECT_EQ(alertsView.note, kUserRulesOffNote);
}

// The user had scrolled down and picked a row when the organisation's rules
// changed: the same rule stays picked, in the same place, and the options
// act on it as before (a new user's first clicks went nowhere otherwise).
TEST_F(SiteListsTest, AReloadForPoliciesKeepsTheSelectedRuleAndTheScroll) {
    // Thirty Block rules, p10 to p39, so row n is p(10+n): row 12 is p22, and row 10 is at the top
    // of the view.
    for (int i = 10; i < 40; ++i) store.RememberRule("http://p" + std::to_string(i) + ".example/", BlockStatus::Block);
    LoadAlerts();
    alertsView.top = 10;
    Select(12);
    ASSERT_EQ(AlertRows()[12].url, "http://p22.example/");
    ASSERT_TRUE(alertsView.optionsEnabled);

    SetPolicyPattern("PopupsAllowedForUrls", "1", "intranet.example");
    // One allowed pattern adds a policy row above all pages. p22 moves from row 12 to row 13, and
    // the top moves from 10 to 11.
    alerts.PoliciesChanged();
    later.RunAll();
    ASSERT_EQ(AlertRows().size(), 31u);
    ASSERT_EQ(alertsView.selected, std::optional<std::size_t>(13)) << "the same rule, one policy row below";
    EXPECT_EQ(alertsView.top, 11u) << "the same rule first in view";
    EXPECT_TRUE(alertsView.optionsEnabled);
    EXPECT_EQ(alertsView.marked, std::optional<bool>(false));

    alerts.OnAllow();
    EXPECT_EQ(store.ReadRule("http://p22.example/"), "001");
    alerts.OnBlock();
    EXPECT_EQ(store.ReadRule("http://p22.example/"), "002");
    messages.answers = {true};
    alerts.OnRemove();
    // informed.front() is streamed only when the check fails, that is, only when the list is not
    // empty.
    EXPECT_TRUE(messages.informed.empty()) << messages.informed.front();
    EXPECT_EQ(store.ReadRule("http://p22.example/"), kNotFound);

    // A row the user picked while the list was being read again is theirs.
    alertsView.top = 0;
    Select(3);
    const std::string picked = AlertRows()[3].url;
    // The reload is started, but its batches wait in later. A pick of row 5 made meanwhile is kept
    // and not replaced by the row that held picked.
    alerts.PoliciesChanged();
    alertsView.selected = 5;
    later.RunAll();
    EXPECT_EQ(alertsView.selected, std::optional<std::size_t>(5));
    EXPECT_NE(AlertRows()[5].url, picked);
}

TEST_F(SiteListsTest, ExportWritesEveryUserRuleAndNoneOfTheOrganisations) {
    SetPolicyPattern("PopupsBlockedForUrls", "1", "ads.example");
    store.RememberRule("http://a.example/", BlockStatus::Allow);
    RawRule("http://odd.example/", DwordData(9));
    store.RememberSiteRule("shop.example", BlockStatus::Block);
    store.RememberProgramRule("c:\\tools\\reports.exe", BlockStatus::Allow);

    // exportTo is empty, so the dialog answers Cancel: no file and no message.
    alerts.OnExport();  // cancelled in the dialog
    EXPECT_TRUE(files.files.empty());
    EXPECT_TRUE(messages.informed.empty());

    files.exportTo = "C:\\backup\\rules.txt";
    // The fake writes only into folders it knows.
    files.folders.insert("C:\\backup");
    alerts.OnExport();
    // Policy patterns and the odd 9 rule are left out. Page, site and program lines follow the
    // header: three rules in all.
    EXPECT_EQ(files.files["C:\\backup\\rules.txt"],
              std::string(kRulesFileHeader) +
                  "\nallow\tpage\thttp://a.example/\nblock\tsite\tshop.example\nallow\tprogram\tc:\\tools\\reports.exe\n");
    EXPECT_EQ(messages.informed.back(), "Alert Preferences: 3 rules exported to C:\\backup\\rules.txt.");

    files.writeProblem = "Access is denied";
    alerts.OnExport();
    // A failed write says so and quotes the file's own reason.
    EXPECT_EQ(messages.informed.back(),
              "Alert Preferences: The rules could not be exported to C:\\backup\\rules.txt: Access is denied");
}

TEST_F(SiteListsTest, ImportShowsWhatItWouldDoAndAppliesAllOfItOnYes) {
    store.RememberRule("http://same.example/", BlockStatus::Block);
    store.RememberSiteRule("switch.example", BlockStatus::Allow);
    LoadAlerts();
    files.importFrom = "C:\\rules.txt";
    files.files["C:\\rules.txt"] = std::string(kRulesFileHeader) +
                                    "\n"
                                    "block\tpage\thttp://same.example/\n"
                                    "block\tsite\tswitch.example\n"
                                    "allow\tpage\thttp://new.example/\n"
                                    "allow\tprogram\tc:\\tools\\reports.exe\n"
                                    "no rule here\n"
                                    "allow\tfolder\tc:\\x\n";
    const std::vector<std::string> before = Shown();
    // No leaves the list and the stored site rule untouched.
    messages.answers = {false};
    alerts.OnImport();
    later.RunAll();
    EXPECT_EQ(messages.asked.back(),
              "Import Rules: 2 rules to add, 1 to change, 2 lines skipped: line 6, not a rule; line 7, no such "
              "scope.\n\n"
              "Pop-ups to be allowed:\n"
              "    the page http://new.example/\n"
              "    every page shown in the program c:\\tools\\reports.exe\n\n"
              "Rules to be changed:\n"
              "    every page of the site switch.example: allowed, to be blocked\n\n"
              "Import these rules?");
    EXPECT_EQ(Shown(), before);
    EXPECT_EQ(store.ReadSiteRule("switch.example"), "001") << "No changes nothing";

    // Yes applies every new and changed rule, reloads the list and says nothing more.
    messages.answers = {true};
    alerts.OnImport();
    later.RunAll();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Page http://new.example/ green", "Page http://same.example/ red",
                                                 "Site switch.example red", "Program c:\\tools\\reports.exe green"}));
    EXPECT_TRUE(messages.informed.empty());
}

TEST_F(SiteListsTest, AnImportThatCannotBeginSaysWhyAndChangesNothing) {
    store.RememberRule("http://same.example/", BlockStatus::Block);
    const std::string header(kRulesFileHeader);
    const struct {
        const char* name;
        std::optional<std::string> content;  // nothing: no such file
        std::string said;
    } cases[] = {
        {"no such file", std::nullopt, "Alert Preferences: C:\\in.txt could not be read: The system cannot find the file specified"},
        {"not a rules file", "<html>\n",
         "Alert Preferences: Nothing was imported: C:\\in.txt is not a rules file of this program (its first line "
         "is not \"" + header + "\")."},
        {"an empty file", "", "Alert Preferences: Nothing was imported: C:\\in.txt is empty."},
        {"nothing new", header + "\nblock\tpage\thttp://same.example/\nbad\n",
         "Alert Preferences: Nothing to import: 0 rules to add, 0 to change, 1 line skipped: line 3, not a rule."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied each case, so a case without content has no file at all.
        files.files.clear();
        if (c.content) files.files["C:\\in.txt"] = *c.content;
        files.importFrom = "C:\\in.txt";
        messages.answers = {true};
        alerts.OnImport();
        later.RunAll();
        EXPECT_TRUE(messages.asked.empty());
        ASSERT_FALSE(messages.informed.empty());
        EXPECT_EQ(messages.informed.back(), c.said);
        EXPECT_EQ(UserRules(store).size(), 1u);
    }
}

// The registry refuses a write half-way through the import.
TEST_F(SiteListsTest, AnImportRefusedHalfWayLeavesTheRulesAndTheListAsTheyWere) {
    store.RememberRule("http://same.example/", BlockStatus::Block);
    LoadAlerts();
    files.importFrom = "C:\\rules.txt";
    files.files["C:\\rules.txt"] = std::string(kRulesFileHeader) +
                                    "\nallow\tpage\thttp://new.example/\nallow\tsite\tnew.example\n";
    // Only CurrentUser is locked. The site write fails there after the page write has succeeded,
    // so the import must take the page back.
    fake.SetReadOnly(Root::CurrentUser);  // the page is written, the site is not
    messages.answers = {true};
    alerts.OnImport();
    later.RunAll();
    EXPECT_EQ(messages.informed.back(),
              "Alert Preferences: Nothing was imported: the rule for new.example could not be saved: Windows refused "
              "the change.");
    EXPECT_EQ(store.ReadRule("http://new.example/"), kNotFound) << "taken back";
    EXPECT_EQ(Shown(), std::vector<std::string>{"Page http://same.example/ red"});
}

// The file is read and weighed on a job's thread: the window shows a bar
// that climbs as the job goes, and Cancel drops whatever the job found.
TEST_F(SiteListsTest, AnImportIsCheckedOnAJobWithProgressAndCancelDropsIt) {
    // A presenter of its own whose jobs wait in held, so the case decides when the reading and
    // checking run.
    HeldJobRunner held;
    auto importer = std::make_unique<AlertsPresenter>(alertsView,
                                                      AlertsPorts{store, policies, messages, files, {held, later}});
    std::string text(kRulesFileHeader);
    text += "\n";
    // Ten thousand site lines, enough for more than two progress steps.
    for (int i = 0; i < 10000; ++i) text += "block\tsite\th" + std::to_string(i) + ".example\n";
    files.importFrom = "C:\\big.txt";
    files.files["C:\\big.txt"] = text;
    // One Yes, used by the second import, which is the only one to reach a question.
    messages.answers = {true};

    importer->OnImport();
    EXPECT_EQ(alertsView.progressFile, std::optional<std::string>("C:\\big.txt"));
    ASSERT_EQ(held.held.size(), 1u) << "read and checked on a job";
    // A second OnImport while one is under way starts no job.
    importer->OnImport();
    EXPECT_EQ(held.held.size(), 1u) << "one import at a time";
    // The job runs and queues its results, but Cancel comes before later delivers them. They are
    // dropped: no progress, no question, no rule.
    held.RunAll();
    importer->OnCancelImport();
    EXPECT_FALSE(alertsView.progressFile) << "the bar goes with Cancel";
    later.RunAll();
    EXPECT_TRUE(alertsView.progress.empty()) << "nothing the job found after Cancel is shown";
    EXPECT_TRUE(messages.asked.empty());
    EXPECT_EQ(store.ReadSiteRule("h1.example"), kNotFound);

    // This import runs through. Progress never falls and stays at or below 100, the question is
    // asked once, and the scripted Yes writes the site rules.
    importer->OnImport();
    held.RunAll();
    later.RunAll();
    EXPECT_FALSE(alertsView.progressFile);
    ASSERT_GT(alertsView.progress.size(), 2u);
    EXPECT_TRUE(std::is_sorted(alertsView.progress.begin(), alertsView.progress.end()));
    EXPECT_LE(alertsView.progress.back(), 100u);
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(store.ReadSiteRule("h9999.example"), kRuleBlock);

    // Closed while a check is under way: what the job hands back later finds no window.
    importer->OnImport();
    // The presenter is destroyed while its job is still held. Running the job and the queue
    // afterwards asks nothing more.
    importer.reset();
    held.RunAll();
    later.RunAll();
    EXPECT_EQ(messages.asked.size(), 1u);
}

TEST_F(SiteListsTest, LogListTotalsTheCountsAndStampsTheDate) {
    LoadLog();
    EXPECT_TRUE(log.Rows().empty());
    // The date comes from the fixture's FakeClock.
    EXPECT_EQ(logView.date, "Logging started on 12/12/2026");
    EXPECT_EQ(logView.total, "Total number of sites blocked: 0");

    reg.WriteRegistryString(Root::LocalMachine, kLogKey, "http://two.example/", "2");
    reg.WriteRegistryString(Root::LocalMachine, kLogKey, "http://three.example/", "3");
    // A count that is not a number is listed as stored but adds nothing to the total: 2 + 3 = 5.
    reg.WriteRegistryString(Root::LocalMachine, kLogKey, "http://odd.example/", "many");
    LoadLog();
    ASSERT_EQ(log.Rows().size(), 3u);
    EXPECT_EQ(log.Rows()[2].count, "many") << "shown as stored";
    EXPECT_EQ(logView.total, "Total number of sites blocked: 5");
}

TEST_F(SiteListsTest, WipeAsksThenClearsCountsKeepsRulesAndRestartsTheDate) {
    store.RememberRule("http://kept.example/", BlockStatus::Block);
    store.CountBlocked("http://kept.example/");
    LoadLog();
    // No keeps the rows and the start date, though the clock has moved on.
    messages.answers = {false};
    clock.today = {2027, 2, 3};
    log.OnWipe();
    later.RunAll();
    EXPECT_EQ(messages.asked.back(), "Please confirm action: Are you sure you want to wipe the log?");
    EXPECT_EQ(log.Rows().size(), 1u);
    EXPECT_EQ(logView.date, "Logging started on 12/12/2026");

    // Two Yes answers: one for this wipe and one for the third.
    messages.answers = {true, true};
    log.OnWipe();
    later.RunAll();
    EXPECT_TRUE(log.Rows().empty());
    EXPECT_EQ(logView.total, "Total number of sites blocked: 0");
    // clock.today {2027, 2, 3} prints as 03/02/2027: day, month, year.
    EXPECT_EQ(logView.date, "Logging started on 03/02/2027");
    EXPECT_EQ(store.ReadRule("http://kept.example/"), "002");

    clock.today = {2027, 2, 4};
    log.OnWipe();  // no log key any more: the date still restarts
    later.RunAll();
    EXPECT_EQ(logView.date, "Logging started on 04/02/2027");
    // Neither wipe found anything to report.
    EXPECT_TRUE(messages.informed.empty());
}

TEST_F(SiteListsTest, WhatTheRegistryRefusesIsSaidAndNotShownAsDone) {
    store.RememberRule("http://allowed.example/", BlockStatus::Allow);
    store.CountBlocked("http://allowed.example/");
    LoadAlerts();
    Select(0);
    // LocalMachine is made read-only after the rule and the count are written, so every change
    // below is refused.
    fake.SetReadOnly(Root::LocalMachine);

    // The refused Block leaves the row green and the mark on Always Allow, because the store still
    // holds Allow.
    alerts.OnBlock();
    EXPECT_EQ(AlertRows()[0].colour, kRowGreen) << "the stored rule is still allow";
    EXPECT_EQ(alertsView.marked, std::optional<bool>(true));
    EXPECT_EQ(messages.informed.back(),
              "Alert Preferences: The rule for http://allowed.example/ could not be saved: Windows refused the "
              "change.");

    messages.answers = {true};
    alerts.OnRemove();
    EXPECT_EQ(AlertRows().size(), 1u) << "still there";
    EXPECT_EQ(messages.informed.back(),
              "Alert Preferences: http://allowed.example/ could not be removed: Windows refused the change.");

    LoadLog();
    messages.answers = {true};
    // The refused wipe keeps the one counted row.
    log.OnWipe();
    later.RunAll();
    EXPECT_EQ(log.Rows().size(), 1u);
    EXPECT_EQ(messages.informed.back(), "Popup Logging List: The log could not be wiped: Windows refused the change.");
}

TEST_F(SiteListsTest, ALongListArrivesInBatchesInTheOrderOfTheOneByOneEnumeration) {
    // 300 rules, plus the Log key made by counting p7.
    for (int i = 0; i < 300; ++i) store.RememberRule("http://p" + std::to_string(i) + ".example/", BlockStatus::Block);
    store.CountBlocked("http://p7.example/");  // the "Log" key is not a page
    const std::vector<std::string> expected = store.ListRulePages();

    // Load alone only starts the pass. Loading stays true and the rows stay empty until the queue
    // runs.
    alerts.Load();
    EXPECT_TRUE(alerts.Loading());
    EXPECT_TRUE(AlertRows().empty()) << "nothing reaches the window before the queue runs";
    later.RunAll();
    EXPECT_FALSE(alerts.Loading());
    std::vector<std::string> shown;
    for (const auto& row : AlertRows()) shown.push_back(row.url);
    // The batches arrive in the same order ListRulePages gives one by one.
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(alertsView.count, 300u) << "room for the key's 301 entries at first, the exact count at the end";

    // The log: the entry count first, room kept while the batches arrive.
    for (int i = 0; i < 100; ++i) store.CountBlocked("http://c" + std::to_string(i) + ".example/");
    // The 100 new counts plus p7 make 101 entries. The first room given and the final count are
    // both 101, and the total adds 101 counts of one.
    LoadLog();
    EXPECT_EQ(logView.counts.front(), 101u);
    EXPECT_EQ(logView.counts.back(), 101u);
    EXPECT_EQ(logView.total, "Total number of sites blocked: 101");
}

TEST_F(SiteListsTest, LoadingAgainOrClosingDropsWhatTheEarlierPassStillHadToHandOver) {
    for (int i = 0; i < 200; ++i) store.CountBlocked("http://c" + std::to_string(i) + ".example/");
    log.Load();
    log.Load();  // the first pass's batches still wait in the queue
    later.RunAll();
    // Only the second pass's 200 rows arrive; the first pass's batches are dropped rather than
    // making 400.
    EXPECT_EQ(log.Rows().size(), 200u);

    // A presenter destroyed before its batches run; RunAll afterwards reaches nothing.
    auto closed = std::make_unique<LogListPresenter>(logView, store, messages, ListThreads{jobs, later});
    closed->Load();
    closed.reset();
    later.RunAll();  // finds the presenter gone and does nothing
}

// A registry where another writer adds a rule at the top of the sorted list
// while a pass is at its third entry.
class ShiftingRegistry : public FakeRegistry {
public:
    // Every pass starts at index 0, so passes counts them. On the second pass, at index 2,
    // a0.example is written. It sorts before all the others and moves each later entry up one
    // index.
    std::optional<std::string> EnumKey(Root root, std::string_view path, std::uint32_t index) override {
        // Counting the subkeys is a pass of its own; the listing is the second.
        if (index == 0) ++passes;
        // shifted makes the insertion happen once, not again on later passes.
        if (index == 2 && passes == 2 && !shifted) {
            shifted = true;
            SetValue(root, std::string(path) + "\\http://a0.example/", "BlockStatus", DwordData(1), false);
        }
        return FakeRegistry::EnumKey(root, path, index);
    }
    bool shifted = false;
    int passes = 0;
};

// A plain one-by-one reading would give b, c, and then c again at index 2 (a0, b, c, d, e). The
// expected list holds each page once and leaves out a0, and shifted confirms that the insertion
// happened.
TEST(SiteListPassTest, AnEntryAddedBeforeThePassesPlaceIsNotListedTwice) {
    ShiftingRegistry fake;
    FakeClock clock;
    RegistryAccess reg{fake, clock};
    SiteStore store{reg};
    for (const char* url : {"http://b.example/", "http://c.example/", "http://d.example/", "http://e.example/"}) {
        store.RememberRule(url, BlockStatus::Block);
    }
    EXPECT_EQ(store.ListRulePages(), (std::vector<std::string>{"http://b.example/", "http://c.example/",
                                                               "http://d.example/", "http://e.example/"}));
    EXPECT_TRUE(fake.shifted);
}

TEST_F(SiteListsTest, ACountTooBigToReadIsShownAsTheReaderShowsItAndTheListGoesOn) {
    reg.WriteRegistryString(Root::LocalMachine, kLogKey, "http://a.example/", "2");
    // A 4096-byte binary count, too big to read as a string.
    fake.SetValue(Root::LocalMachine, std::string(kLogKey), "http://big.example/",
                  RegData{RegType::Binary, std::vector<std::uint8_t>(4096, 1)}, false);
    reg.WriteRegistryString(Root::LocalMachine, kLogKey, "http://z.example/", "3");
    LoadLog();
    ASSERT_EQ(log.Rows().size(), 3u);
    // The count is shown as ReadCount renders it. The total stays 2 + 3 = 5, and z.example still
    // follows.
    EXPECT_EQ(log.Rows()[1].count, store.ReadCount("http://big.example/"));
    EXPECT_EQ(logView.total, "Total number of sites blocked: 5");
}

}  // namespace
}  // namespace zemla::test
