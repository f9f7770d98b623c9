// A record of a blocked pop-up as read from the registry, where anyone may
// edit it: whatever parses, written and read again, is the same record,
// also through the UTF-16 the registry keeps.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "platform/text.h"
#include "store/blocked_history.h"
#include "store/registry.h"

using namespace zemla;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto entry = ParseHistoryRecord(text);
    if (!entry) return 0;
    const std::string written = HistoryRecordText(*entry);
    FUZZ_CHECK(ParseHistoryRecord(written) == entry);
    if (fuzz::IsUtf8(text)) {
        FUZZ_CHECK(ParseHistoryRecord(RegDataText(StringData(written), false)) == entry);
    }
    return 0;
}
