// Registry data as the readers show it, for any type and any bytes.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "platform/text.h"
#include "store/registry.h"

using namespace zemla;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    RegData value{data[0] % 12u, std::vector<std::uint8_t>(data + 1, data + size)};
    for (const bool hex : {true, false}) {
        const std::string text = RegDataText(value, hex);
        FUZZ_CHECK(fuzz::IsUtf8(text) || value.type == RegType::Binary);
        if (value.type == RegType::Dword && value.bytes.size() >= 4) {
            // At least three digits ("000"), cut to the data size less one.
            FUZZ_CHECK(text.size() <= value.bytes.size() - 1);
            FUZZ_CHECK(value.bytes.size() != 4 || text.size() == 3);
            for (char c : text) FUZZ_CHECK(c >= '0' && c <= '9');
        }
        if (value.type == RegType::Binary && hex) {
            FUZZ_CHECK(text.size() == 2 * value.bytes.size());
            for (char c : text) FUZZ_CHECK((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
        }
    }
    // A text stored as a string reads back as itself, once well formed.
    const std::string typed(reinterpret_cast<const char*>(data), size);
    const std::string clean = Utf16ToUtf8(Utf8ToUtf16(typed));
    if (clean.find('\0') == std::string::npos) FUZZ_CHECK(RegDataText(StringData(clean), true) == clean);
    return 0;
}
