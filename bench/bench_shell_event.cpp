// One shell event (a window opened) with 0, 10 and 100 windows already
// tracked. Each call into a browser or into the shell's list costs a fixed
// time, as a call into another process does: the event should cost about
// one attach, whatever the number of windows already watched.
#include <benchmark/benchmark.h>

#include <chrono>

#include "engine/ie_windows.h"
#include "fake_browser.h"
#include "fakes.h"

namespace zemla::test {
namespace {

constexpr auto kCallCost = std::chrono::microseconds(20);

void Spend() {
    const auto end = std::chrono::steady_clock::now() + kCallCost;
    while (std::chrono::steady_clock::now() < end) {
    }
}

// A browser in another process: every call goes there and back.
class RemoteBrowser final : public FakeBrowser {
public:
    std::optional<std::int32_t> Hwnd() override {
        Spend();
        return FakeBrowser::Hwnd();
    }
    std::optional<std::string> LocationUrl() override {
        Spend();
        return FakeBrowser::LocationUrl();
    }
    bool GoForward() override {
        Spend();
        return FakeBrowser::GoForward();
    }
    Subscription Advise(IBrowserEvents& sink) override {
        Spend();
        return FakeBrowser::Advise(sink);
    }
    Subscription AdviseHtmlDocument(IDocumentEvents& sink) override {
        Spend();
        return FakeBrowser::AdviseHtmlDocument(sink);
    }
};

// The shell's list in its own process: one enumeration is one call.
class RemoteShell final : public IShell {
public:
    std::vector<std::shared_ptr<FakeBrowser>> windows;
    IShellWindowsEvents* events = nullptr;
    std::unique_ptr<IShellWindowList> CreateShellWindows(IShellWindowsEvents& sink) override {
        events = &sink;
        return std::make_unique<List>(*this);
    }

private:
    struct List : IShellWindowList {
        explicit List(RemoteShell& s) : shell(s) {}
        std::vector<std::shared_ptr<IBrowser>> Windows() override {
            Spend();
            return {shell.windows.begin(), shell.windows.end()};
        }
        RemoteShell& shell;
    };
};

struct NoDecision : INewWindowDecider {
    Judgement Decide(const PopupRequest&, bool&, const PageReader&) override { return {}; }
};

std::shared_ptr<FakeBrowser> Browser(std::int32_t hwnd) {
    auto b = std::make_shared<RemoteBrowser>();
    b->hwnd = hwnd;
    return b;
}

void BM_WindowOpened(benchmark::State& state) {
    RemoteShell shell;
    for (int i = 0; i < state.range(0); ++i) shell.windows.push_back(Browser(1000 + i));
    EngineGlobals globals;
    NoDecision decider;
    FakeKeyboard keys;
    FakeDesktop desktop;
    cIEWindows tracker{shell, WrapperContext{globals, decider, keys, desktop}};
    for (auto _ : state) {
        shell.windows.push_back(Browser(99));
        shell.events->WindowRegistered();  // measured: the new window is attached
        state.PauseTiming();
        shell.windows.pop_back();
        shell.events->WindowRevoked();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(tracker.Count());
}
BENCHMARK(BM_WindowOpened)->Arg(0)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

// The bare attach of one window, for the ratio.
void BM_AttachOne(benchmark::State& state) {
    EngineGlobals globals;
    NoDecision decider;
    FakeKeyboard keys;
    FakeDesktop desktop;
    for (auto _ : state) {
        auto browser = Browser(99);
        IE_Class wrapper{WrapperContext{globals, decider, keys, desktop}};
        wrapper.SetIEctl(browser);
        state.PauseTiming();
        browser.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AttachOne)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zemla::test

BENCHMARK_MAIN();
