// The COM adapters against Wine's own InternetExplorer object, and the
// new-window sink driven the way a browser drives it.
#include <gtest/gtest.h>
#include <windows.h>
#include <exdisp.h>
#include <exdispid.h>

#include <chrono>
#include <functional>

#include "engine/ie_windows.h"
#include "engine/win32/win_browser.h"
#include "app_fixture.h"
#include "fake_browser.h"
#include "fakes.h"
#include "platform/win32/win_clock.h"
#include "store/win32/win_registry.h"

namespace zemla::test {
namespace {

using win::ComPtr;

bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

struct Lines : IEWindowsListener {
    std::vector<std::string> lines;
    void IENavigationBegin(std::int32_t, ObjectRef, EventValue url, EventValue, EventValue,
                           EventValue, EventValue, bool) override {
        const auto* text = std::get_if<std::string>(&url);
        lines.push_back("begin " + (text ? *text : std::string("?")));
    }
    void IENavigationComplete(std::int32_t, ObjectRef, EventValue) override { lines.push_back("navigated"); }
    void IEDownloadBegin(std::int32_t) override { lines.push_back("download"); }
    void IEDownloadComplete(std::int32_t) override { lines.push_back("downloaded"); }
    void IECommandStateChange(std::int32_t, std::int32_t c, bool) override {
        lines.push_back("command " + std::to_string(c));
    }
    bool Has(const std::string& prefix) const {
        for (const auto& l : lines) {
            if (l.rfind(prefix, 0) == 0) return true;
        }
        return false;
    }
};

class NoDecision : public INewWindowDecider {
public:
    Judgement Decide(const PopupRequest&, bool&, const PageReader&) override { return {}; }
};

class RealBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        const HRESULT hr = ::CoCreateInstance(CLSID_InternetExplorer, nullptr, CLSCTX_LOCAL_SERVER,
                                              IID_IWebBrowser2, raw_.put_void());
        ASSERT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
        tracker_ = std::make_unique<cIEWindows>(emptyShell_, ctx_);
        tracker_->AddListener(lines_);
    }
    void TearDown() override {
        wrapper_.reset();
        if (raw_) raw_->Quit();
    }
    void Attach(bool claimForwardHistory = false) {
        wrapper_ = std::make_unique<IE_Class>(ctx_);
        auto browser = std::make_shared<win::WinBrowser>(raw_);
        if (claimForwardHistory) {
            wrapper_->SetIEctl(std::make_shared<WentForward>(std::move(browser)));
        } else {
            wrapper_->SetIEctl(std::move(browser));
        }
    }
    // The real browser, except that it says its probe went forward.
    struct WentForward : IBrowser {
        explicit WentForward(std::shared_ptr<IBrowser> b) : real(std::move(b)) {}
        std::shared_ptr<IBrowser> real;
        ObjectRef Identity() const override { return real->Identity(); }
        std::optional<std::int32_t> Hwnd() override { return real->Hwnd(); }
        std::optional<std::string> LocationUrl() override { return real->LocationUrl(); }
        bool GoForward() override { return true; }
        bool StopDownload() override { return real->StopDownload(); }
        bool OpenInNewWindow(const std::string& url) override { return real->OpenInNewWindow(url); }
        Subscription Advise(IBrowserEvents& sink) override { return real->Advise(sink); }
        Subscription AdviseHtmlDocument(IDocumentEvents& sink) override { return real->AdviseHtmlDocument(sink); }
    };
    void Navigate(const wchar_t* url) {
        BSTR b = ::SysAllocString(url);
        VARIANT empty;
        ::VariantInit(&empty);
        raw_->Navigate(b, &empty, &empty, &empty, &empty);
        ::SysFreeString(b);
    }

    win::ComApartment com_;
    ComPtr<IWebBrowser2> raw_;
    EngineGlobals globals_;
    NoDecision decider_;
    FakeKeyboard keys_;
    FakeDesktop cursor_;
    FakeShell emptyShell_;
    WrapperContext ctx_{globals_, decider_, keys_, cursor_};
    std::unique_ptr<cIEWindows> tracker_;
    Lines lines_;
    std::unique_ptr<IE_Class> wrapper_;
};

