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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app_probe.h"
#include "fakes.h"
#include "com_object.h"
#include "cross_process.h"

using namespace zemla;
using namespace zemla::test;

namespace {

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

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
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
    ScriptedMessages messages;
    win::AppOptions options;
    options.messages = &messages;
    auto app = std::make_unique<win::App>(options);
    app->Start();
    win::AppProbe{*app}.Store().RememberRule("http://ads.example/", BlockStatus::Block);

    auto browser = harness.Browser("http://ads.example/");
    browser->Ask("sinks 10000");
    std::vector<double> decided[kShapeCount], bare[kShapeCount];
    for (int round = 0; round < kRounds; ++round) {
        for (std::size_t i = 0; i < kShapeCount; ++i) {
            decided[i].push_back(PerRequestMicros(*browser, kRequests, kShapes[i].verb));
        }
    }
    app.reset();  // the program lets go of the browser

    // The same browser, reached through the same list, with a sink of our own.
    win::ComPtr<IShellWindows> shell;
    ::CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_ALL, IID_IShellWindows, shell.put_void());
    VARIANT first;
    ::VariantInit(&first);
    first.vt = VT_I4;
    first.lVal = 0;
    win::ComPtr<IDispatch> item;
    if (shell) shell->Item(first, item.put());
    auto points = item.As<IConnectionPointContainer>();
    win::ComPtr<IConnectionPoint> point;
    if (points) points->FindConnectionPoint(DIID_DWebBrowserEvents2, point.put());
    auto sink = win::ComPtr<NullSink>::Attach(new NullSink);
    DWORD cookie = 0;
    if (!point || FAILED(point->Advise(sink.get(), &cookie))) {
        std::puts("could not connect the null sink");
        return 1;
    }
    for (int round = 0; round < kRounds; ++round) {
        for (std::size_t i = 0; i < kShapeCount; ++i) {
            bare[i].push_back(PerRequestMicros(*browser, kRequests, kShapes[i].verb));
        }
    }
    point->Unadvise(cookie);
    // What one question back to the browser costs: its page's address.
    std::vector<double> asked;
    if (auto web = item.As<IWebBrowser2>()) {
        for (int round = 0; round < kRounds; ++round) {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kRequests; ++i) {
                BSTR url = nullptr;
                web->get_LocationURL(&url);
                ::SysFreeString(url);
            }
            asked.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                                .count() /
                            kRequests);
        }
    }
    browser->Ask("quit");
    CleanProgramRegistry();

    std::printf("blocked request, rule 002, logging on: program beside a null sink, median of %d rounds of %d\n",
                kRounds, kRequests);
    for (std::size_t i = 0; i < kShapeCount; ++i) {
        const double program = Median(decided[i]), floor = Median(bare[i]);
        std::printf("%-28s program %8.1f us  bare %8.1f us  ratio %.2f\n", kShapes[i].name, program, floor,
                    program / floor);
    }
    if (!asked.empty()) std::printf("one LocationURL call to the browser %8.1f us\n", Median(asked));
    return 0;
}
