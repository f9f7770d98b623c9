// Opening the two site-list dialogs over 10,000 stored entries, under Wine.
#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <cstdio>

#include "fakes.h"
#include "lists/win32/site_list_dialogs.h"
#include "platform/win32/win_clock.h"
#include "store/win32/win_registry.h"

using namespace zemla;

int main() {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&icc);
    constexpr int kEntries = 10000;
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Fendrel");
    win::WinRegistry registry;
    win::WinClock clock;
    RegistryAccess access{registry, clock};
    const SiteStore store{access, Root::CurrentUser};
    test::ScriptedMessages messages;

    for (int i = 0; i < kEntries; ++i) {
        const std::string url = "http://site" + std::to_string(i) + ".example/page";
        // Plain writes, without the flush each rule write does.
        (void)registry.SetValue(Root::CurrentUser, std::string(kProgramKey) + url, "BlockStatus",
                                DwordData(i % 2 ? 1 : 2), false);
        (void)registry.SetValue(Root::CurrentUser, kLogKey, url, StringData("3"), false);
    }

    auto time = [](const char* name, auto&& open) {
        double best = 1e300;
        for (int round = 0; round < 3; ++round) {
            const auto start = std::chrono::steady_clock::now();
            open();
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (ms < best) best = ms;
        }
        std::printf("%-44s %8.1f ms\n", name, best);
    };
    // What the Part's enumeration costs by itself, without any window.
    time("  enumerate 10,000 rules and read each", [&] {
        for (const auto& url : store.ListRulePages()) (void)store.ReadRule(url);
    });
    time("  enumerate 10,000 counts and read each", [&] { (void)store.ListCounts(); });
    time("Alert Preferences over 10,000 rules", [&] {
        win::AlertsDialog dialog{store, messages};
        dialog.Create(nullptr);
    });
    time("Popup Logging List over 10,000 counts", [&] {
        win::LogListDialog dialog{store, messages};
        dialog.Create(nullptr);
    });
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Fendrel");
    return 0;
}
