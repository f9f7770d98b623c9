#include <gtest/gtest.h>

#include <functional>

#include "engine/ie_class.h"
#include "engine/popup_decision.h"
#include "fake_browser.h"
#include "fake_registry.h"
#include "fakes.h"

namespace zemla::test {
namespace {

constexpr const char* kPage = "http://news.example/story?id=7";
constexpr const char* kSound = "C:\\Zemla\\blip.wav";

using FakeHost = FakePopupHost;

// The pure verdict: every reason, in the order the decision looks.
TEST(VerdictTest, JudgesEachPathInPriorityOrder) {
    struct Case {
        const char* name;
        bool cancelled;
        std::uint16_t shift, ctrl;
        bool active, ask, promptOpen, hasPage;
        const char* rule;
        Judgement expected;
    };
    using V = Verdict;
    using R = Reason;
    const Case cases[] = {
        {"already cancelled beats everything", true, 0, 0, true, true, false, true, "002", {V::Allow, R::AlreadyCancelled}},
        {"shift held beats rule 002", false, 0x8000, 0, true, false, false, true, "002", {V::Allow, R::BypassKey}},
        {"shift pressed earlier is not held", false, 0x0001, 0, true, false, false, true, "", {V::Block, R::Default}},
        {"ctrl with only the low bit", false, 0, 0x0001, true, false, false, true, "002", {V::Allow, R::BypassKey}},
        {"ctrl held", false, 0, 0x8000, true, true, false, true, "", {V::Allow, R::BypassKey}},
        {"blocking off with rule 002", false, 0, 0, false, false, false, true, "002", {V::Allow, R::Deactivated}},
        {"no address", false, 0, 0, true, true, false, false, "", {V::Allow, R::NoAddress}},
        {"rule 002 with ask on", false, 0, 0, true, true, false, true, "002", {V::Block, R::PageRule}},
        {"rule 001 with ask on", false, 0, 0, true, true, false, true, "001", {V::Allow, R::PageRule}},
        {"rule 001 while the prompt is open", false, 0, 0, true, true, true, true, "001", {V::Allow, R::PageRule}},
        {"rule 003 is no rule", false, 0, 0, true, false, false, true, "003", {V::Block, R::Default}},
        {"Not Found is no rule, ask on", false, 0, 0, true, true, false, true, "Not Found", {V::Ask, R::Asked}},
        {"prompt open: blocked, not asked", false, 0, 0, true, true, true, true, "", {V::Block, R::PromptBusy}},
        {"no rule, ask off", false, 0, 0, true, false, false, true, "", {V::Block, R::Default}},
    };
    for (const auto& c : cases) {
        PopupRequest request;
        if (c.hasPage) request.page = kPage;
        request.alreadyCancelled = c.cancelled;
        DecisionState state;
        state.shiftKey = c.shift;
        state.ctrlKey = c.ctrl;
        state.blockingActive = c.active;
        state.askOption = c.ask;
        state.promptOpen = c.promptOpen;
        state.pageRule = c.rule;
        const Judgement got = Judge(request, state);
        EXPECT_EQ(got.verdict, c.expected.verdict) << c.name;
        EXPECT_EQ(ReasonText(got.reason), ReasonText(c.expected.reason)) << c.name;
    }
}

// Three scopes, the more specific first: the page's rule, else its site's,
// else the rule of the program the browser runs in.
TEST(VerdictTest, APageRuleBeatsItsSitesRuleAndASitesRuleItsProgramsEitherWay) {
    using P = DecisionState::ProgramRule;
    struct Case {
        const char* name;
        const char *page, *site;
        P program;
        bool ask;
        Judgement expected;
    };
    using V = Verdict;
    using R = Reason;
    const Case cases[] = {
        {"page allows where the site blocks", "001", "002", P::Block, false, {V::Allow, R::PageRule}},
        {"page blocks where the site allows", "002", "001", P::Allow, false, {V::Block, R::PageRule}},
        {"no page rule, site blocks", "Not Found", "002", P::Allow, true, {V::Block, R::SiteRule}},
        {"no page rule, site allows", "Not Found", "001", P::Block, false, {V::Allow, R::SiteRule}},
        {"an unknown page value leaves it to the site", "003", "001", P::None, false, {V::Allow, R::SiteRule}},
        {"no page or site rule, program allows", "Not Found", "Not Found", P::Allow, true, {V::Allow, R::ProgramRule}},
        {"no page or site rule, program blocks", "Not Found", "", P::Block, true, {V::Block, R::ProgramRule}},
        {"unknown page and site values leave it to the program", "003", "005", P::Allow, false,
         {V::Allow, R::ProgramRule}},
        {"no rule at all, ask on", "Not Found", "Not Found", P::None, true, {V::Ask, R::Asked}},
        {"no rule at all, no host", "Not Found", "", P::None, false, {V::Block, R::Default}},
        {"unknown site value is no rule", "", "005", P::None, false, {V::Block, R::Default}},
    };
    for (const auto& c : cases) {
        PopupRequest request;
        request.page = kPage;
        DecisionState state;
        state.askOption = c.ask;
        state.pageRule = c.page;
        state.siteRule = c.site;
        state.programRule = c.program;
        const Judgement got = Judge(request, state);
        EXPECT_EQ(got.verdict, c.expected.verdict) << c.name;
        EXPECT_EQ(ReasonText(got.reason), ReasonText(c.expected.reason)) << c.name;
    }
    EXPECT_EQ(ReasonText(Reason::ProgramRule), "program rule");
}

// A decision over a registry, host and queue of its own: one per case of a
// table.
struct Fresh {
    FakeRegistry registry;
    FakeClock clock;
    RegistryAccess access{registry, clock};
    SiteStore store{access, Root::LocalMachine};
    FakeKeyboard keys;
    FakePopupHost host;
    FakeSound sound;
    ManualQueue later;
    FakeTicker ticker;
    PopupDecision decision{keys, host, store, sound, kSound, later, ticker};
};

class PopupDecisionTest : public ::testing::Test {
protected:
    FakeRegistry fake;
    FakeClock clock;
    RegistryAccess reg{fake, clock};
    SiteStore store{reg, Root::LocalMachine};
    FakeKeyboard keys;
    FakeHost host;
    FakeSound sound;
    ManualQueue later;
    PopupDecision decision{keys, host, store, sound, kSound, later};

