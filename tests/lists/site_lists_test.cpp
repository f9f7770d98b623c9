#include <gtest/gtest.h>

#include "fake_registry.h"
#include "fakes.h"
#include "lists/site_lists.h"

namespace zemla::test {
namespace {

class FakeAlertsView : public IAlertsView {
public:
    std::vector<AlertRow> rows;
    std::optional<std::size_t> selected;
    bool optionsEnabled = false;
    std::optional<bool> marked;  // true: Always Allow
    void SetRows(const std::vector<AlertRow>& r) override {
        rows = r;
        selected.reset();
    }
    void SetRowColour(std::size_t row, unsigned colour) override { rows.at(row).colour = colour; }
    std::optional<std::size_t> SelectedRow() const override { return selected; }
    void EnableOptions(bool e) override { optionsEnabled = e; }
    void MarkOption(bool allow) override { marked = allow; }
};

class FakeLogView : public ILogListView {
public:
    std::vector<LoggedPage> rows;
    std::string date, total;
    void SetRows(const std::vector<LoggedPage>& r) override { rows = r; }
    void SetDateLabel(const std::string& t) override { date = t; }
    void SetTotalLabel(const std::string& t) override { total = t; }
};

class SiteListsTest : public ::testing::Test {
protected:
    FakeRegistry fake;
    FakeClock clock;
    RegistryAccess reg{fake, clock};
    SiteStore store{reg, Root::LocalMachine};
    ScriptedMessages messages;
    FakeAlertsView alertsView;
    AlertsPresenter alerts{alertsView, store, messages};
    FakeLogView logView;
    LogListPresenter log{logView, store, messages};

