// The store and the decision over the real registry and date format.
#include <gtest/gtest.h>
#include <windows.h>

#include "engine/popup_decision.h"
#include "fakes.h"
#include "platform/win32/wide.h"
#include "platform/win32/win_clock.h"
#include "store/blocked_history.h"
#include "store/win32/win_registry.h"

namespace zemla::test {
namespace {

TEST(WinClockTest, FormatsWithTheUserShortDateFormat) {
    win::WinClock clock;
    SYSTEMTIME st{};
    st.wYear = 2026;
    st.wMonth = 3;
    st.wDay = 4;
    wchar_t expected[64];
    ASSERT_GT(::GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, expected,
                                64, nullptr),
              0);
    EXPECT_EQ(clock.ShortDate({2026, 3, 4}), win::Narrow(expected));
    EXPECT_NE(clock.ShortDate({2026, 3, 4}).find("26"), std::string::npos);
    EXPECT_GE(clock.Today().year, 2020);
}


TEST(WinStoreTest, BlockedRequestsAreCountedInTheRealRegistry) {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Fendrel");
    win::WinRegistry registry;
    win::WinClock clock;
    RegistryAccess reg{registry, clock};
    SiteStore store{reg, Root::CurrentUser};
    FakeKeyboard keys;
    FakeSound sound;
    FakePopupHost host;
    host.log = true;
    ManualQueue later;
    PopupDecision decision{keys, host, store, sound, "blip.wav", later};

    store.RememberRule("http://ok.example/", BlockStatus::Allow);
    for (const char* url : {"http://ads.example/", "http://ads.example/", "http://ok.example/"}) {
        bool cancel = false;
        decision.DecideNewWindow(std::string_view(url), cancel);
    }
    later.RunAll();
    EXPECT_EQ(store.ReadCount("http://ads.example/"), "2");
    EXPECT_EQ(store.ReadCount("http://ok.example/"), kNotFound);
    EXPECT_EQ(store.ReadDate(), clock.ShortDate(clock.Today()));
    EXPECT_EQ(store.ListRulePages(), (std::vector<std::string>{"http://ok.example/"}));

    // A count past 99999 stays plain digits in the real registry.
    ASSERT_EQ(reg.WriteRegistryString(Root::CurrentUser, kLogKey, "http://many.example/", "99999"), RegStatus::Ok);
    ASSERT_EQ(store.CountBlocked("http://many.example/"), RegStatus::Ok);
    wchar_t stored[64] = {};
    DWORD size = sizeof stored;
    ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Fendrel\\Log", L"http://many.example/", RRF_RT_REG_SZ,
                             nullptr, stored, &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(stored, L"100000");
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Fendrel");
}

TEST(WinStoreTest, TheRecordOfBlocksGrowsAcrossRestartsInTheRealRegistry) {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Zemla Pop-Ups\\History");
    win::WinRegistry registry;
    const BlockedEntry first{1700000000, "http://a.example/", "http://pop.example/", "default"};
    const BlockedEntry second{1700086400, "http://b.example/", "", "rule"};
    ASSERT_EQ(BlockedHistory{registry}.Add({first}), RegStatus::Ok);
    // The next day's first block reads the names left behind.
    BlockedHistory restarted{registry};
    ASSERT_EQ(restarted.Add({second}), RegStatus::Ok);
    EXPECT_EQ(restarted.Load(), (std::vector<BlockedEntry>{second, first}));
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Zemla Pop-Ups\\History");
}

}  // namespace
}  // namespace zemla::test