    // Decides, then lets what follows the answer run.
    bool Decide(std::string_view url = kPage) {
        bool cancel = false;
        decision.DecideNewWindow(url, cancel);
        later.RunAll();
        return cancel;
    }
};

enum class Answer { None, Allow, Block, Closed };

TEST_F(PopupDecisionTest, AppliesEachVerdictsEffects) {
    struct Case {
        const char* name;
        std::uint16_t ctrl;
        bool blocking, ask, log, sound;
        std::uint32_t rule;  // 0: none
        Answer answer;
        bool blocked;
        int prompts;
    };
    const Case cases[] = {
        {"ctrl lets it through", 0x8000, true, true, true, true, 0, Answer::None, false, 0},
        {"blocking off with rule 002", 0, false, false, true, true, 2, Answer::None, false, 0},
        {"rule 002 with ask on", 0, true, true, true, true, 2, Answer::None, true, 0},
        {"rule 001 with ask on", 0, true, true, true, true, 1, Answer::None, false, 0},
        {"rule 003 is no rule, ask on", 0, true, true, true, true, 3, Answer::Allow, false, 1},
        {"no rule, ask off blocks", 0, true, false, true, true, 0, Answer::None, true, 0},
        {"no rule, ask and allow", 0, true, true, true, true, 0, Answer::Allow, false, 1},
        {"no rule, ask and block", 0, true, true, true, true, 0, Answer::Block, true, 1},
        {"prompt closed otherwise", 0, true, true, true, true, 0, Answer::Closed, false, 1},
        {"block with log and sound off", 0, true, false, false, false, 0, Answer::None, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh f;
        f.keys.state = {{kVkControl, c.ctrl}};
        f.host.blocking = c.blocking;
        f.host.ask = c.ask;
        f.host.log = c.log;
        f.host.sound = c.sound;
        f.host.onPrompt = [&c](FakeHost& self) {
            EXPECT_EQ(self.webUrl, kPage);
            if (c.answer != Answer::Closed) self.shouldBlock = c.answer == Answer::Block;
        };
        if (c.rule) f.store.RememberRule(kPage, static_cast<BlockStatus>(c.rule));

        bool cancel = false;
        f.decision.DecideNewWindow(kPage, cancel);
        f.later.RunAll();

        EXPECT_EQ(cancel, c.blocked);
        EXPECT_EQ(f.host.prompts, c.prompts);
        EXPECT_FALSE(f.host.shouldBlock);
        EXPECT_EQ(f.host.flashes, c.blocked ? 1 : 0);
        EXPECT_EQ(f.store.ReadDate() != kNotFound, c.blocked);
        EXPECT_EQ(f.store.ReadCount(kPage), c.blocked && c.log ? "1" : std::string(kNotFound));
        EXPECT_EQ(f.sound.played, c.blocked && c.sound ? std::vector<std::string>{kSound}
                                                       : std::vector<std::string>{});
    }
}

TEST_F(PopupDecisionTest, TheBrowserIsAnsweredBeforeAnythingIsRecorded) {
    host.log = true;
    host.sound = true;
    const int callsBefore = fake.calls;
    bool cancel = false;
    const Judgement j = decision.DecideNewWindow(kPage, cancel);
    EXPECT_TRUE(cancel);
    EXPECT_EQ(j.reason, Reason::Default);
    EXPECT_EQ(fake.calls - callsBefore, 2) << "only the page's rule and its site's are read while the browser waits";
    EXPECT_EQ(host.flashes, 0);
    EXPECT_TRUE(sound.played.empty());
    for (int i = 0; i < 199; ++i) {
        cancel = false;
        decision.DecideNewWindow(kPage, cancel);
    }
    EXPECT_EQ(later.Pending(), 2u) << "the notices and the records, once for the whole burst";
    later.RunAll();
    EXPECT_EQ(store.ReadCount(kPage), "200");
    EXPECT_EQ(host.flashes, 1);
    EXPECT_EQ(sound.played.size(), 1u);
    EXPECT_NE(store.ReadDate(), kNotFound);
}

TEST_F(PopupDecisionTest, ARequestThatArrivesCancelledIsNeitherAskedNorCounted) {
    host.ask = true;
    host.log = true;
    bool cancel = true;  // another handler said no before us
    const Judgement j = decision.DecideNewWindow(kPage, cancel);
    later.RunAll();
    EXPECT_TRUE(cancel) << "left as it came";
    EXPECT_EQ(j.reason, Reason::AlreadyCancelled);
    EXPECT_EQ(host.prompts, 0);
    EXPECT_EQ(host.flashes, 0);
    EXPECT_EQ(store.ReadCount(kPage), kNotFound);
    EXPECT_EQ(store.ReadDate(), kNotFound);
}

TEST_F(PopupDecisionTest, CountsGrowFromWhatIsStored) {
    host.log = true;
    reg.WriteRegistryString(Root::LocalMachine, kLogKey, kPage, "41");
    EXPECT_TRUE(Decide());
    EXPECT_EQ(store.ReadCount(kPage), "42");
    reg.WriteRegistryString(Root::LocalMachine, kLogKey, kPage, "lots");
    EXPECT_TRUE(Decide());
    EXPECT_EQ(store.ReadCount(kPage), "1");
}

TEST_F(PopupDecisionTest, DateIsWrittenOnlyWhenAbsentAlsoWithLoggingOff) {
    EXPECT_TRUE(Decide());
    EXPECT_EQ(store.ReadDate(), "12/12/2026");
    EXPECT_EQ(store.ReadCount(kPage), kNotFound);
    clock.today = {2027, 5, 6};
    host.log = true;
    EXPECT_TRUE(Decide());
    EXPECT_EQ(store.ReadDate(), "12/12/2026");
}

TEST_F(PopupDecisionTest, TwoPagesOfOneSiteKeepTheirOwnRulesAndCounts) {
    host.log = true;
    store.RememberRule("http://site.example/a", BlockStatus::Allow);
    EXPECT_FALSE(Decide("http://site.example/a"));
    EXPECT_TRUE(Decide("http://site.example/b"));
    EXPECT_TRUE(Decide("http://site.example/b"));
    EXPECT_TRUE(Decide("HTTP://site.example/b?x"));
    EXPECT_EQ(store.ReadCount("http://site.example/a"), kNotFound);
    EXPECT_EQ(store.ReadCount("http://site.example/b"), "2");
    EXPECT_EQ(store.ReadCount("HTTP://site.example/b?x"), "1");
}

TEST_F(PopupDecisionTest, AskOffStillHandsTheUrlOver) {
    EXPECT_TRUE(Decide());
    EXPECT_EQ(host.webUrl, kPage);
    EXPECT_FALSE(host.shouldBlock);
}

TEST_F(PopupDecisionTest, RememberedBlockFromThePromptSkipsTheNextPrompt) {
    host.ask = true;
    host.onPrompt = [this](FakeHost& h) {
        store.RememberRule(h.webUrl, BlockStatus::Block);
        h.shouldBlock = true;
    };
    EXPECT_TRUE(Decide());
    EXPECT_TRUE(Decide());
    EXPECT_EQ(host.prompts, 1);
}

TEST_F(PopupDecisionTest, RequestArrivingWhileThePromptIsOpenIsBlockedWithoutASecondPrompt) {
    host.ask = true;
    host.log = true;
    bool nestedCancel = false;
    Judgement nested;
    host.onPrompt = [&](FakeHost& h) {
        nested = decision.DecideNewWindow(std::string_view("http://other.example/"), nestedCancel);
        h.shouldBlock = false;  // the user allows the first page
    };
    EXPECT_FALSE(Decide());
    EXPECT_TRUE(nestedCancel);
    EXPECT_EQ(nested.reason, Reason::PromptBusy);
    EXPECT_EQ(host.prompts, 1);
    EXPECT_EQ(host.webUrl, kPage) << "the open prompt still answers for its own page";
    EXPECT_EQ(store.ReadCount("http://other.example/"), "1");
    EXPECT_EQ(store.ReadCount(kPage), kNotFound);
    // Once the prompt is closed, asking works again.
    EXPECT_FALSE(Decide("http://other.example/"));
    EXPECT_EQ(host.prompts, 2);
}

TEST_F(PopupDecisionTest, UnreadableUrlIsAllowedAndRecordsNothing) {
    bool cancel = false;
    EXPECT_EQ(decision.DecideNewWindow(std::nullopt, cancel).reason, Reason::NoAddress);
    later.RunAll();
    EXPECT_FALSE(cancel);
    EXPECT_EQ(host.flashes, 0);
    EXPECT_EQ(store.ReadDate(), kNotFound);
}

// A page whose address cannot be read (a browser in another program that
// did not answer in time): what needs no page still decides.
TEST(VerdictTest, WithoutItsPageARequestMeetsWhatNeedsNoPage) {
    using P = DecisionState::ProgramRule;
    struct Case {
        const char* name;
        P program;
        bool userRules;
        int policyDefault;
        Judgement expected;
    };
    using V = Verdict;
    using R = Reason;
    const Case cases[] = {
        {"the program's block", P::Block, true, 0, {V::Block, R::ProgramRule}},
        {"the program's allow before the organisation's block", P::Allow, true, 2, {V::Allow, R::ProgramRule}},
        {"the organisation's default block", P::None, true, 2, {V::Block, R::Policy}},
        {"the organisation's default allow", P::None, true, 1, {V::Allow, R::Policy}},
        {"the program's block does not count without user rules", P::Block, false, 0, {V::Allow, R::NoAddress}},
        {"nothing that needs no page", P::None, true, 0, {V::Allow, R::NoAddress}},
        {"asking needs a page to ask about", P::None, true, 3, {V::Allow, R::NoAddress}},
    };
    for (const auto& c : cases) {
        PopupRequest request;
        DecisionState state;
        state.askOption = true;
        state.programRule = c.program;
        state.userRules = c.userRules;
        state.policyDefault = c.policyDefault;
        const Judgement got = Judge(request, state);
        EXPECT_EQ(got.verdict, c.expected.verdict) << c.name;
        EXPECT_EQ(ReasonText(got.reason), ReasonText(c.expected.reason)) << c.name;
    }
}

// A hosted browser's NewWindow2 comes without its page (the address could
// not be read); its NewWindow3 names the page.
TEST_F(PopupDecisionTest, ARequestWithoutItsPageMeetsItsProgramsRuleAndItsOtherHalfThePagesRule) {
    FakeTicker ticker;
    PopupDecision paired{keys, host, store, sound, kSound, later, ticker};
    BlockedHistory history{fake};
    paired.SetHistory(&history);
    host.log = true;
    const HostProgramRef viewer = NameHostProgram("C:\\Apps\\Viewer.exe", "Report Viewer");
    const HostProgramRef other = NameHostProgram("C:\\Apps\\Other.exe", std::nullopt);
    ASSERT_EQ(store.RememberProgramRule(viewer->rule, BlockStatus::Block), RegStatus::Ok);
    store.RememberRule(kPage, BlockStatus::Block);
    int source = 0;
    auto raise = [&](NewWindowEvent event, bool withPage, const HostProgramRef& program) {
        PopupRequest request;
        request.event = event;
        request.source = &source;
        request.program = program;
        if (withPage) request.page = kPage;
        if (event == NewWindowEvent::NewWindow3) request.destination = "http://ads.example/popup.html";
        bool cancel = false;
        paired.Decide(request, cancel, [] { return std::optional<std::string>(); });
        ticker.now += std::chrono::milliseconds(5);
        return cancel;
    };
    EXPECT_TRUE(raise(NewWindowEvent::NewWindow2, false, viewer)) << "its program blocks, page or none";
    EXPECT_TRUE(raise(NewWindowEvent::NewWindow3, true, viewer));
    ticker.now += PopupDecision::kPairWindow * 2;
    EXPECT_FALSE(raise(NewWindowEvent::NewWindow2, false, other)) << "nothing to go by";
    EXPECT_TRUE(raise(NewWindowEvent::NewWindow3, true, other))
        << "the half that brings the page meets the page's block, not the first half's allow";
    paired.Flush();
    later.RunAll();
    EXPECT_EQ(store.ReadCount(kPage), "1") << "counted once, by the half that had the page";
    const auto rows = history.Load();  // newest first
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].page, "") << "blocked before its page was known";
    EXPECT_EQ(rows[1].reason, "program rule");
    EXPECT_EQ(rows[0].page, kPage);
    EXPECT_EQ(rows[0].reason, "page rule");
}

TEST_F(PopupDecisionTest, ASiteRuleDecidesEveryPageOfTheSiteWithoutAPageRule) {
    store.RememberSiteRule("news.example", BlockStatus::Block);
    store.RememberRule("http://news.example/open", BlockStatus::Allow);
    host.ask = true;
    EXPECT_TRUE(Decide("http://NEWS.example:8080/other?id=2")) << "another page of the site";
    EXPECT_FALSE(Decide("http://news.example/open")) << "the page's own rule first";
    EXPECT_EQ(host.prompts, 0);
    EXPECT_FALSE(Decide("http://sub.news.example/")) << "a subdomain is a site of its own: asked";
    EXPECT_EQ(host.prompts, 1);
    EXPECT_EQ(store.ListRulePages(), std::vector<std::string>{"http://news.example/open"})
        << "site rules are never listed as pages";
}

// A browser inside another program: the program's rule decides where the
// page and its site have none, for that program alone; Internet Explorer's
// own windows never meet one; each block is recorded with its program.
TEST_F(PopupDecisionTest, AProgramsRuleDecidesItsOwnBrowsersAndTheirRecordsNameIt) {
    BlockedHistory history{fake};
    decision.SetHistory(&history);
    const HostProgramRef viewer = NameHostProgram("C:\\Apps\\Viewer.exe", "Report Viewer");
    const HostProgramRef other = NameHostProgram("C:\\Apps\\Other.exe", std::nullopt);
    ASSERT_EQ(store.RememberProgramRule(viewer->rule, BlockStatus::Allow), RegStatus::Ok);
    ASSERT_EQ(store.RememberProgramRule("", BlockStatus::Allow), RegStatus::Failed);
    store.RememberRule("http://news.example/blocked", BlockStatus::Block);
    struct Case {
        const char* name;
        const char* page;
        HostProgramRef program;
        bool cancel;
        Reason reason;
    };
    const Case cases[] = {
        {"the program's allow", kPage, viewer, false, Reason::ProgramRule},
        {"another program has no rule", kPage, other, true, Reason::Default},
        {"Internet Explorer has none", kPage, nullptr, true, Reason::Default},
        {"the page's block before the program's allow", "http://news.example/blocked", viewer, true,
         Reason::PageRule},
    };
    for (const auto& c : cases) {
        PopupRequest request;
        request.page = c.page;
        request.program = c.program;
        bool cancel = false;
        const Judgement j = decision.Decide(request, cancel);
        EXPECT_EQ(cancel, c.cancel) << c.name;
        EXPECT_EQ(ReasonText(j.reason), ReasonText(c.reason)) << c.name;
    }
    decision.Flush();
    later.RunAll();
    const auto rows = history.Load();  // newest first
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].program, "C:\\Apps\\Other.exe");
    EXPECT_EQ(rows[2].programName, "Other.exe") << "no description: the file's name";
    EXPECT_EQ(rows[1].program, "") << "Internet Explorer's record as before";
    EXPECT_EQ(rows[0].program, "C:\\Apps\\Viewer.exe");
    EXPECT_EQ(rows[0].programName, "Report Viewer");
    EXPECT_EQ(rows[0].reason, "page rule");
}