TEST_F(RealBrowserTest, AttachReadsTheHandleAndTheFailedProbeLeavesNothingPending) {
    Attach();
    SHANDLE_PTR hwnd = 0;
    ASSERT_TRUE(SUCCEEDED(raw_->get_HWND(&hwnd)));
    EXPECT_NE(hwnd, 0);
    EXPECT_EQ(wrapper_->IEHandle(), static_cast<std::int32_t>(hwnd));
    EXPECT_FALSE(wrapper_->ForwardProbePending()) << "GoForward fails without history";
    EXPECT_FALSE(wrapper_->EnableForward());
    EXPECT_FALSE(wrapper_->HasDocument()) << "Wine's browser has no HTML document to offer";
}

TEST_F(RealBrowserTest, ReportsTheBrowsersEvents) {
    Attach();
    Navigate(L"http://127.0.0.1:9/zemla-test");
    EXPECT_TRUE(PumpUntil([&] { return lines_.Has("download") && lines_.Has("begin"); }));
    EXPECT_TRUE(lines_.Has("begin http://127.0.0.1:9/zemla-test"));
}

TEST_F(RealBrowserTest, CancellingInBeforeNavigateStopsTheNavigation) {
    Attach(true);  // as after a probe that went forward
    ASSERT_TRUE(wrapper_->ForwardProbePending());
    Navigate(L"http://127.0.0.1:9/cancelled");
    ASSERT_TRUE(PumpUntil([&] { return lines_.Has("begin"); }));
    EXPECT_FALSE(wrapper_->ForwardProbePending());
    PumpUntil([] { return false; }, 500);  // let anything that follows arrive
    EXPECT_FALSE(lines_.Has("download")) << "a cancelled navigation downloads nothing";
}

TEST_F(RealBrowserTest, TrackerOverTheRealShellListEndsItsRefresh) {
    // Wine's ShellWindows lists no browser windows; the refresh must still
    // complete and leave an empty list.
    win::WinShell shell;
    cIEWindows tracker{shell, ctx_};
    EXPECT_FALSE(tracker.Refreshing());
    EXPECT_EQ(tracker.Count(), 0);
    EXPECT_EQ(globals_.TrackerAddress, &tracker);
}

TEST(NewWindowSinkTest, CancelsByThePagesRuleInTheRealRegistry) {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Fendrel");
    win::WinRegistry registry;
    win::WinClock clock;
    RegistryAccess access{registry, clock};
    SiteStore store{access, Root::CurrentUser};
    store.RememberRule("http://blocked.example/", BlockStatus::Block);
    store.RememberRule("http://allowed.example/", BlockStatus::Allow);

    FakePopupHost host;
    host.ask = true;
    host.log = true;
    FakeKeyboard keys;
    FakeSound sound;
    FakeDesktop desktop;
    EngineGlobals globals;
    ManualQueue later;
    PopupDecision decision{keys, host, store, sound, "blip.wav", later};
    WrapperContext ctx{globals, decision, keys, desktop};

    auto browser = std::make_shared<FakeBrowser>();
    browser->url = "http://blocked.example/";
    IE_Class wrapper{ctx};
    wrapper.SetIEctl(browser);
    const auto sink = ComPtr<win::DispatchSink>::Attach(win::NewBrowserEventSink(wrapper));

    EXPECT_TRUE(InvokeNewWindow2(sink.get()));
    // The browser goes to the next page and says so.
    wrapper.NavigateComplete2(browser->Identity(), std::string("http://allowed.example/"));
    EXPECT_FALSE(InvokeNewWindow2(sink.get()));
    EXPECT_EQ(host.prompts, 0);
    later.RunAll();
    EXPECT_EQ(store.ReadCount("http://blocked.example/"), "1");

    // Malformed calls are ignored rather than read out of bounds.
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_EQ(sink->Invoke(DISPID_NEWWINDOW2, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr,
                           nullptr),
              S_OK);
    sink->Detach();
    EXPECT_FALSE(InvokeNewWindow2(sink.get())) << "a detached sink decides nothing";
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Fendrel");
}

}  // namespace
}  // namespace zemla::test

