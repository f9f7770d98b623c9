/*
 * Drives BlockedListPresenter through fakes. The record of blocked pop-ups lives in a
 * BlockedHistory and the rules in a SiteStore, both over one FakeRegistry, while the view, opener
 * and clipboard only record what the presenter asks of them. Each case adds entries, calls Load,
 * picks a row with Select, then sends commands and checks the enabled buttons, the problem lines
 * and what reached the store, opener or clipboard. Load must come before Select, because ShowRows
 * drops any pick. Rows list the newest entry first: of entries 1 and 2, row 0 is entry 2.
 */
#include <gtest/gtest.h>

#include <map>

#include "fake_registry.h"
#include "fakes.h"
#include "lists/blocked_list.h"
#include "platform/web_address.h"

namespace zemla::test {
namespace {

// Keeps the last thing the presenter showed. enabled is read with operator[], so a command the
// presenter never touched reads as false, the same as a greyed one.
class FakeBlockedView : public IBlockedView {
public:
    std::size_t rows = 0;
    std::optional<std::size_t> selected;
    std::map<BlockedCommand, bool> enabled;
    std::string openProblem;
    std::string ruleProblem;
    // Refilling the list clears the pick, so a selection made before Load is lost.
    void ShowRows(std::size_t n) override {
        rows = n;
        selected.reset();
    }
    std::optional<std::size_t> SelectedRow() const override { return selected; }
    void EnableCommand(BlockedCommand command, bool on) override { enabled[command] = on; }
    void ShowOpenProblem(const std::string& text) override { openProblem = text; }
    void ShowRuleProblem(const std::string& text) override { ruleProblem = text; }
};

// Records each page and destination pair instead of opening anything, so a case can count what was
// opened.
struct RecordingOpener : IOpenOnce {
    std::vector<std::pair<std::string, std::string>> opened;
    void OpenOnce(const std::string& page, const std::string& destination) override {
        opened.emplace_back(page, destination);
    }
    // The portable rule; Windows checks the canonical form as well.
    std::string WhyNotOpen(const std::string& destination) override { return WebAddressProblem(destination); }
};

// Keeps the copied text and always reports success.
struct RecordingClipboard : IClipboard {
    std::string text;
    bool CopyText(std::string_view t) override {
        text = t;
        return true;
    }
};

// Members are built in declaration order. reg needs fake and clock, store needs reg and history
// needs fake. presenter comes last because its constructor takes all the others, so moving it up
// would hand it unbuilt members.
class BlockedListTest : public ::testing::Test {
protected:
    FakeRegistry fake;
    FakeClock clock;
    RegistryAccess reg{fake, clock};
    SiteStore store{reg};
    BlockedHistory history{fake};
    ScriptedMessages messages;
    FakeBlockedView view;
    RecordingOpener opener;
    RecordingClipboard clipboard;
    // Built with no Policies, unlike the locked presenter made per case below.
    BlockedListPresenter presenter{view, history, store, messages, opener, clipboard};