// Windows the user opened: the option lets them through where no rule says
// otherwise; only NewWindow3 carries the flags that tell.
TEST(VerdictTest, WindowsOpenedByAClickFollowTheOptionAndTheRules) {
    namespace F = NewWindowFlags;
    struct Case {
        const char* name;
        std::optional<std::uint32_t> flags;
        bool option;
        const char* rule;
        Judgement expected;
    };
    using V = Verdict;
    using R = Reason;
    const std::optional<std::uint32_t> none = 0u, first = F::UserInited | F::First, notFirst = F::UserInited,
                                       requested = F::UserRequested,
                                       unloading = F::Unloading | F::UserInited | F::First;
    const Case cases[] = {
        {"no flags, option on", none, true, "", {V::Block, R::Default}},
        {"a click's first window, option on", first, true, "", {V::Allow, R::OpenedByClick}},
        {"a click's first window, option off", first, false, "", {V::Block, R::Default}},
        {"a click's second window", notFirst, true, "", {V::Block, R::Default}},
        {"asked for by the user", requested, true, "", {V::Allow, R::OpenedByClick}},
        {"asked for, option off", requested, false, "", {V::Block, R::Default}},
        {"as the page unloads", unloading, true, "", {V::Block, R::Default}},
        {"a click on a blocked page", first, true, "002", {V::Block, R::PageRule}},
        {"a click on an allowed page", first, true, "001", {V::Allow, R::PageRule}},
        {"known from NewWindow2 alone", std::nullopt, true, "", {V::Block, R::Default}},
    };
    for (const auto& c : cases) {
        PopupRequest request;
        request.page = kPage;
        request.flags = c.flags;
        DecisionState state;
        state.allowClicks = c.option;
        state.pageRule = c.rule;
        const Judgement got = Judge(request, state);
        EXPECT_EQ(got.verdict, c.expected.verdict) << c.name;
        EXPECT_EQ(ReasonText(got.reason), ReasonText(c.expected.reason)) << c.name;
    }
}

