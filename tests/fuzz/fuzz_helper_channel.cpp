// Whatever a tab sends the tray program: a message decodes to one that
// encodes back to the same bytes, or to nothing; the inbox never acts on a
// Remember without its Asking, and never past its rate.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/helper_channel.h"
#include "fuzz_check.h"
#include "store/site_store.h"

using namespace zemla;

namespace {
struct Effects final : IHelperEffects {
    int acted = 0;
    void Blocked(const PopupRequest& request, Reason) override {
        FUZZ_CHECK(request.page && NamesAPage(*request.page));
        ++acted;
    }
    void Remember(const PromptSubject& subject, RuleScope scope, bool) override {
        FUZZ_CHECK(scope != RuleScope::Program);
        FUZZ_CHECK(NamesAPage(subject.page));
        ++acted;
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto m = DecodeHelperMessage(bytes)) {
        const auto again = EncodeHelperMessage(*m);
        FUZZ_CHECK(again && *again == bytes);
    }
    // The same bytes cut into messages at each 0xFF, all at one moment.
    Effects effects;
    HelperInbox inbox(effects, HelperRate{8, 1});
    std::size_t start = 0;
    int taken = 0;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0xFF) {
            taken += inbox.Receive(bytes.substr(start, i - start), std::chrono::milliseconds{0});
            start = i + 1;
        }
    }
    // An Asking is taken without acting yet.
    FUZZ_CHECK(taken <= 8 && effects.acted <= taken);
    return 0;
}