    void RawRule(const std::string& url, RegData data) {
        fake.SetValue(Root::LocalMachine, std::string(kProgramKey) + url, "BlockStatus", data, false);
    }
    void Select(std::size_t row) {
        alertsView.selected = row;
        alerts.OnListClick();
    }
};

TEST_F(SiteListsTest, AlertsListEveryRuleButTheLogColouredByItsRule) {
    store.RememberRule("http://a.example/", BlockStatus::Allow);
    store.RememberRule("http://b.example/", BlockStatus::Block);
    RawRule("http://c.example/", DwordData(7));
    fake.SetValue(Root::LocalMachine, std::string(kProgramKey) + "http://d.example/", "Other",
                  StringData("x"), false);
    store.CountBlocked("http://b.example/");  // makes the "Log" key
    alerts.Load();
    ASSERT_EQ(alertsView.rows.size(), 4u);
    const std::pair<const char*, unsigned> expected[] = {{"http://a.example/", kRowGreen},
                                                         {"http://b.example/", kRowRed},
                                                         {"http://c.example/", kRowRed},
                                                         {"http://d.example/", kRowRed}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(alertsView.rows[i].url, expected[i].first);
        EXPECT_EQ(alertsView.rows[i].colour, expected[i].second) << i;
    }
    EXPECT_FALSE(alertsView.optionsEnabled);
}

TEST_F(SiteListsTest, SelectingMarksTheRuleAndWritesNothing) {
    RawRule("http://odd.example/", DwordData(9));
    store.RememberRule("http://ok.example/", BlockStatus::Allow);
    alerts.Load();
    const int writesBefore = fake.flushes;
    Select(0);
    EXPECT_TRUE(alertsView.optionsEnabled);
    EXPECT_EQ(alertsView.marked, std::optional<bool>(false)) << "an odd rule marks Always Block";
    Select(1);
    EXPECT_EQ(alertsView.marked, std::optional<bool>(true));
    EXPECT_EQ(fake.flushes, writesBefore);
    EXPECT_EQ(store.ReadRule("http://odd.example/"), "009");
    alertsView.selected.reset();
    alerts.OnListClick();
    EXPECT_FALSE(alertsView.optionsEnabled);
}

TEST_F(SiteListsTest, AllowAndBlockRecolourAndStoreTheRule) {
    store.RememberRule("http://p.example/", BlockStatus::Allow);
    alerts.Load();
    Select(0);
    alerts.OnBlock();
    EXPECT_EQ(alertsView.rows[0].colour, kRowRed);
    EXPECT_EQ(store.ReadRule("http://p.example/"), "002");
    alerts.OnAllow();
    EXPECT_EQ(alertsView.rows[0].colour, kRowGreen);
    EXPECT_EQ(store.ReadRule("http://p.example/"), "001");
}

TEST_F(SiteListsTest, RemoveAsksAndKeepsTheCount) {
    alerts.Load();
    alerts.OnRemove();
    EXPECT_EQ(messages.informed, std::vector<std::string>{"Error: Nothing to remove!"});

    store.RememberRule("http://only.example/", BlockStatus::Block);
    store.CountBlocked("http://only.example/");
    alerts.Load();
    Select(0);
    messages.answers = {false};
    alerts.OnRemove();
    EXPECT_EQ(messages.asked.back(), "Confirm: Are you sure you want to remove http://only.example/?");
    EXPECT_EQ(alertsView.rows.size(), 1u);
    EXPECT_EQ(store.ReadRule("http://only.example/"), "002");

    messages.answers = {true};
    alerts.OnRemove();
    EXPECT_TRUE(alertsView.rows.empty());
    EXPECT_FALSE(alertsView.optionsEnabled);
    EXPECT_EQ(store.ReadRule("http://only.example/"), kNotFound);
    EXPECT_EQ(store.ReadCount("http://only.example/"), "1");
}

TEST_F(SiteListsTest, LogListTotalsTheCountsAndStampsTheDate) {
    log.Load();
    EXPECT_TRUE(logView.rows.empty());
    EXPECT_EQ(logView.date, "Logging started on 12/12/2026");
    EXPECT_EQ(logView.total, "Total number of sites blocked: 0");

    reg.WriteRegistryString(Root::LocalMachine, kLogKey, "http://two.example/", "2");
    reg.WriteRegistryString(Root::LocalMachine, kLogKey, "http://three.example/", "3");
    reg.WriteRegistryString(Root::LocalMachine, kLogKey, "http://odd.example/", "many");
    log.Load();
    ASSERT_EQ(logView.rows.size(), 3u);
    EXPECT_EQ(logView.rows[2].count, "many") << "shown as stored";
    EXPECT_EQ(logView.total, "Total number of sites blocked: 5");
}

TEST_F(SiteListsTest, WipeAsksThenClearsCountsKeepsRulesAndRestartsTheDate) {
    store.RememberRule("http://kept.example/", BlockStatus::Block);
    store.CountBlocked("http://kept.example/");
    log.Load();
    messages.answers = {false};
    clock.today = {2027, 2, 3};
    log.OnWipe();
    EXPECT_EQ(messages.asked.back(), "Please confirm action: Are you sure you want to wipe the log?");
    EXPECT_EQ(logView.rows.size(), 1u);
    EXPECT_EQ(logView.date, "Logging started on 12/12/2026");

    messages.answers = {true, true};
    log.OnWipe();
    EXPECT_TRUE(logView.rows.empty());
    EXPECT_EQ(logView.total, "Total number of sites blocked: 0");
    EXPECT_EQ(logView.date, "Logging started on 03/02/2027");
    EXPECT_EQ(store.ReadRule("http://kept.example/"), "002");

    clock.today = {2027, 2, 4};
    log.OnWipe();  // no log key any more: the date still restarts
    EXPECT_EQ(logView.date, "Logging started on 04/02/2027");
    EXPECT_TRUE(messages.informed.empty());
}

TEST_F(SiteListsTest, WhatTheRegistryRefusesIsSaidAndNotShownAsDone) {
    store.RememberRule("http://allowed.example/", BlockStatus::Allow);
    store.CountBlocked("http://allowed.example/");
    alerts.Load();
    Select(0);
    fake.SetReadOnly(Root::LocalMachine);

    alerts.OnBlock();
    EXPECT_EQ(alertsView.rows[0].colour, kRowGreen) << "the stored rule is still allow";
    EXPECT_EQ(alertsView.marked, std::optional<bool>(true));
    EXPECT_EQ(messages.informed.back(),
              "Alert Preferences: The rule for http://allowed.example/ could not be saved: Windows refused the "
              "change.");

    messages.answers = {true};
    alerts.OnRemove();
    EXPECT_EQ(alertsView.rows.size(), 1u) << "still there";
    EXPECT_EQ(messages.informed.back(),
              "Alert Preferences: http://allowed.example/ could not be removed: Windows refused the change.");

    log.Load();
    messages.answers = {true};
    log.OnWipe();
    EXPECT_EQ(logView.rows.size(), 1u);
    EXPECT_EQ(messages.informed.back(), "Popup Logging List: The log could not be wiped: Windows refused the change.");
}

}  // namespace
}  // namespace zemla::test