class PairingTest : public PopupDecisionTest {
protected:
    FakeTicker ticker;
    PopupDecision paired{keys, host, store, sound, kSound, later, ticker};
    int browser = 0;  // its address is the browser's identity

    bool Raise(NewWindowEvent event, bool cancelIn = false, std::uint32_t flags = 0) {
        PopupRequest request;
        request.page = kPage;
        request.event = event;
        request.source = &browser;
        request.alreadyCancelled = cancelIn;
        if (event == NewWindowEvent::NewWindow3) {
            request.flags = flags;
            request.destination = "http://ads.example/popup.html";
        }
        bool cancel = cancelIn;
        paired.Decide(request, cancel);
        return cancel;
    }
};

TEST_F(PairingTest, OneRequestRaisedAsBothEventsIsDecidedOnceInEitherOrder) {
    using E = NewWindowEvent;
    struct Case {
        const char* name;
        E first, second;
        bool ask, answerBlock;
    };
    const Case cases[] = {
        {"NewWindow2 first, blocking", E::NewWindow2, E::NewWindow3, true, true},
        {"NewWindow3 first, blocking", E::NewWindow3, E::NewWindow2, true, true},
        {"NewWindow2 first, allowing", E::NewWindow2, E::NewWindow3, true, false},
        {"NewWindow3 first, allowing", E::NewWindow3, E::NewWindow2, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh f;
        f.host.ask = c.ask;
        f.host.log = true;
        f.host.sound = true;
        f.host.onPrompt = [&](FakeHost& self) { self.shouldBlock = c.answerBlock; };
        int source = 0;
        auto raise = [&](E event) {
            PopupRequest request;
            request.page = kPage;
            request.event = event;
            request.source = &source;
            if (event == E::NewWindow3) request.destination = "http://ads.example/popup.html";
            bool cancel = false;
            f.decision.Decide(request, cancel);
            f.ticker.now += std::chrono::milliseconds(5);
            return cancel;
        };
        EXPECT_EQ(raise(c.first), c.answerBlock);
        EXPECT_EQ(raise(c.second), c.answerBlock) << "the same verdict";
        f.later.RunAll();
        EXPECT_EQ(f.host.prompts, 1);
        EXPECT_EQ(f.store.ReadCount(kPage), c.answerBlock ? "1" : std::string(kNotFound));
        EXPECT_EQ(f.sound.played.size(), c.answerBlock ? 1u : 0u);
        EXPECT_EQ(f.host.destination, c.first == E::NewWindow3 ? "http://ads.example/popup.html" : "")
            << "the prompt shows the destination when the first event named it";
    }
}

TEST_F(PairingTest, TheSameEventAgainOrALateOneIsARequestOfItsOwn) {
    host.log = true;
    EXPECT_TRUE(Raise(NewWindowEvent::NewWindow2));
    EXPECT_TRUE(Raise(NewWindowEvent::NewWindow2));
    ticker.now += PopupDecision::kPairWindow + std::chrono::milliseconds(1);
    EXPECT_TRUE(Raise(NewWindowEvent::NewWindow3)) << "too late to be the other half";
    later.RunAll();
    EXPECT_EQ(store.ReadCount(kPage), "3");
}

TEST_F(PairingTest, ABurstBlinksAndSoundsOnceInTwoSecondsAndCountsEveryRequest) {
    host.log = true;
    host.sound = true;
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(Raise(NewWindowEvent::NewWindow3));
        later.RunAll();  // the answer goes back between requests
        ticker.now += std::chrono::milliseconds(20);
    }
    EXPECT_EQ(sound.played.size(), 1u);
    EXPECT_EQ(host.flashes, 1);
    EXPECT_EQ(store.ReadCount(kPage), "50");
    EXPECT_EQ(host.shownCount, 50u) << "the tooltip's count since the start";
    ticker.now += PopupDecision::kNoticeGap;
    EXPECT_TRUE(Raise(NewWindowEvent::NewWindow3));
    later.RunAll();
    EXPECT_EQ(sound.played.size(), 2u) << "a later block is heard again";
}

