#pragma once
// UTF-8 inside, UTF-16 at the Windows boundary.
#include <string>
#include <string_view>

#include "platform/text.h"

namespace zemla::win {

inline std::wstring Widen(std::string_view text) {
    const std::u16string w = Utf8ToUtf16(text);
    return std::wstring(w.begin(), w.end());
}

inline std::string Narrow(std::wstring_view text) {
    return Utf16ToUtf8(std::u16string(text.begin(), text.end()));
}

}  // namespace zemla::win
