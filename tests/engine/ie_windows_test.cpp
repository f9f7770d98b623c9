#include <gtest/gtest.h>

#include <map>

#include "engine/ie_windows.h"
#include "fake_browser.h"
#include "fakes.h"

namespace zemla::test {
namespace {

class RecordingDecider : public INewWindowDecider {
public:
    std::vector<std::optional<std::string>> urls;
    bool block = true;
    // Reads the page as the decision does: only when the request has none.
    Judgement Decide(const PopupRequest& request, bool& cancel, const PageReader& readPage) override {
        urls.push_back(request.page || !readPage ? request.page : readPage());
        if (block) cancel = true;
        return {block ? Verdict::Block : Verdict::Allow, Reason::Default};
    }
};

// Writes every tracker event as one line.
class Recorder : public IEWindowsListener {
public:
    std::vector<std::string> lines;
    void IEWindowRegistered() override { lines.push_back("registered"); }
    void IEWindowRevoked() override { lines.push_back("revoked"); }
    void IENavigationBegin(std::int32_t hwnd, ObjectRef, EventValue url, EventValue, EventValue,
                           EventValue, EventValue, bool cancel) override {
        lines.push_back("begin " + std::to_string(hwnd) + " " + std::get<std::string>(url) +
                        (cancel ? " cancel" : ""));
    }
    void IENavigationComplete(std::int32_t hwnd, ObjectRef, EventValue) override {
        lines.push_back("navigated " + std::to_string(hwnd));
    }
    void IEDocumentComplete(std::int32_t hwnd, ObjectRef, EventValue) override {
        lines.push_back("document " + std::to_string(hwnd));
    }
    void IEDownloadBegin(std::int32_t hwnd) override { lines.push_back("download " + std::to_string(hwnd)); }
    void IEDownloadComplete(std::int32_t hwnd) override { lines.push_back("downloaded " + std::to_string(hwnd)); }
    void IEOnContextMenu(std::int32_t hwnd) override { lines.push_back("menu " + std::to_string(hwnd)); }
    void IEMouseDown(std::int32_t hwnd, std::int16_t b, std::int16_t s, float x, float y) override {
        lines.push_back(Mouse("down", hwnd, b, s, x, y));
    }
    void IEMouseUp(std::int32_t hwnd, std::int16_t b, std::int16_t s, float x, float y) override {
        lines.push_back(Mouse("up", hwnd, b, s, x, y));
    }
    void IECommandStateChange(std::int32_t hwnd, std::int32_t c, bool e) override {
        lines.push_back("command " + std::to_string(hwnd) + " " + std::to_string(c) + (e ? " on" : " off"));
    }

private:
    static std::string Mouse(const char* what, std::int32_t hwnd, int b, int s, float x, float y) {
        return std::string(what) + " " + std::to_string(hwnd) + " b" + std::to_string(b) + " s" +
               std::to_string(s) + " " + std::to_string(static_cast<int>(x)) + "," +
               std::to_string(static_cast<int>(y));
    }
};

class EngineTest : public ::testing::Test {
protected:
    EngineGlobals globals;
    RecordingDecider decider;
    FakeKeyboard keys;
    FakeDesktop desktop;
    FakeShell shell;
    Recorder recorder;
    WrapperContext ctx{globals, decider, keys, desktop};