// The tooltip is a call to the shell's process: a burst tells the first
// count at once, then at most once a gap, and its last count always.
TEST_F(PairingTest, TheTooltipTellsABurstsCountAtMostOnceAGapAndItsLastCountAlways) {
    constexpr auto kStep = std::chrono::milliseconds(50);
    int tips = 0;
    std::uint64_t told = 0;
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(Raise(NewWindowEvent::NewWindow3));
        later.Advance({});  // the answer goes back; what waits for no time runs
        if (i == 0) {
            EXPECT_EQ(host.shownCount, 1u) << "the first block is told at once";
        }
        ticker.now += kStep;
        later.Advance(kStep);
        if (host.shownCount != told) {
            ++tips;
            told = host.shownCount;
        }
    }
    EXPECT_EQ(host.shownCount, 20u) << "the last count, once the gap has passed";
    EXPECT_EQ(tips, 1 + static_cast<int>(20 * kStep / PopupDecision::kTipGap)) << "once at first, then once a gap";
}

TEST_F(PairingTest, AClickOpensItsWindowWithoutACountWhenTheOptionIsOn) {
    host.log = true;
    host.clicks = true;
    EXPECT_FALSE(Raise(NewWindowEvent::NewWindow3, false, NewWindowFlags::UserInited | NewWindowFlags::First));
    EXPECT_FALSE(Raise(NewWindowEvent::NewWindow2)) << "its NewWindow2 goes with it";
    later.RunAll();
    EXPECT_EQ(store.ReadCount(kPage), kNotFound);
    EXPECT_EQ(host.flashes, 0);
}

