// RefreshWindows over 1, 10 and 100 fake browser windows: every refresh
// ends and re-attaches every wrapper.
#include <benchmark/benchmark.h>

#include "engine/ie_windows.h"
#include "fake_browser.h"
#include "fakes.h"

namespace zemla::test {
namespace {

// Returns a default Judgement for every request, so no popup decision affects the timing.
struct NoDecision : INewWindowDecider {
    Judgement Decide(const PopupRequest&, bool&) override { return {}; }
};

// Each fake browser gets its own handle, 1000 + i, so the windows stay distinct.
void BM_RefreshWindows(benchmark::State& state) {
    FakeShell shell;
    for (int i = 0; i < state.range(0); ++i) {
        auto b = std::make_shared<FakeBrowser>();
        b->hwnd = 1000 + i;
        shell.windows.push_back(b);
    }
    EngineGlobals globals;
    NoDecision decider;
    FakeKeyboard keys;
    FakeDesktop desktop;
    cIEWindows tracker{shell, WrapperContext{globals, decider, keys, desktop}};
    for (auto _ : state) {
        tracker.RefreshWindows();
        benchmark::DoNotOptimize(tracker.Count());
    }
    state.SetComplexityN(state.range(0));
    // With range(0) windows counted per iteration, the rate is inverted into time per window: 100
    // windows refreshed in 50 µs give 0.5 µs each.
    state.counters["per_window_ns"] = benchmark::Counter(
        static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate |
                                                 benchmark::Counter::kInvert);
}
// Complexity() fits the times against the N given by SetComplexityN.
BENCHMARK(BM_RefreshWindows)->Arg(1)->Arg(10)->Arg(100)->Complexity();

}  // namespace
}  // namespace zemla::test

BENCHMARK_MAIN();
