#include "platform/win32/win_clock.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace zemla::win {

CivilDate WinClock::Today() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    return CivilDate{now.wYear, now.wMonth, now.wDay};
}

std::string WinClock::ShortDate(const CivilDate& date) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(date.year);
    st.wMonth = static_cast<WORD>(date.month);
    st.wDay = static_cast<WORD>(date.day);
    wchar_t buf[128];
    const int n = ::GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, buf,
                                    128, nullptr);
    return n > 0 ? Narrow(std::wstring_view(buf, static_cast<size_t>(n - 1))) : std::string();
}

}  // namespace zemla::win