TEST_F(PairingTest, EachBlockIsRecordedOnceWithItsDestinationAndOpenOnceLetsOneThrough) {
    BlockedHistory history{fake};
    paired.SetHistory(&history);
    EXPECT_TRUE(Raise(NewWindowEvent::NewWindow2));
    EXPECT_TRUE(Raise(NewWindowEvent::NewWindow3)) << "the other half, with the destination";
    later.RunAll();
    auto rows = history.Load();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].page, kPage);
    EXPECT_EQ(rows[0].destination, "http://ads.example/popup.html");
    EXPECT_EQ(rows[0].reason, "default");
    EXPECT_EQ(rows[0].time, ticker.UnixSeconds());

    // Open once: that window, through the browser's own call, once.
    ticker.now += PopupDecision::kPairWindow * 2;
    std::string inside;
    EXPECT_TRUE(paired.OpenOnce(&browser, "http://ads.example/popup.html", [&] {
        inside += Raise(NewWindowEvent::NewWindow3) ? '1' : '0';
        inside += Raise(NewWindowEvent::NewWindow2) ? '1' : '0';
        return true;
    }));
    EXPECT_EQ(inside, "00") << "both halves of the request the call raised";
    ticker.now += PopupDecision::kPairWindow * 2;
    EXPECT_TRUE(Raise(NewWindowEvent::NewWindow3)) << "only once";
    later.RunAll();
    EXPECT_EQ(history.Load().size(), 2u);
}

