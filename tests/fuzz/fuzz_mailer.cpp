// The mailer's request: what was typed cannot add, replace or break a
// parameter, and decodes back to itself.
#include <cstdint>
#include <string>

#include "friend/tell_a_friend.h"
#include "fuzz_check.h"
#include "percent_decode.h"

using namespace zemla;

namespace {

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string typed(reinterpret_cast<const char*>(data), size);
    const std::string encoded = PercentEncode(typed);
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~';
        if (c == '%') {
            FUZZ_CHECK(i + 2 < encoded.size());
            for (std::size_t k = i + 1; k <= i + 2; ++k) {
                FUZZ_CHECK((encoded[k] >= '0' && encoded[k] <= '9') || (encoded[k] >= 'A' && encoded[k] <= 'F'));
            }
            i += 2;
            continue;
        }
        FUZZ_CHECK(plain);
    }
    FUZZ_CHECK(test::PercentDecode(encoded) == typed);

    const std::size_t third = size / 3;
    const std::string request = MailerRequest("http://mailer.example/mailer.php", typed.substr(0, third),
                                              typed.substr(third, third), typed.substr(2 * third));
    const auto query = request.substr(request.find('?') + 1);
    std::size_t separators = 0, equals = 0;
    for (char c : query) {
        separators += c == '&';
        equals += c == '=';
    }
    FUZZ_CHECK(separators == 2 && equals == 3);
    FUZZ_CHECK(query.rfind("from=", 0) == 0);
    return 0;
}
