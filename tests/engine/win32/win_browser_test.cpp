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