// A block's record belongs to its request: the other event of that request
// completes it, also when the records were due to be written meanwhile.
TEST_F(PairingTest, ALateNewWindow3CompletesTheRecordOfItsOwnRequest) {
    for (const bool flushedBetween : {false, true}) {
        SCOPED_TRACE(flushedBetween ? "after the records' delay" : "before the records' delay");
        Fresh f;
        BlockedHistory history{f.registry};
        f.decision.SetHistory(&history);
        int a = 0, b = 0;
        auto raise = [&](int& source, NewWindowEvent event, const char* destination) {
            PopupRequest request;
            request.page = &source == &a ? "http://a.example/" : "http://b.example/";
            request.event = event;
            request.source = &source;
            if (destination) request.destination = destination;
            bool cancel = false;
            f.decision.Decide(request, cancel);
            f.ticker.now += std::chrono::milliseconds(5);
            return cancel;
        };
        EXPECT_TRUE(raise(a, NewWindowEvent::NewWindow2, nullptr));
        EXPECT_TRUE(raise(b, NewWindowEvent::NewWindow2, nullptr));
        if (flushedBetween) {
            // What is due by then runs, as the queue would run it at its time.
            f.ticker.now += PopupDecision::kRecordDelay;
            f.later.Advance(PopupDecision::kRecordDelay);
        }
        EXPECT_TRUE(raise(a, NewWindowEvent::NewWindow3, "http://a.example/popup"));
        f.later.RunAll();
        const auto rows = history.Load();  // newest first
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1].page, "http://a.example/");
        EXPECT_EQ(rows[1].destination, "http://a.example/popup");
        EXPECT_EQ(rows[0].page, "http://b.example/");
        EXPECT_EQ(rows[0].destination, "") << "B's record keeps no one else's destination";
    }
}

TEST_F(PairingTest, ALoneNewWindow2sRecordIsWrittenOnceItsPairingWindowHasPassed) {
    BlockedHistory history{fake};
    paired.SetHistory(&history);
    EXPECT_TRUE(Raise(NewWindowEvent::NewWindow2));
    later.RunAll();  // the first round keeps it back, the next writes it
    ASSERT_EQ(history.Load().size(), 1u);
    EXPECT_EQ(history.Load()[0].destination, "");
}

// The other half of a request at the very edge of the pairing window: the
// verdict is the one of the entry found, or the page is read and decided;
// never "no page address".
TEST_F(PairingTest, TheOtherHalfAtThePairingWindowsEdgeIsNeverLetThroughForWantOfAnAddress) {
    using namespace std::chrono_literals;
    for (const auto offset : {PopupDecision::kPairWindow - 1ms, PopupDecision::kPairWindow,
                              PopupDecision::kPairWindow + 1ms}) {
        SCOPED_TRACE(offset.count());
        Fresh f;
        int source = 0;
        PopupRequest first;
        first.page = kPage;
        first.event = NewWindowEvent::NewWindow3;
        first.destination = "http://ads.example/";
        first.source = &source;
        bool cancel = false;
        f.decision.Decide(first, cancel);
        ASSERT_TRUE(cancel);

        f.ticker.now += offset;
        PopupRequest second;  // NewWindow2, its page not known
        second.source = &source;
        cancel = false;
        int reads = 0;
        const Judgement j = f.decision.Decide(second, cancel, [&] {
            ++reads;
            return std::optional<std::string>(kPage);
        });
        EXPECT_TRUE(cancel);
        EXPECT_NE(j.reason, Reason::NoAddress);
        EXPECT_EQ(reads, offset > PopupDecision::kPairWindow ? 1 : 0) << "read only when the pairing failed";
    }
}

