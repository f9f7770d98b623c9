// Starts the program and puts one of its windows on screen, for the
// screenshots that are checked by eye: gallery prompt URL [DESTINATION] | menu | dialog N.
// ZEMLA_GALLERY_PROGRAM=NAME: the prompt's browser runs in a program of that name.
#include <windows.h>
#include <shellapi.h>
#include <commctrl.h>

#include <cstdlib>
#include <string>

#include "app_probe.h"
#include "platform/win32/wide.h"
#include "engine/host_program.h"
#include "store/blocked_history.h"
#include "store/settings.h"
#include "store/win32/win_registry.h"
#include "ui/win32/controls.h"

using namespace zemla;

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    const std::wstring what = argc > 1 ? argv[1] : L"";
    // ZEMLA_GALLERY_DPI=144 lays every window out as on a 150% screen.
    if (const char* dpi = std::getenv("ZEMLA_GALLERY_DPI")) win::SetDpiOverride(std::atoi(dpi));
    // A few history entries, as Wine's own history store has none to give.
    struct SampleHistory : IHistorySource {
        std::vector<HistoryRow> rows{{"Example News - Today", "http://www.news.example/today.html"},
                                     {"", "http://ads.example.net/banner?id=7"},
                                     {"Weather forecast", "http://www.weather.example/forecast"},
                                     {"Inbox (3)", "https://mail.example.com/inbox"}};
        std::vector<HistoryRow> Rows() override { return rows; }
        void Clear() override { rows.clear(); }
    };
    // A browser inside another program asks through a real decision, so
    // that the prompt hears of the program; asking is ticked for it.
    const char* program = std::getenv("ZEMLA_GALLERY_PROGRAM");
    if (what == L"prompt" && program) {
        win::WinRegistry registry;
        (void)SettingsStore(registry).WriteSetting(Setting::Action, "1");
    }
    win::AppOptions options;
    options.openHistory = [] { return std::make_unique<SampleHistory>(); };
    win::App app(options);
    if (argc > 3 && std::wstring(argv[3]) == L"seed") {
        // A few pages with rules and counts, as after some days of browsing.
        const SiteStore& store = win::AppProbe{app}.Store();
        store.RememberRule("http://www.news.example/today.html", BlockStatus::Allow);
        store.RememberRule("http://ads.example.net/banner?id=7", BlockStatus::Block);
        store.RememberRule("http://casino.example.org/", BlockStatus::Block);
        store.RememberRule("https://mail.example.com/inbox", BlockStatus::Allow);
        store.RememberSiteRule("popups.example.net", BlockStatus::Block);
        store.RememberSiteRule("shop.example", BlockStatus::Allow);
        for (int i = 0; i < 7; ++i) store.CountBlocked("http://ads.example.net/banner?id=7");
        for (int i = 0; i < 2; ++i) store.CountBlocked("http://casino.example.org/");
        store.CountBlocked("http://www.weather.example/forecast");
        win::WinRegistry registry;
        BlockedHistory(registry).Clear();
        BlockedHistory(registry).Add(
            {{1765600000, "http://casino.example.org/", "", "page rule"},
             {1765610000, "http://ads.example.net/banner?id=7", "http://ads.example.net/popunder.html", "default"},
             {1765620000, "http://www.weather.example/forecast", "http://offers.example/win-a-prize?ref=weather",
              "default"},
             {1765630000, "https://shop.example/cart?id=2", "https://pay.example/checkout", "site rule"},
             {1765640000, "http://www.news.example/today.html", "file://server/share/offer.hta", "default"},
             {1765650000, "http://reports.example/q3", "http://reports.example/print?id=3", "default",
              "C:\\Program Files\\Contoso Reports\\reports.exe", "Contoso Report Viewer"}});
    }
    if (!app.Start()) return 1;
    if (argc > 3 && std::wstring(argv[3]) == L"seed") {
        // A cookie folder with a few files.
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        const std::wstring folder = std::wstring(temp) + L"zemla-gallery-cookies";
        ::CreateDirectoryW(folder.c_str(), nullptr);
        for (const wchar_t* name : {L"root@ads.example[1].txt", L"root@news.example[2].txt",
                                    L"root@mail.example[1].txt", L"index.dat"}) {
            const HANDLE f = ::CreateFileW((folder + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr,
                                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            ::CloseHandle(f);
        }
        HKEY key = nullptr;
        ::RegCreateKeyExW(HKEY_CURRENT_USER,
                          L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                          nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
        ::RegSetValueExW(key, L"Cookies", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                         static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
        ::RegCloseKey(key);
    }
    if (what == L"prompt" && argc > 2 && program) {
        PopupRequest request;
        request.page = win::Narrow(argv[2]);
        if (argc > 3) request.destination = win::Narrow(argv[3]);
        request.program = NameHostProgram("C:\\Program Files\\Contoso Reports\\reports.exe", std::string(program));
        bool cancel = false;
        (void)win::AppProbe{app}.Decision().Decide(request, cancel);
    } else if (what == L"prompt" && argc > 2) {
        win::AppProbe{app}.Presenter().SetWebUrl(win::Narrow(argv[2]));
        // A third word: where the window would go.
        if (argc > 3) win::AppProbe{app}.Presenter().SetDestination(win::Narrow(argv[3]));
        win::AppProbe{app}.Presenter().ShowPrompt();
    } else if (what == L"menu") {
        ::SetCursorPos(600, 500);
        ::PostMessageW(win::AppProbe{app}.Main().hwnd(), kTrayCallbackMessage, 1, kTrayRightButtonUp);
    } else if (what == L"dialog" && argc > 2) {
        win::AppProbe{app}.Presenter().OnMenuCommand(static_cast<MenuItem>(std::stoi(argv[2])));
        // A fourth word, "select": the list's first row is chosen (or the
        // row a fifth word numbers, from 0).
        static int row = 0;
        if (argc > 5) row = std::stoi(argv[5]);
        if (argc > 4 && std::wstring(argv[4]) == L"select") {
            ::EnumThreadWindows(
                ::GetCurrentThreadId(),
                [](HWND top, LPARAM) -> BOOL {
                    const HWND list = ::FindWindowExW(top, nullptr, L"SysListView32", nullptr);
                    if (!list) return TRUE;
                    ::SetFocus(list);
                    LVITEMW item{};
                    item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
                    ::SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
                    return FALSE;
                },
                0);
        }
    }
    ::LocalFree(argv);
    return app.Run();
}
