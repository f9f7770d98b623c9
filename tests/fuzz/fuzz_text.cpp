// Text conversion both ways: whatever comes in, what goes out is well formed.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "platform/text.h"

using namespace zemla;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // Bytes as UTF-8: no lone surrogate reaches the wide functions, and
    // well-formed input comes back byte for byte.
    const std::u16string wide = Utf8ToUtf16(bytes);
    FUZZ_CHECK(!fuzz::HasLoneSurrogate(wide));
    const std::string back = Utf16ToUtf8(wide);
    FUZZ_CHECK(fuzz::IsUtf8(back));
    if (fuzz::IsUtf8(bytes)) FUZZ_CHECK(back == bytes);
    FUZZ_CHECK(Utf16ToUtf8(Utf8ToUtf16(back)) == back);

    // Bytes as UTF-16 units: always well-formed UTF-8 out.
    std::u16string units;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
    const std::string narrow = Utf16ToUtf8(units);
    FUZZ_CHECK(fuzz::IsUtf8(narrow));
    if (!fuzz::HasLoneSurrogate(units)) FUZZ_CHECK(Utf8ToUtf16(narrow) == units);
    return 0;
}