// Open once lets through exactly the request the program's own Navigate2
// raises, in either order of its two events, and nothing else.
TEST(OpenOnceTest, LetsThroughOnlyTheRequestItsOwnCallRaises) {
    constexpr const char* kAsked = "http://ads.example/asked";
    enum Who { Asked, OtherBrowser };
    struct Raised {
        Who who;
        NewWindowEvent event;
        const char* destination;  // NewWindow3's
    };
    const auto nw2 = NewWindowEvent::NewWindow2;
    const auto nw3 = NewWindowEvent::NewWindow3;
    struct Case {
        const char* name;
        std::vector<Raised> during;  // raised inside the Navigate2 call
        bool navigated;              // what Navigate2 returned
        const char* cancelsDuring;
        std::vector<Raised> after;
        const char* cancelsAfter;
        // Whether the window opened, when not what Navigate2 returned.
        std::optional<bool> opened = std::nullopt;
    };
    const Case cases[] = {
        {"NewWindow2 first", {{Asked, nw2, nullptr}, {Asked, nw3, kAsked}}, true, "00",
         {{Asked, nw2, nullptr}, {Asked, nw3, kAsked}}, "11"},
        {"NewWindow3 first", {{Asked, nw3, kAsked}, {Asked, nw2, nullptr}}, true, "00",
         {{Asked, nw3, kAsked}, {Asked, nw2, nullptr}}, "11"},
        {"the page's own pop-up first, NewWindow2 first",
         {{Asked, nw2, nullptr}, {Asked, nw3, "http://ads.example/script"}, {Asked, nw2, nullptr},
          {Asked, nw3, kAsked}},
         true, "0100", {}, ""},
        {"the page's own pop-up first, NewWindow3 first",
         {{Asked, nw3, "http://ads.example/script"}, {Asked, nw2, nullptr}, {Asked, nw3, kAsked},
          {Asked, nw2, nullptr}},
         true, "1100", {}, ""},
        {"another browser's request for the same address", {{OtherBrowser, nw3, kAsked}, {OtherBrowser, nw2, nullptr}},
         true, "11", {}, ""},
        {"Navigate2 raised nothing", {}, true, "", {{Asked, nw2, nullptr}, {Asked, nw3, kAsked}}, "11"},
        {"Navigate2 failed", {}, false, "", {{Asked, nw3, kAsked}, {Asked, nw2, nullptr}}, "11"},
        {"a browser that raises NewWindow2 alone", {{Asked, nw2, nullptr}}, true, "0", {{Asked, nw2, nullptr}}, "1"},
        // A browser in another program: the call outlived its wait, and is
        // reported failed.
        {"the call timed out after its request went through", {{Asked, nw2, nullptr}, {Asked, nw3, kAsked}}, false,
         "00", {}, "", true},
        {"the call timed out after a NewWindow2 alone went through", {{Asked, nw2, nullptr}}, false, "0", {}, "",
         true},
        {"the call timed out after the page's own pop-up alone",
         {{Asked, nw2, nullptr}, {Asked, nw3, "http://ads.example/script"}}, false, "01", {}, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh f;
        int asked = 0, other = 0;
        auto raise = [&](const Raised& r) {
            PopupRequest request;
            request.page = kPage;
            request.event = r.event;
            request.source = r.who == Asked ? &asked : &other;
            if (r.destination) request.destination = r.destination;
            bool cancel = false;
            f.decision.Decide(request, cancel);
            f.ticker.now += std::chrono::milliseconds(5);
            return cancel ? '1' : '0';
        };
        std::string during, after;
        const bool navigated = f.decision.OpenOnce(&asked, kAsked, [&] {
            for (const Raised& r : c.during) during += raise(r);
            return c.navigated;
        });
        EXPECT_EQ(navigated, c.opened.value_or(c.navigated)) << "the default browser is not asked again";
        f.ticker.now += PopupDecision::kPairWindow * 2;
        for (const Raised& r : c.after) after += raise(r);
        EXPECT_EQ(during, c.cancelsDuring);
        EXPECT_EQ(after, c.cancelsAfter);
    }
}

// The same edge as the browser meets it: the clock moves on between any two
// readings, and the NewWindow2 that follows a NewWindow3 by exactly the
// pairing window must not slip through as a request without a page.
TEST(PairingEdgeTest, TheOtherHalfRaisedAtTheEdgeIsNotLetThroughUnaddressed) {
    using namespace std::chrono_literals;
    struct Ticking : ITicker {
        std::chrono::milliseconds now{1'000'000};
        std::chrono::milliseconds Now() override { return now++; }
    } ticker;
    FakeRegistry registry;
    FakeClock clock;
    RegistryAccess access{registry, clock};
    SiteStore store{access, Root::LocalMachine};
    FakeKeyboard keys;
    FakePopupHost host;
    FakeSound sound;
    ManualQueue later;
    PopupDecision decision{keys, host, store, sound, kSound, later, ticker};
    EngineGlobals globals;
    FakeDesktop desktop;
    IE_Class wrapper{WrapperContext{globals, decision, keys, desktop}};
    auto browser = std::make_shared<FakeBrowser>();
    wrapper.SetIEctl(browser);

    bool cancel = false;
    browser->Events()->NewWindow3(cancel, 0, kPage, "http://ads.example/");
    ASSERT_TRUE(cancel);
    ticker.now = ticker.now - 1ms + PopupDecision::kPairWindow;  // the first half's time, plus the window
    cancel = false;
    browser->Events()->NewWindow2(cancel);
    EXPECT_TRUE(cancel);
}

}  // namespace
}  // namespace zemla::test