namespace zemla::test {
namespace {

// What the browser sink hands on, as plain values.
struct RecordedEvents : IBrowserEvents {
    std::vector<std::string> calls;
    EventValue postData, url;
    bool cancelWith = true;
    void NewWindow2(bool& cancel) override {
        calls.push_back("NewWindow2");
        cancel = cancelWith;
    }
    void NewWindow3(bool& cancel, std::uint32_t flags, const std::string& page,
                    const std::string& destination) override {
        calls.push_back("NewWindow3 " + std::to_string(flags) + " " + page + " " + destination);
        cancel = cancelWith;
    }
    void BeforeNavigate2(const BeforeNavigateArgs& args, bool& cancel) override {
        calls.push_back("BeforeNavigate2");
        postData = args.postData;
        url = args.url;
        cancel = cancelWith;
    }
    void NavigateComplete2(ObjectRef, const EventValue& u) override {
        calls.push_back("NavigateComplete2");
        url = u;
    }
    void DocumentComplete(ObjectRef, const EventValue&) override { calls.push_back("DocumentComplete"); }
    void DownloadBegin() override { calls.push_back("DownloadBegin"); }
    void DownloadComplete() override { calls.push_back("DownloadComplete"); }
    void CommandStateChange(std::int32_t, bool) override { calls.push_back("CommandStateChange"); }
};

// A byte array of the given bounds, filled with 'a', 'b', ….
SAFEARRAY* ByteArray(std::vector<ULONG> bounds) {
    std::vector<SAFEARRAYBOUND> b;
    for (ULONG n : bounds) b.push_back({n, 0});
    SAFEARRAY* array = ::SafeArrayCreate(VT_UI1, static_cast<UINT>(b.size()), b.data());
    void* data = nullptr;
    ::SafeArrayAccessData(array, &data);
    ULONG total = 1;
    for (ULONG n : bounds) total *= n;
    for (ULONG i = 0; i < total; ++i) static_cast<char*>(data)[i] = static_cast<char>('a' + i);
    ::SafeArrayUnaccessData(array);
    return array;
}

class SinkShapesTest : public ::testing::Test {
protected:
    HRESULT Invoke(DISPID id, DISPPARAMS* params) {
        return sink_->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, params, nullptr, nullptr, nullptr);
    }
    // BeforeNavigate2 as the browser raises it, with the body two
    // references away from its argument; last first.
    std::string BeforeNavigate(SAFEARRAY* body, UINT count = 7) {
        VARIANT url, flags, frame, post, postRef, headers;
        for (VARIANT* v : {&url, &flags, &frame, &post, &postRef, &headers}) ::VariantInit(v);
        url.vt = VT_BSTR;
        url.bstrVal = ::SysAllocString(L"http://page.example/");
        flags.vt = VT_I4;
        if (body) {
            post.vt = VT_ARRAY | VT_UI1;
            post.parray = body;
        }
        postRef.vt = VT_BYREF | VT_VARIANT;
        postRef.pvarVal = &post;
        VARIANT_BOOL cancel = VARIANT_FALSE;
        VARIANT args[7];
        args[0].vt = VT_BYREF | VT_BOOL;
        args[0].pboolVal = &cancel;
        VARIANT* byRef[] = {&headers, &postRef, &frame, &flags, &url};
        for (int i = 0; i < 5; ++i) {
            args[1 + i].vt = VT_BYREF | VT_VARIANT;
            args[1 + i].pvarVal = byRef[i];
        }
        args[6].vt = VT_DISPATCH;
        args[6].pdispVal = nullptr;
        DISPPARAMS params{args, nullptr, count, 0};
        EXPECT_EQ(Invoke(DISPID_BEFORENAVIGATE2, &params), S_OK);
        for (VARIANT* v : {&url, &flags, &frame, &post, &headers}) ::VariantClear(v);
        return cancel == VARIANT_TRUE ? "cancelled" : "not cancelled";
    }

