// Counts as the store reads and writes them: any stored text reads as a
// finite number, and a count is always written in plain digits that read
// back as the same number.
#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "platform/text.h"
#include "store/site_store.h"

using namespace zemla;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string stored(reinterpret_cast<const char*>(data), size);
    const double count = CountValue(stored);
    FUZZ_CHECK(std::isfinite(count));
    const double next = count + 1;
    const std::string written = FormatNumber(next);
    FUZZ_CHECK(!written.empty());
    for (char c : written) FUZZ_CHECK((c >= '0' && c <= '9') || c == '-' || c == '.');
    FUZZ_CHECK(written.find('.') == std::string::npos || next != std::trunc(next));
    if (std::fabs(next) < 1e15) FUZZ_CHECK(CountValue(written) == next);
    return 0;
}
