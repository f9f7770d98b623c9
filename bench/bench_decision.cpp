// One blocked request with logging on, against the real registry, next to
// the bare registry calls such a request needs at the least: read the rule,
// read the date, read the count, write the count.
#include <windows.h>

#include "engine/popup_decision.h"
#include "store/policies.h"
#include "fakes.h"
#include "platform/win32/win_clock.h"
#include "store/win32/win_registry.h"
#include "timing.h"

using namespace zemla;

namespace {


DWORD ReadValue(const wchar_t* path, const wchar_t* name) {
    HKEY key = nullptr;
    BYTE data[2048];
    DWORD size = sizeof data, type = 0;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
        ::RegQueryValueExW(key, name, nullptr, &type, data, &size);
        ::RegCloseKey(key);
    }
    return size;
}

}  // namespace

int main() {
    constexpr int kIterations = 2000;
    const wchar_t* kUrl = L"http://ads.example/page?id=42";
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Fendrel");

    win::WinRegistry registry;
    win::WinClock clock;
    RegistryAccess reg{registry, clock};
    SiteStore store{reg, Root::CurrentUser};
    test::FakeKeyboard keys;
    test::FakeSound sound;
    test::FakePopupHost host;
    host.log = true;
    test::ManualQueue later;
    PopupDecision decision{keys, host, store, sound, "blip.wav", later};

    const double full = bench::NanosPerIteration(kIterations, [&](int) {
        bool cancel = false;
        decision.DecideNewWindow(std::string_view("http://ads.example/page?id=42"), cancel);
        later.RunAll();
    });

    const double bare = bench::NanosPerIteration(kIterations, [&](int i) {
        ReadValue(L"Software\\Fendrel\\http://ads.example/page?id=42\\", L"BlockStatus");
        ReadValue(L"Software\\Fendrel\\", L"Date");
        ReadValue(L"Software\\Fendrel\\Log", kUrl);
        HKEY key = nullptr;
        if (::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Fendrel\\Log", 0, nullptr, 0,
                              KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
            wchar_t text[16];
            const int n = wsprintfW(text, L"%d", i);
            ::RegSetValueExW(key, kUrl, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                             static_cast<DWORD>((n + 1) * sizeof(wchar_t)));
            ::RegFlushKey(key);
            ::RegCloseKey(key);
        }
    });

    bench::Report("blocked request, logging on (decision)", full);
    bench::Report("bare registry calls of that request", bare);
    std::printf("ratio decision/bare: %.3f\n", full / bare);

    // A page without a rule of its own, whose site has none either: both
    // lookups made, with no rules stored and with 10,000 of each scope.
    host.log = false;
    auto undecided = [&] {
        return bench::NanosPerIteration(kIterations, [&](int) {
            bool cancel = false;
            decision.DecideNewWindow(std::string_view("http://fresh.example/page?id=1"), cancel);
            later.RunAll();
        });
    };
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Fendrel");
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Zemla Pop-Ups\\Sites");
    const double none = undecided();
    for (int i = 0; i < 10000; ++i) {
        const std::string n = std::to_string(i);
        store.RememberRule("http://site" + n + ".example/page", BlockStatus::Block);
        store.RememberSiteRule("site" + n + ".example", BlockStatus::Allow);
    }
    const double many = undecided();
    bench::Report("no rule for page or site, none stored", none);
    bench::Report("no rule for page or site, 10,000 page + 10,000 site rules", many);
    std::printf("ratio many/none: %.3f\n", many / none);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Fendrel");
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Zemla Pop-Ups\\Sites");

    // The same request with the organisation's policies read: none set, then
    // 1,000 patterns (none of them the page's), as an administrator might.
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Policies\\Fendrel");
    const Policies empty = Policies::Read(registry);
    decision.SetPolicies(&empty);
    const double noPolicies = undecided();
    for (int i = 0; i < 1000; ++i) {
        const std::string list = i % 2 ? "PopupsAllowedForUrls" : "PopupsBlockedForUrls";
        const std::string pattern = (i % 3 ? "[*.]corp" : "https://intranet") + std::to_string(i) + ".example" +
                                    (i % 5 ? "" : ":8443/app/");
        (void)registry.SetValue(Root::LocalMachine, std::string(kPolicyKey) + "\\" + list, std::to_string(i / 2 + 1),
                                StringData(pattern), false);
    }
    const Policies thousand = Policies::Read(registry);
    decision.SetPolicies(&thousand);
    const double withPolicies = undecided();
    bench::Report("no rule, no policy set", noPolicies);
    bench::Report("no rule, 1,000 policy patterns set", withPolicies);
    std::printf("ratio 1,000 patterns/none: %.3f (%zu patterns read)\n", withPolicies / noPolicies,
                thousand.Rules().size());
    decision.SetPolicies(nullptr);
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Policies\\Fendrel");

    // A browser inside another program, where neither page nor site has a
    // rule: one more lookup, for its program, beside the same request from
    // Internet Explorer's own window; with 1,000 program rules stored.
    const HostProgramRef program = NameHostProgram("C:\\Program Files\\Reports\\reports.exe", "Reports");
    auto fromProgram = [&] {
        return bench::NanosPerIteration(kIterations, [&](int) {
            PopupRequest request;
            request.page = "http://fresh.example/page?id=1";
            request.program = program;
            bool cancel = false;
            decision.Decide(request, cancel);
            later.RunAll();
        });
    };
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Zemla Pop-Ups\\Programs");
    for (int i = 0; i < 1000; ++i) {
        (void)store.RememberProgramRule("c:\\program files\\tool" + std::to_string(i) + "\\tool.exe",
                                        BlockStatus::Allow);
    }
    const double explorer = undecided();
    const double hosted = fromProgram();
    bench::Report("no rule, Internet Explorer's window (floor)", explorer);
    bench::Report("no rule, a browser in another program, 1,000 program rules", hosted);
    std::printf("ratio program/Internet Explorer: %.3f\n", hosted / explorer);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Zemla Pop-Ups\\Programs");
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Fendrel");
    return 0;
}