    // Stands in for a click: it sets the view's pick, then tells the presenter the pick changed.
    void Select(std::size_t row) {
        view.selected = row;
        presenter.OnSelectionChanged();
    }
};

TEST_F(BlockedListTest, EachRowCommandActsOnItsRowAndOnlyWhenItCan) {
    history.Add({{1, "about:blank", "", "default"},
                 {2, "http://Shop.example:81/cart", "http://ads.example/win", "site rule"}});
    presenter.Load();
    EXPECT_EQ(view.rows, 2u);
    // With nothing picked no row command is on, yet Clear is, because the record has rows.
    EXPECT_FALSE(view.enabled[BlockedCommand::OpenOnce]) << "nothing selected";
    EXPECT_TRUE(view.enabled[BlockedCommand::Clear]);

    Select(0);  // the newest: shop
    EXPECT_TRUE(view.enabled[BlockedCommand::OpenOnce]);
    EXPECT_TRUE(view.enabled[BlockedCommand::AllowSite]);
    presenter.OnCommand(BlockedCommand::OpenOnce);
    EXPECT_EQ(opener.opened, (std::vector<std::pair<std::string, std::string>>{
                                 {"http://Shop.example:81/cart", "http://ads.example/win"}}));
    presenter.OnCommand(BlockedCommand::AllowSite);
    EXPECT_EQ(store.ReadSiteRule("shop.example"), "001");
    presenter.OnCommand(BlockedCommand::BlockPage);
    // The page rule keeps the recorded page exactly, capitals and port included. A Block reads
    // back as "002".
    EXPECT_EQ(store.ReadRule("http://Shop.example:81/cart"), "002");
    presenter.OnCommand(BlockedCommand::Copy);
    EXPECT_EQ(clipboard.text, "http://ads.example/win") << "the destination when known";

    Select(1);  // about:blank, no destination, no site
    EXPECT_FALSE(view.enabled[BlockedCommand::OpenOnce]);
    EXPECT_FALSE(view.enabled[BlockedCommand::AllowSite]);
    // Sent on a greyed button, OpenOnce opens nothing: the count stays at the one from row 0.
    presenter.OnCommand(BlockedCommand::OpenOnce);
    EXPECT_EQ(opener.opened.size(), 1u);
    // about:blank has no site to allow, but a page rule for it is still made.
    presenter.OnCommand(BlockedCommand::AllowPage);
    EXPECT_EQ(store.ReadRule("about:blank"), "001");
    presenter.OnCommand(BlockedCommand::Copy);
    EXPECT_EQ(clipboard.text, "about:blank") << "else the page";
}

// A record read back without its page offers no page rule.
TEST_F(BlockedListTest, ARowWithoutItsPageOffersNoPageRule) {
    history.Add({{1, "", "http://ads.example/win", "default"}});
    presenter.Load();
    Select(0);
    EXPECT_FALSE(view.enabled[BlockedCommand::AllowPage]);
    EXPECT_FALSE(view.enabled[BlockedCommand::BlockPage]);
    EXPECT_FALSE(view.enabled[BlockedCommand::AllowSite]);
    presenter.OnCommand(BlockedCommand::AllowPage);
    // Reads the fake registry directly rather than through the store, to show that AllowPage left
    // no BlockStatus value behind.
    EXPECT_EQ(fake.QueryValue(Root::CurrentUser, "Software\\Fendrel", "BlockStatus", 16).Status(),
              RegStatus::Missing);
}

// The record is outside input: anything running as the user can write a
// row. A row that may not be opened says why, and is not opened.
TEST_F(BlockedListTest, ARowThatMayNotBeOpenedSaysWhyAndIsNotOpened) {
    struct Case {
        const char* name;
        const char* destination;
        const char* problem;  // the line under the buttons; empty: opened
    };
    const Case cases[] = {
        {"a web address", "http://ads.example/win", ""},
        {"a file on a share", "file://server/share/x.hta",
         "Open once: Only web addresses (http or https) are opened."},
        {"a script", "javascript:alert(1)", "Open once: Only web addresses (http or https) are opened."},
        {"a quote", "http://ads.example/\" x", "Open once: The address holds a quote, a space or a control character."},
        {"not known", "", "Open once: The address of this window is not known."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The record and the opener are emptied, so each case starts with one row and no earlier
        // openings.
        history.Clear();
        opener.opened.clear();
        history.Add({{1, "http://shop.example/", c.destination, "default"}});
        presenter.Load();
        Select(0);
        EXPECT_EQ(view.openProblem, c.problem);
        // !*c.problem is true only for an empty problem string, so OpenOnce is on exactly when
        // there is nothing to say.
        EXPECT_EQ(view.enabled[BlockedCommand::OpenOnce], !*c.problem);
        presenter.OnCommand(BlockedCommand::OpenOnce);
        EXPECT_EQ(opener.opened.size(), *c.problem ? 0u : 1u);
        if (*c.problem) {
            EXPECT_EQ(view.openProblem, c.problem) << "said again when asked anyway";
        }
    }
    view.selected.reset();
    presenter.OnSelectionChanged();
    EXPECT_EQ(view.openProblem, "") << "nothing selected, nothing to say";
}

// A row of a browser inside another program allows that program; Internet
// Explorer's rows have no program to allow, and with the user's rules locked
// off no row offers a rule. Each greyed button says why.
TEST_F(BlockedListTest, ARowAllowsItsProgramWhereAProgramRuleMayBeMade) {
    // Entry 2 carries a program's path and name. As the newest entry it is row 0, and the news
    // entry, which has neither, is row 1.
    BlockedEntry hosted{2, "http://report.example/", "", "default", "C:\\Apps\\Viewer.exe", "Report Viewer"};
    history.Add({{1, "http://news.example/", "", "default"}, hosted});
    struct Case {
        const char* name;
        std::size_t row;
        bool locked;
        bool allowProgram;
        const char* ruleProblem;
    };
    const Case cases[] = {
        {"another program's row", 0, false, true, ""},
        {"Internet Explorer's row", 1, false, false, kNoExplorerRuleText},
        {"another program's row, rules locked off", 0, true, false, kRulesLockedText},
        {"Internet Explorer's row, rules locked off", 1, true, false, kRulesLockedText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh policy registry each case. Unlocked cases have no AllowUserRules value at all,
        // locked ones set it to 0 under LocalMachine, and Policies::Read takes a snapshot of it.
        FakeRegistry policyKeys;
        if (c.locked) (void)policyKeys.SetValue(Root::LocalMachine, kPolicyKey, "AllowUserRules", DwordData(0), false);
        const Policies policies = Policies::Read(policyKeys);
        (void)store.ForgetProgramRule("c:\\apps\\viewer.exe");
        // A second presenter over the same view and stores, this time given the policies. It and
        // policies both live only for this case, so the pointer never outlives what it points to.
        BlockedListPresenter locked{view, history, store, messages, opener, clipboard, &policies};
        locked.Load();
        view.selected = c.row;
        locked.OnSelectionChanged();
        EXPECT_EQ(view.enabled[BlockedCommand::AllowProgram], c.allowProgram);
        EXPECT_EQ(view.ruleProblem, c.ruleProblem);
        if (c.locked) {
            EXPECT_FALSE(view.enabled[BlockedCommand::AllowPage]);
            EXPECT_FALSE(view.enabled[BlockedCommand::AllowSite]);
        }
        // Asked anyway, only what the button offers is done.
        locked.OnCommand(BlockedCommand::AllowProgram);
        locked.OnCommand(BlockedCommand::AllowPage);
        // Both commands were sent even when greyed. The program rule appears only in the first
        // case. The page rule (report for row 0, news for row 1) is made only when the user's
        // rules are not locked. Both page rules are forgotten afterwards for the next case.
        EXPECT_EQ(store.ReadProgramRule("c:\\apps\\viewer.exe"),
                  c.allowProgram ? std::optional(BlockStatus::Allow) : std::nullopt);
        EXPECT_EQ(store.ReadRule(c.row == 0 ? "http://report.example/" : "http://news.example/") == "001",
                  !c.locked);
        (void)store.ForgetRule("http://report.example/");
        (void)store.ForgetRule("http://news.example/");
    }
    // The fixture's presenter, which has no policies, reloads with nothing picked and clears the
    // rule line the last case left.
    view.selected.reset();
    presenter.Load();
    EXPECT_EQ(view.ruleProblem, "") << "nothing selected, nothing to say";
}

// The scripted answers decide the confirmation. No keeps the one entry. Yes empties the record,
// the list shows no rows, and Clear greys because nothing is left to clear.
TEST_F(BlockedListTest, ClearAsksThenEmptiesTheRecord) {
    history.Add({{1, "http://a.example/", "", "default"}});
    presenter.Load();
    messages.answers = {false};
    presenter.OnCommand(BlockedCommand::Clear);
    EXPECT_EQ(history.Load().size(), 1u);
    messages.answers = {true};
    presenter.OnCommand(BlockedCommand::Clear);
    EXPECT_EQ(messages.asked.back(), "Blocked Pop-Ups: Clear the record of blocked pop-ups?");
    EXPECT_TRUE(history.Load().empty());
    EXPECT_EQ(view.rows, 0u);
    EXPECT_FALSE(view.enabled[BlockedCommand::Clear]);
}

}  // namespace
}  // namespace zemla::test