    win::ComApartment com_;
    RecordedEvents events_;
    ComPtr<win::DispatchSink> sink_ = ComPtr<win::DispatchSink>::Attach(win::NewBrowserEventSink(events_));
};

TEST_F(SinkShapesTest, ReadsTheBrowsersShapes) {
    NewWindow3Args call(L"http://page.example/", L"http://ad.example/", 6);
    call.args[2].vt = VT_UI4;  // declared unsigned, also sent so
    DISPPARAMS params = call.Params();
    EXPECT_EQ(Invoke(DISPID_NEWWINDOW3, &params), S_OK);
    EXPECT_TRUE(call.Cancelled());
    EXPECT_EQ(BeforeNavigate(ByteArray({3})), "cancelled");
    EXPECT_EQ(events_.postData, EventValue(std::string("abc")));
    EXPECT_EQ(events_.url, EventValue(std::string("http://page.example/")));
    const std::vector<std::string> expected = {"NewWindow3 6 http://page.example/ http://ad.example/",
                                               "BeforeNavigate2"};
    EXPECT_EQ(events_.calls, expected);
}

TEST_F(SinkShapesTest, LeavesMalformedCallsAloneAndCancelUntouched) {
    struct Case {
        const char* name;
        std::function<void(NewWindow3Args&, DISPPARAMS&)> spoil;
    };
    const Case cases[] = {
        {"flags as text",
         [](NewWindow3Args& c, DISPPARAMS&) {
             c.args[2].vt = VT_BSTR;
             c.args[2].bstrVal = nullptr;
         }},
        {"Cancel by value", [](NewWindow3Args& c, DISPPARAMS&) { c.args[3].vt = VT_BOOL; }},
        {"Cancel by a null reference", [](NewWindow3Args& c, DISPPARAMS&) { c.args[3].pboolVal = nullptr; }},
        {"the address as a number", [](NewWindow3Args& c, DISPPARAMS&) { c.args[0].vt = VT_I4; }},
        {"one argument short", [](NewWindow3Args&, DISPPARAMS& p) { p.cArgs = 4; }},
        {"no argument list", [](NewWindow3Args&, DISPPARAMS& p) { p.rgvarg = nullptr; }},
        {"a named argument", [](NewWindow3Args&, DISPPARAMS& p) { p.cNamedArgs = 1; }},
        {"a count past any event's", [](NewWindow3Args&, DISPPARAMS& p) { p.cArgs = 0x7FFFFFFF; }},
    };
    for (const Case& c : cases) {
        NewWindow3Args call(L"http://page.example/", L"http://ad.example/", 0);
        DISPPARAMS params = call.Params();
        c.spoil(call, params);
        EXPECT_EQ(Invoke(DISPID_NEWWINDOW3, &params), S_OK) << c.name;
        EXPECT_FALSE(call.Cancelled()) << c.name;
    }
    EXPECT_TRUE(events_.calls.empty());

    EXPECT_EQ(BeforeNavigate(ByteArray({2, 2})), "not cancelled") << "a body of two dimensions";
    EXPECT_EQ(BeforeNavigate(ByteArray({3}), 6), "not cancelled") << "one argument short";
    EXPECT_TRUE(events_.calls.empty());
}

TEST_F(SinkShapesTest, ATextOrABodyPastItsCapReadsAsAbsent) {
    EXPECT_EQ(BeforeNavigate(ByteArray({static_cast<ULONG>(kMaxBytes + 1)})), "cancelled");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(events_.postData));
    VARIANT url, args[2];
    ::VariantInit(&url);
    url.vt = VT_BSTR;
    url.bstrVal = ::SysAllocStringLen(nullptr, static_cast<UINT>(kMaxTextUnits + 1));
    args[0].vt = VT_BYREF | VT_VARIANT;
    args[0].pvarVal = &url;
    args[1].vt = VT_DISPATCH;
    args[1].pdispVal = nullptr;
    DISPPARAMS params{args, nullptr, 2, 0};
    EXPECT_EQ(Invoke(DISPID_NAVIGATECOMPLETE2, &params), S_OK);
    ::VariantClear(&url);
    ASSERT_EQ(events_.calls.back(), "NavigateComplete2");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(events_.url));
}

}  // namespace
}  // namespace zemla::test
