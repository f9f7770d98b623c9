// The site of a page's address, read on the decision's thread while the
// browser waits. The floor is an everyday address; beside it, addresses a
// page can make as hard as it likes: a label of many distinct characters
// (Punycode's work grows with length times distinct characters), and a
// long name of many short labels. Past DNS's bounds there is no host, so
// each should cost about as much as reading it once.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/text.h"
#include "store/site_host.h"

namespace zemla {
namespace {

// Distinct characters of the Basic Multilingual Plane, surrogates left out.
std::string DistinctLabel(std::size_t count) {
    std::u16string label;
    for (char16_t c = 0x100; label.size() < count && c < 0xFFFE; ++c) {
        if (c < 0xD800 || c >= 0xE000) label.push_back(c);
    }
    return Utf16ToUtf8(label);
}

void Run(benchmark::State& state, const std::string& url) {
    for (auto _ : state) benchmark::DoNotOptimize(SiteHost(url));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * url.size()));
}

void Floor_EverydayAddress(benchmark::State& state) { Run(state, "http://shop.example/cart?id=1"); }
void AnInternationalLabel(benchmark::State& state) {
    Run(state, "http://" + DistinctLabel(8) + ".example/");
}
void DistinctCharacters60000(benchmark::State& state) {
    Run(state, "http://" + DistinctLabel(60000) + ".example/");
}
void ShortLabels100000(benchmark::State& state) {
    std::string host;
    for (int i = 0; i < 50000; ++i) host += "\xC3\xBC.";
    Run(state, "http://" + host + "example/");
}

BENCHMARK(Floor_EverydayAddress);
BENCHMARK(AnInternationalLabel);
BENCHMARK(DistinctCharacters60000);
BENCHMARK(ShortLabels100000);

}  // namespace
}  // namespace zemla

BENCHMARK_MAIN();