    std::shared_ptr<FakeBrowser> Window(std::int32_t hwnd) {
        auto b = std::make_shared<FakeBrowser>();
        b->hwnd = hwnd;
        shell.windows.push_back(b);
        return b;
    }
    std::unique_ptr<cIEWindows> Tracker() {
        auto t = std::make_unique<cIEWindows>(shell, ctx);
        t->AddListener(recorder);
        return t;
    }
};

TEST_F(EngineTest, AttachWithoutForwardHistoryEndsTheProbeAtOnce) {
    auto browser = Window(100);
    auto tracker = Tracker();
    IE_Class* ie = tracker->IE("100");
    ASSERT_NE(ie, nullptr);
    EXPECT_EQ(ie->IEHandle(), 100);
    EXPECT_EQ(ie->IEctl().get(), browser.get());
    EXPECT_EQ(browser->goForwardCalls, 1);
    EXPECT_EQ(browser->stopDownloadCalls, 0);
    EXPECT_FALSE(ie->ForwardProbePending());
    EXPECT_FALSE(ie->EnableForward());
    EXPECT_TRUE(ie->HasDocument());

    bool cancel = false;
    browser->Events()->BeforeNavigate2({ObjectRef{browser.get()}, std::string("http://x/")}, cancel);
    EXPECT_FALSE(cancel) << "no probe pending: navigations go ahead";
}

TEST_F(EngineTest, AttachWithForwardHistoryCancelsTheForwardStep) {
    auto probed = Window(100);
    probed->hasForwardHistory = true;
    auto tracker = Tracker();
    EXPECT_EQ(probed->stopDownloadCalls, 1);
    EXPECT_TRUE(tracker->IE("100")->ForwardProbePending());

    bool cancel = false;
    probed->Events()->BeforeNavigate2({ObjectRef{probed.get()}, std::string("http://fwd/")}, cancel);
    EXPECT_TRUE(cancel);
    EXPECT_FALSE(tracker->IE("100")->ForwardProbePending());
    EXPECT_EQ(recorder.lines, std::vector<std::string>{"begin 100 http://fwd/"})
        << "reported with the Cancel it had before";

    cancel = false;
    probed->Events()->BeforeNavigate2({ObjectRef{probed.get()}, std::string("http://next/")}, cancel);
    EXPECT_FALSE(cancel);
}

// A browser whose calls may outlive their wait (one in another program):
// a GoForward reported failed may still step forward there, unseen. It is
// not probed, and its navigations go ahead.
TEST_F(EngineTest, ABrowserWhoseCallsMayOutliveTheirWaitIsNotProbed) {
    auto hosted = std::make_shared<FakeBrowser>();
    hosted->hasForwardHistory = true;
    hosted->callsMayOutliveTheirWait = true;
    IE_Class ie(ctx);
    ie.SetIEctl(hosted);
    EXPECT_EQ(hosted->goForwardCalls, 0);
    EXPECT_EQ(hosted->stopDownloadCalls, 0);
    EXPECT_FALSE(ie.ForwardProbePending());
    EXPECT_FALSE(ie.EnableForward());
    EXPECT_EQ(hosted->sinks.size(), 1u) << "attached all the same";
    bool cancel = false;
    hosted->Events()->BeforeNavigate2({ObjectRef{hosted.get()}, std::string("http://next/")}, cancel);
    EXPECT_FALSE(cancel);
}

// The probe's call lets the browser's events in: a navigation that begins
// meanwhile may be the user's, and is never cancelled. A forward step begun
// inside the call is stopped with the download; none is left pending.
TEST_F(EngineTest, ANavigationBegunWhileTheProbeIsOutGoesAheadAndLeavesNothingPending) {
    for (const bool history : {false, true}) {
        SCOPED_TRACE(history ? "with forward history" : "without forward history");
        auto browser = Window(100);
        browser->hasForwardHistory = history;
        bool during = true;
        browser->onGoForward = [&] {
            browser->Events()->BeforeNavigate2({ObjectRef{browser.get()}, std::string("http://clicked/")}, during);
        };
        during = false;
        auto tracker = Tracker();
        EXPECT_FALSE(during) << "the navigation begun during the call";
        EXPECT_EQ(browser->stopDownloadCalls, history ? 1 : 0);
        EXPECT_FALSE(tracker->IE("100")->ForwardProbePending());
        bool next = false;
        browser->Events()->BeforeNavigate2({ObjectRef{browser.get()}, std::string("http://next/")}, next);
        EXPECT_FALSE(next) << "the next navigation";
        EXPECT_TRUE(browser->Document()->OnContextMenu()) << "the next menu";
        browser->onGoForward = nullptr;
        shell.windows.clear();
    }
}

TEST_F(EngineTest, ContextMenuIsSuppressedOnceWhileAProbeIsPending) {
    auto browser = Window(100);
    browser->hasForwardHistory = true;
    auto tracker = Tracker();
    EXPECT_FALSE(browser->Document()->OnContextMenu());
    EXPECT_FALSE(tracker->IE("100")->ForwardProbePending());
    EXPECT_TRUE(browser->Document()->OnContextMenu());
    EXPECT_EQ(recorder.lines, (std::vector<std::string>{"menu 100", "menu 100"}));
}

// Each browser's forward probe is its own: it cancels that browser's forward
// step and nothing of another browser's.
TEST_F(EngineTest, TwoBrowsersProbedInOneRefreshEachStayOnTheirPage) {
    auto a = Window(1);
    auto b = Window(2);
    a->hasForwardHistory = b->hasForwardHistory = true;
    auto tracker = Tracker();
    for (auto& browser : {a, b}) {
        bool cancel = false;
        browser->Events()->BeforeNavigate2({ObjectRef{browser.get()}, std::string("http://forward/")}, cancel);
        EXPECT_TRUE(cancel) << "the forward step of window " << *browser->hwnd;
    }
}

TEST_F(EngineTest, AProbePendingInOneBrowserLeavesAnotherBrowsersClicksAndMenusAlone) {
    auto plain = Window(1);
    auto tracker = Tracker();
    auto probed = Window(2);
    probed->hasForwardHistory = true;
    shell.events->WindowRegistered();
    bool cancel = false;
    plain->Events()->BeforeNavigate2({ObjectRef{plain.get()}, std::string("http://clicked/")}, cancel);
    EXPECT_FALSE(cancel) << "the user's click in the other browser";
    EXPECT_TRUE(plain->Document()->OnContextMenu()) << "the other browser's menu";
    probed->Events()->BeforeNavigate2({ObjectRef{probed.get()}, std::string("http://forward/")}, cancel);
    EXPECT_TRUE(cancel) << "the probe still ends its own browser's forward step";
}

TEST_F(EngineTest, ABrowserDroppedWhileItsProbeIsPendingLeavesNothingPending) {
    auto stays = Window(1);
    auto tracker = Tracker();
    auto passing = Window(2);
    passing->hasForwardHistory = true;
    shell.events->WindowRegistered();
    shell.windows = {stays};
    shell.events->WindowRevoked();
    ASSERT_EQ(tracker->Count(), 1);
    bool cancel = false;
    stays->Events()->BeforeNavigate2({ObjectRef{stays.get()}, std::string("http://next/")}, cancel);
    EXPECT_FALSE(cancel);
    EXPECT_TRUE(stays->Document()->OnContextMenu());
}

// A browser whose own helper decides its requests is tracked but not
// listened to: one decision per request. The others are watched as ever.
TEST_F(EngineTest, ABrowserCarryingTheHelperIsLeftToIt) {
    auto helped = Window(7);
    helped->helperMark = true;
    auto plain = Window(8);
    auto tracker = Tracker();
    ASSERT_NE(tracker->IE("7"), nullptr);
    EXPECT_TRUE(tracker->IE("7")->CarriesHelper());
    EXPECT_EQ(helped->adviseCalls, 0);
    EXPECT_EQ(helped->goForwardCalls, 0);
    EXPECT_EQ(helped->Events(), nullptr);
    ASSERT_NE(plain->Events(), nullptr);
    bool cancel = false;
    plain->Events()->NewWindow2(cancel);
    EXPECT_TRUE(cancel);
    EXPECT_EQ(decider.urls.size(), 1u);
}

// A helper that loads after the watch connected, or lets go before the
// browser ends: each request is still decided once, and the mark is read
// from the browser only at a request after it may have changed.
TEST_F(EngineTest, AHelperLoadingOrLeavingLaterTakesOverOrHandsBackTheRequests) {
    const struct {
        const char* name;
        int decidedBefore;   // requests decided by the watch before the helper loads
        bool announced;      // the browser says its mark changed
    } cases[] = {
        {"the helper loads before the first request, unannounced", 0, false},
        {"the helper loads after a request, announced", 1, true},
        {"the helper loads after requests, announced", 3, true},
    };
    for (const auto& c : cases) {
        decider.urls.clear();
        auto browser = Window(7);
        auto tracker = Tracker();
        ASSERT_NE(browser->Events(), nullptr) << c.name;
        bool cancel = false;
        for (int i = 0; i < c.decidedBefore; ++i) browser->Events()->NewWindow2(cancel);
        EXPECT_EQ(decider.urls.size(), static_cast<std::size_t>(c.decidedBefore)) << c.name;
        const int readsBefore = browser->markReads;
        if (c.announced) {
            browser->MarkHelper(true);
        } else {
            browser->helperMark = true;
        }
        for (int i = 0; i < 3; ++i) {
            cancel = false;
            browser->Events()->NewWindow2(cancel);
            browser->Events()->NewWindow3(cancel, 0, "http://page.example/", "http://pop.example/");
        }
        EXPECT_FALSE(cancel) << c.name << ": the helper's answer stands";
        EXPECT_EQ(decider.urls.size(), static_cast<std::size_t>(c.decidedBefore)) << c.name;
        EXPECT_TRUE(tracker->IE("7")->CarriesHelper()) << c.name;
        EXPECT_LE(browser->markReads - readsBefore, 1) << c.name << ": read once, not at every request";
        // Let go of, the browser's requests are the watch's again.
        browser->MarkHelper(false);
        browser->Events()->NewWindow2(cancel);
        EXPECT_EQ(decider.urls.size(), static_cast<std::size_t>(c.decidedBefore + 1)) << c.name;
        EXPECT_FALSE(tracker->IE("7")->CarriesHelper()) << c.name;
        tracker.reset();
        shell.windows.clear();
    }
}

TEST_F(EngineTest, WindowWithoutHtmlDocumentStillDecidesNewWindows) {
    auto folder = Window(7);
    folder->hasHtmlDocument = false;
    folder->url = "file:///C:/";
    auto tracker = Tracker();
    EXPECT_FALSE(tracker->IE("7")->HasDocument());
    bool cancel = false;
    folder->Events()->NewWindow2(cancel);
    EXPECT_TRUE(cancel);
    EXPECT_EQ(decider.urls, (std::vector<std::optional<std::string>>{"file:///C:/"}));
}

// The page a request is decided for is the one the browser's own events
// announced: the browser is asked only at attach, or when that is unknown.
TEST_F(EngineTest, ARequestIsDecidedForThePageTheBrowserShowsWithoutAskingIt) {
    struct Step {
        enum Kind { Begin, Complete, FrameBegin, FrameComplete, AddressNow, Request } kind;
        const char* url;  // the event's address; for AddressNow what LocationURL says from now on
    };
    struct Case {
        const char* name;
        std::optional<std::string> atAttach;  // what LocationURL says at the attach
        std::vector<Step> steps;
        std::vector<std::optional<std::string>> decidedFor;
        int locationCalls;  // all of them, the attach's included
    };
    using S = Step;
    const Case cases[] = {
        {"attached in the middle of a page", "http://a.example/", {{S::Request, ""}, {S::Request, ""}},
         {"http://a.example/", "http://a.example/"}, 1},
        {"a top-level navigation changes the page", "http://a.example/",
         {{S::Begin, "http://b.example/"}, {S::Complete, "http://b.example/"}, {S::Request, ""}},
         {"http://b.example/"}, 1},
        {"a frame's navigation does not", "http://a.example/",
         {{S::FrameBegin, "http://ads.example/frame"}, {S::FrameComplete, "http://ads.example/frame"},
          {S::Request, ""}},
         {"http://a.example/"}, 1},
        {"a pop-up while the next page loads belongs to the page shown", "http://a.example/",
         {{S::Begin, "http://b.example/"}, {S::Request, ""}, {S::Complete, "http://b.example/"}, {S::Request, ""}},
         {"http://a.example/", "http://b.example/"}, 1},
        {"the address changing unannounced is not asked for", "http://a.example/",
         {{S::AddressNow, "http://elsewhere.example/"}, {S::Request, ""}}, {"http://a.example/"}, 1},
        {"unknown at the attach: read at the request, then known", std::nullopt,
         {{S::AddressNow, "http://late.example/"}, {S::Request, ""}, {S::Request, ""}},
         {"http://late.example/", "http://late.example/"}, 2},
        {"a page that never tells: no address", std::nullopt, {{S::Request, ""}}, {std::nullopt}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell.windows.clear();
        decider.urls.clear();
        auto browser = Window(1);
        browser->url = c.atAttach;
        auto tracker = Tracker();
        int frame = 0;
        for (const Step& step : c.steps) {
            bool cancel = false;
            const ObjectRef top{browser.get()}, sub{&frame};
            switch (step.kind) {
                case S::Begin: browser->Events()->BeforeNavigate2({top, std::string(step.url)}, cancel); break;
                case S::Complete:
                    browser->url = step.url;
                    browser->Events()->NavigateComplete2(top, std::string(step.url));
                    break;
                case S::FrameBegin: browser->Events()->BeforeNavigate2({sub, std::string(step.url)}, cancel); break;
                case S::FrameComplete: browser->Events()->NavigateComplete2(sub, std::string(step.url)); break;
                case S::AddressNow: browser->url = step.url; break;
                case S::Request: browser->Events()->NewWindow2(cancel); break;
            }
        }
        EXPECT_EQ(decider.urls, c.decidedFor);
        EXPECT_EQ(browser->locationCalls, c.locationCalls);
        EXPECT_EQ(tracker->IE("1")->Page(), c.decidedFor.back());
    }
}

TEST_F(EngineTest, NewWindow3IsDecidedForThePageShownNotTheFrameItNames) {
    auto browser = Window(1);
    browser->url = "http://top.example/";
    auto tracker = Tracker();
    bool cancel = false;
    browser->Events()->NewWindow3(cancel, 0, "http://frame.example/inner", "http://ads.example/");
    browser->url.reset();
    shell.windows.clear();
    auto unknown = Window(2);
    unknown->url.reset();
    tracker->RefreshWindows();
    unknown->Events()->NewWindow3(cancel, 0, "http://named.example/", "http://ads.example/");
    EXPECT_EQ(decider.urls, (std::vector<std::optional<std::string>>{"http://top.example/", "http://named.example/"}))
        << "the page the event names serves when the page shown is not known";
    EXPECT_EQ(unknown->locationCalls, 1) << "only the attach asked";
}

TEST_F(EngineTest, DocumentCompleteIsReportedForThePageNotItsFrames) {
    auto browser = Window(5);
    auto tracker = Tracker();
    int frame = 0;
    browser->Events()->DocumentComplete(ObjectRef{&frame}, std::string("http://frame/"));
    browser->Events()->DocumentComplete(ObjectRef{browser.get()}, std::string("http://page/"));
    browser->Events()->NavigateComplete2(ObjectRef{&frame}, std::string("http://frame/"));
    browser->Events()->DownloadBegin();
    browser->Events()->DownloadComplete();
    EXPECT_EQ(recorder.lines, (std::vector<std::string>{"document 5", "navigated 5", "download 5",
                                                        "downloaded 5"}));
}

TEST_F(EngineTest, CommandStateChangeSetsBackAndForwardOnly) {
    auto browser = Window(5);
    auto tracker = Tracker();
    IE_Class* ie = tracker->IE(1);
    browser->Events()->CommandStateChange(kCommandForward, true);
    EXPECT_TRUE(ie->EnableForward());
    EXPECT_FALSE(ie->EnableBack());
    browser->Events()->CommandStateChange(kCommandBack, true);
    EXPECT_TRUE(ie->EnableBack());
    browser->Events()->CommandStateChange(-1, false);
    EXPECT_TRUE(ie->EnableBack());
    EXPECT_TRUE(ie->EnableForward());
    EXPECT_EQ(recorder.lines,
              (std::vector<std::string>{"command 5 1 on", "command 5 2 on", "command 5 -1 off"}));
}

TEST_F(EngineTest, MouseReportsOneShiftValueAndTheButtonPair) {
    auto browser = Window(9);
    auto tracker = Tracker();
    struct Case {
        const char* name;
        bool shift, ctrl, alt;
        int expected;
    };
    const Case cases[] = {{"none", false, false, false, 0},  {"shift", true, false, false, 1},
                          {"ctrl", false, true, false, 2},   {"shift+ctrl", true, true, false, 2},
                          {"alt", false, false, true, 4},    {"all", true, true, true, 4}};
    for (const auto& c : cases) {
        recorder.lines.clear();
        keys.state = {{kVkShift, c.shift ? 0x8000 : 0}, {kVkControl, c.ctrl ? 0x0001 : 0},
                      {0x12, c.alt ? 0x8000 : 0}};
        browser->Document()->OnMouseDown();
        EXPECT_EQ(recorder.lines.at(0), "down 9 b2 s" + std::to_string(c.expected) + " 12,34") << c.name;
    }
    keys.state = {{0x01, 0x8000}};
    recorder.lines.clear();
    browser->Document()->OnMouseDown();
    keys.state = {};
    browser->Document()->OnMouseUp();
    browser->Document()->OnMouseUp();
    EXPECT_EQ(recorder.lines, (std::vector<std::string>{"down 9 b1 s0 12,34", "up 9 b1 s0 12,34",
                                                        "up 9 b2 s0 12,34"}));
}

TEST_F(EngineTest, ShellEventsAttachOnlyNewWindowsAndLetGoOfClosedOnesThenRaise) {
    auto first = Window(1);
    auto tracker = Tracker();
    EXPECT_EQ(tracker->Count(), 1);
    IE_Class* before = tracker->IE("1");

    auto second = Window(2);
    shell.events->WindowRegistered();
    EXPECT_EQ(tracker->Count(), 2);
    EXPECT_EQ(tracker->IE("1"), before) << "a tracked window keeps its wrapper";
    EXPECT_EQ(first->adviseCalls, 1) << "and its connection";
    EXPECT_EQ(first->goForwardCalls, 1) << "the forward probe runs once, at the first attach";
    EXPECT_EQ(tracker->IE(2)->IEHandle(), 2);

    shell.windows.erase(shell.windows.begin());
    shell.events->WindowRevoked();
    EXPECT_EQ(tracker->Count(), 1);
    EXPECT_EQ(tracker->IE("1"), nullptr);
    EXPECT_TRUE(first->sinks.empty()) << "the closed window's wrapper disconnected";
    EXPECT_EQ(tracker->IE(1)->IEHandle(), 2);
    EXPECT_EQ(tracker->IE(2), nullptr);
    EXPECT_EQ(tracker->IE(0), nullptr);
    EXPECT_EQ(second->adviseCalls, 1);
    EXPECT_EQ(recorder.lines, (std::vector<std::string>{"registered", "revoked"}));
    EXPECT_EQ(shell.created, 1) << "one shell window list for the tracker's life";

    std::vector<std::int32_t> handles;
    for (IE_Class& ie : *tracker) handles.push_back(ie.IEHandle());
    EXPECT_EQ(handles, std::vector<std::int32_t>{2});
}

TEST_F(EngineTest, ReconcilesTheShellsListByIdentity) {
    struct Case {
        const char* name;
        std::vector<int> before, after;  // window handles in the shell's order; 0: a failing item
        std::vector<int> attached;       // windows attached by the event
        std::vector<int> letGo;          // windows whose wrapper ended
    };
    const Case cases[] = {
        {"added", {1, 2}, {1, 2, 3}, {3}, {}},
        {"gone", {1, 2, 3}, {1, 3}, {}, {2}},
        {"unchanged", {1, 2}, {1, 2}, {}, {}},
        {"reordered", {1, 2, 3}, {3, 1, 2}, {}, {}},
        {"added and gone at once", {1, 2}, {2, 4}, {4}, {1}},
        {"a failing item skips that window only", {1}, {1, 0, 5}, {5}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell.windows.clear();
        std::map<int, std::shared_ptr<FakeBrowser>> browsers;
        auto browser = [&](int h) {
            auto& b = browsers[h];
            if (!b) {
                b = std::make_shared<FakeBrowser>();
                b->hwnd = h;
            }
            return b;
        };
        for (int h : c.before) shell.windows.push_back(browser(h));
        auto tracker = Tracker();
        std::map<int, int> advised;
        for (auto& [h, b] : browsers) advised[h] = b->adviseCalls;

        shell.windows.clear();
        for (int h : c.after) shell.windows.push_back(h ? browser(h) : nullptr);
        shell.events->WindowRegistered();

        std::vector<int> order, attached, letGo;
        for (IE_Class& ie : *tracker) order.push_back(ie.IEHandle());
        for (auto& [h, b] : browsers) {
            if (b->adviseCalls > advised[h]) attached.push_back(h);
            if (b->sinks.empty() && advised[h] > 0) letGo.push_back(h);
        }
        std::vector<int> expectedOrder;
        for (int h : c.after) {
            if (h) expectedOrder.push_back(h);
        }
        EXPECT_EQ(order, expectedOrder) << "the shell's order";
        EXPECT_EQ(attached, c.attached);
        EXPECT_EQ(letGo, c.letGo);
        tracker.reset();
        recorder.lines.clear();
    }
}

TEST_F(EngineTest, ABrowserWhoseWindowIsGoneIsLetGoThoughTheShellStillListsIt) {
    auto dead = Window(1);
    auto alive = Window(2);
    auto tracker = Tracker();
    auto newcomer = Window(3);
    desktop.closedWindows = {1};  // its process ended without revoking
    shell.events->WindowRegistered();
    EXPECT_EQ(tracker->Count(), 2);
    EXPECT_EQ(tracker->IE("1"), nullptr);
    EXPECT_TRUE(dead->sinks.empty());
    EXPECT_EQ(tracker->IE(1)->IEHandle(), 2);
}

TEST_F(EngineTest, ARequestDuringARefreshIsStillDecided) {
    auto watched = Window(1);
    auto tracker = Tracker();
    auto opening = Window(2);
    // While the new window is being attached (a call out to it), the window
    // already watched raises a new-window request.
    bool cancel = false;
    opening->onGoForward = [&] { watched->Events()->NewWindow2(cancel); };
    shell.events->WindowRegistered();
    EXPECT_TRUE(cancel) << "its wrapper was never taken down";
    EXPECT_EQ(decider.urls.size(), 1u);
}

TEST_F(EngineTest, ANestedRefreshDuringAttachRunsAsOneMorePass) {
    auto a = Window(1);
    auto b = Window(2);
    auto tracker = Tracker();
    auto c = Window(3);
    // While attaching the new window, the shell reports yet another one.
    bool nested = false;
    std::shared_ptr<FakeBrowser> d;
    c->onGoForward = [&] {
        if (nested) return;
        nested = true;
        d = Window(4);
        shell.events->WindowRegistered();
        EXPECT_EQ(tracker->Count(), 2) << "the running pass is not disturbed";
    };
    shell.events->WindowRegistered();
    EXPECT_FALSE(tracker->Refreshing());
    ASSERT_EQ(tracker->Count(), 4);
    for (std::int32_t i = 1; i <= 4; ++i) EXPECT_EQ(tracker->IE(i)->IEHandle(), i);
    for (auto& w : {a, b, c, d}) ASSERT_EQ(w->sinks.size(), 1u);
    EXPECT_EQ(recorder.lines, (std::vector<std::string>{"registered", "registered"}))
        << "each shell event is raised once its refresh is done";
}

TEST_F(EngineTest, AShellEventWhileAWrapperLetsGoDoesNotDisturbTheTeardown) {
    auto a = Window(1);
    auto b = Window(2);
    auto c = Window(3);
    auto tracker = Tracker();
    // Disconnecting calls into the browser's process, and the thread handles
    // incoming calls meanwhile: here the shell reports a change right then.
    for (auto& w : {a, b}) {
        w->onDisconnect = [this] {
            if (shell.events) shell.events->WindowRegistered();
        };
    }
    shell.windows = {c};
    shell.events->WindowRevoked();
    EXPECT_EQ(tracker->Count(), 1);
    EXPECT_EQ(tracker->IE(1)->IEHandle(), 3);

    // The tracker's own end has the same shape.
    c->onDisconnect = [this] {
        if (shell.events) shell.events->WindowRegistered();
    };
    shell.windows = {a, b, c};
    shell.events->WindowRegistered();
    tracker.reset();
    for (auto& w : {a, b, c}) EXPECT_TRUE(w->sinks.empty());
}

TEST_F(EngineTest, StartsEmptyAndTracksOnlyOneOfTwoWindowsReadAsHandleZero) {
    auto tracker = Tracker();
    EXPECT_EQ(tracker->Count(), 0);
    auto a = Window(0);
    auto b = Window(0);
    b->hwnd.reset();  // handle unreadable: 0 as well
    shell.events->WindowRegistered();
    EXPECT_EQ(tracker->Count(), 1);
    EXPECT_EQ(tracker->IE("0")->IEctl().get(), a.get());
    EXPECT_TRUE(b->sinks.empty()) << "the dropped wrapper ended at once";
}

TEST_F(EngineTest, RelayCopiesPlacesAndIgnoresUnknownCodes) {
    auto tracker = Tracker();
    RaiseIEEvent(globals, 0, 1, {});
    RaiseIEEvent(globals, 10, 1, {std::int32_t{1}, true});
    RaiseIEEvent(globals, IECode::CommandStateChange, 4, {std::int32_t{2}, std::int32_t{-1}, std::string("extra")});
    RaiseIEEvent(globals, IECode::NavigationBegin, 4,
                 {ObjectRef{}, std::string("u"), EventValue{}, EventValue{}, EventValue{}, EventValue{},
                  std::int32_t{-1}});
    RaiseIEEvent(globals, IECode::MouseDown, 4, {});  // missing places read as empty
    EXPECT_EQ(recorder.lines, (std::vector<std::string>{"command 4 2 on", "begin 4 u cancel",
                                                        "down 4 b0 s0 0,0"}));
    EngineGlobals none;
    RaiseIEEvent(none, IECode::DownloadBegin, 1, {});  // no tracker: nothing happens
}

TEST_F(EngineTest, ListenersCannotCancelThroughTheirCopy) {
    struct Canceller : IEWindowsListener {
        void IENavigationBegin(std::int32_t, ObjectRef, EventValue, EventValue, EventValue,
                               EventValue, EventValue, bool cancel) override {
            cancel = true;
            (void)cancel;
        }
    } canceller;
    auto browser = Window(3);
    auto tracker = Tracker();
    tracker->AddListener(canceller);
    bool cancel = false;
    browser->Events()->BeforeNavigate2({ObjectRef{}, std::string("u")}, cancel);
    EXPECT_FALSE(cancel);
}

// Browsers hosted by other programs, found through their content windows.
struct FakeContent : IContentBrowsers {
    std::vector<std::shared_ptr<FakeBrowser>> found;
    std::vector<std::shared_ptr<IBrowser>> Browsers() override { return {found.begin(), found.end()}; }
};

TEST_F(EngineTest, BrowsersFoundThroughContentWindowsAreTrackedOnceAndLetGoWhenGone) {
    auto both = Window(7);  // in the shell's list and found in its content window too
    auto hostedA = std::make_shared<FakeBrowser>();
    auto hostedB = std::make_shared<FakeBrowser>();
    hostedA->hwnd = std::nullopt;  // a browser control without a window of its own
    hostedB->hwnd = std::nullopt;
    FakeContent content;
    content.found = {both, hostedA, hostedB};
    auto tracker = Tracker();
    tracker->SetContentSource(&content);
    tracker->RefreshWindows();
    EXPECT_EQ(tracker->Count(), 3);
    EXPECT_EQ(both->adviseCalls, 1) << "one browser, one connection";
    ASSERT_NE(hostedB->Events(), nullptr) << "two browsers without a handle are two browsers";

    bool cancel = false;
    hostedA->Events()->NewWindow2(cancel);
    EXPECT_EQ(decider.urls.size(), 1u) << "decided like any other";

    content.found = {both};  // the hosting program closed its window
    tracker->RefreshWindows();
    EXPECT_EQ(tracker->Count(), 1);
    EXPECT_EQ(hostedA->Events(), nullptr);
    EXPECT_EQ(both->adviseCalls, 1);
}

}  // namespace
}  // namespace zemla::test
