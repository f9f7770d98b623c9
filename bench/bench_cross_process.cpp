// A blocked request across processes: a scripted browser raises its events
// at the real program (rule "002", logging on), then at a sink that does
// nothing, in the same run; the ratio is what deciding adds to the browser's
// bare round trip. A request is measured as a browser raises it: NewWindow2
// then NewWindow3, NewWindow3 then NewWindow2, and each event alone. Runs
// under Wine with the cross-process harness.
#include <windows.h>
#include <exdisp.h>
#include <exdispid.h>
#include <ocidl.h>
#include <oleacc.h>
#include <servprov.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app_probe.h"
#include "fakes.h"
#include "com_object.h"
#include "cross_process.h"

#include "timing.h"

using namespace zemla;
using namespace zemla::test;

namespace {

using zemla::bench::Median;

class NullSink final : public ComObject<IDispatch> {
public:
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
        if (n) *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return S_OK;
    }
};

// The ways a request is raised, each measured against the program and the
// null sink alike.
struct Shape {
    const char* verb;
    const char* name;
};
constexpr Shape kShapes[] = {
    {"pair 23", "NewWindow2 then NewWindow3"},
    {"pair 32", "NewWindow3 then NewWindow2"},
    {"nw2", "NewWindow2 alone"},
    {"nw3", "NewWindow3 alone"},
};
constexpr std::size_t kShapeCount = sizeof kShapes / sizeof kShapes[0];

double PerRequestMicros(ChildProcess& browser, int requests, const char* verb = "nw2") {
    const std::string answer = browser.Ask(std::string(verb) + " " + std::to_string(requests), 120000);
    const auto at = answer.rfind(' ');
    return at == std::string::npos ? -1 : std::stod(answer.substr(at + 1)) / requests;
}

// The document of another process's content window, as the engine's hosts
// hand it out, and the browser behind it.
win::ComPtr<IWebBrowser2> ReachContentBrowser() {
    HWND content = nullptr;
    for (HWND top = ::FindWindowExW(nullptr, nullptr, L"ZemlaScriptedBrowser", nullptr); top && !content;
         top = ::FindWindowExW(nullptr, top, L"ZemlaScriptedBrowser", nullptr)) {
        content = ::FindWindowExW(top, nullptr, L"Internet Explorer_Server", nullptr);
    }
    DWORD_PTR result = 0;
    if (!content || !::SendMessageTimeoutW(content, ::RegisterWindowMessageW(L"WM_HTML_GETOBJECT"), 0, 0,
                                           SMTO_ABORTIFHUNG, 2000, &result)) {
        return {};
    }
    win::ComPtr<IDispatch> document;
    if (FAILED(::ObjectFromLresult(result, IID_IDispatch, 0, document.put_void()))) return {};
    auto services = document.As<IServiceProvider>();
    win::ComPtr<IWebBrowser2> browser;
    if (services) services->QueryService(IID_IWebBrowserApp, IID_IWebBrowser2, browser.put_void());
    return browser;
}

}  // namespace

int main() {
    win::ComApartment com;
    constexpr int kRequests = 500, kRounds = 7;
    ShellHarness harness(TestFolder() + L"\\..\\tests");
    if (!harness.Ready()) {
        std::puts("the stand-in shell window list did not start");
        return 1;
    }
    CleanProgramRegistry();
    win::WinRegistry registry;
    (void)SettingsStore(registry).WriteSetting(Setting::Log, "1");
    // The program watches the shell's list only: the floor's browser, which
    // shows itself through a content window, stays the null sink's alone.
    (void)SettingsStore(registry).WriteSetting(Setting::WatchPrograms, "0");
    ScriptedMessages messages;
    win::AppOptions options;
    options.messages = &messages;
    auto app = std::make_unique<win::App>(options);
    app->Start();
    win::AppProbe{*app}.Store().RememberRule("http://ads.example/", BlockStatus::Block);

    // Two scripted browsers alike: one in the shell's list, watched by the
    // program; one reached through its content window, with a sink that
    // does nothing. Their rounds alternate, so that both meet the same load.
    auto browser = harness.Browser("http://ads.example/");
    browser->Ask("sinks 10000");
    auto floorBrowser = harness.Browser("http://ads.example/", false);
    floorBrowser->Ask("content");
    const auto web = ReachContentBrowser();
    auto points = web.As<IConnectionPointContainer>();
    win::ComPtr<IConnectionPoint> point;
    if (points) points->FindConnectionPoint(DIID_DWebBrowserEvents2, point.put());
    auto sink = win::ComPtr<NullSink>::Attach(new NullSink);
    DWORD cookie = 0;
    if (!point || FAILED(point->Advise(sink.get(), &cookie))) {
        std::puts("could not connect the null sink");
        return 1;
    }

    std::vector<double> decided[kShapeCount], bare[kShapeCount];
    for (int round = 0; round < kRounds; ++round) {
        for (std::size_t i = 0; i < kShapeCount; ++i) {
            decided[i].push_back(PerRequestMicros(*browser, kRequests, kShapes[i].verb));
            bare[i].push_back(PerRequestMicros(*floorBrowser, kRequests, kShapes[i].verb));
        }
    }
    point->Unadvise(cookie);
    // What one question back to the browser costs: its page's address.
    std::vector<double> asked;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRequests; ++i) {
            BSTR url = nullptr;
            web->get_LocationURL(&url);
            ::SysFreeString(url);
        }
        asked.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
                        kRequests);
    }
    const std::string stats = browser->Ask("stats");
    app.reset();
    browser->Ask("quit");
    floorBrowser->Ask("quit");
    CleanProgramRegistry();

    std::printf("blocked request, rule 002, logging on: program beside a null sink, median of %d rounds of %d\n",
                kRounds, kRequests);
    for (std::size_t i = 0; i < kShapeCount; ++i) {
        const double program = Median(decided[i]), floor = Median(bare[i]);
        // Each round's program beside the bare round next to it: both met
        // the same load, whatever the machine did between rounds.
        std::vector<double> pairs;
        for (std::size_t r = 0; r < decided[i].size(); ++r) {
            if (decided[i][r] > 0 && bare[i][r] > 0) pairs.push_back(decided[i][r] / bare[i][r]);  // both ran
        }
        std::printf("%-28s program %8.1f us  bare %8.1f us  ratio %.2f  paired %.2f\n", kShapes[i].name, program,
                    floor, program / floor, Median(pairs));
    }
    std::printf("one LocationURL call to the browser %8.1f us\n", Median(asked));
    std::printf("the program's browser was asked: %s\n", stats.c_str());
    return 0;
}
