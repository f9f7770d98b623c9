// Starts the program and puts one of its windows on screen, for the
// screenshots that are checked by eye: gallery prompt URL [DESTINATION] | menu | dialog N |
// import FILE (Alert Preferences asking about that file's rules) |
// importing FILE (the import's window, its check held at 40%) | policies.
// The word "policies" anywhere (or as the window) sets an organisation's
// sample policies first, locks and patterns with a skipped one; without it,
// none are set. A third word "seed" stores sample data; "policies" there also
// two more of the organisation's patterns.
// ZEMLA_GALLERY_PROGRAM=NAME: the prompt's browser runs in a program of that name.
#include <windows.h>
#include <shellapi.h>
#include <commctrl.h>

#include <cstdlib>
#include <cwchar>
#include <string>

#include "app_probe.h"
#include "lists/win32/site_list_dialogs.h"
#include "platform/win32/wide.h"
#include "engine/host_program.h"
#include "store/blocked_history.h"
#include "store/policies.h"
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
    bool policies = what == L"policies";
    for (int i = 2; i < argc; ++i) policies = policies || std::wstring(argv[i]) == L"policies";
    {
        win::WinRegistry registry;
        for (const Root root : {Root::LocalMachine, Root::CurrentUser}) {
            (void)registry.DeleteTree(root, kPolicyKey);
        }
        if (policies) {
            auto set = [&](Root root, std::string_view name, std::uint32_t value) {
                (void)registry.SetValue(root, kPolicyKey, name, DwordData(value), false);
            };
            auto pattern = [&](Root root, std::string_view list, std::string_view entry, std::string_view text) {
                (void)registry.SetValue(root, std::string(kPolicyKey) + "\\" + std::string(list), entry,
                                        StringData(text), false);
            };
            set(Root::LocalMachine, "AllowDeactivate", 0);
            set(Root::LocalMachine, "PlaySound", 0);
            set(Root::CurrentUser, "AskBeforeBlocking", 1);
            set(Root::LocalMachine, "RunOnStart", 1);
            set(Root::LocalMachine, "CleanersEnabled", 0);
            set(Root::LocalMachine, "DefaultPopupsSetting", 2);
            pattern(Root::LocalMachine, "PopupsAllowedForUrls", "1", "https://intranet.example:8443/app/");
            pattern(Root::LocalMachine, "PopupsAllowedForUrls", "2", "[*.]corp.example");
            pattern(Root::LocalMachine, "PopupsBlockedForUrls", "1", "[*.]ads.example");
            pattern(Root::LocalMachine, "PopupsBlockedForUrls", "2", "http://bad host/");
        }
    }
    // A browser inside another program asks through a real decision, so
    // that the prompt hears of the program; asking is ticked for it.
    const char* program = std::getenv("ZEMLA_GALLERY_PROGRAM");
    if (what == L"prompt" && program) {
        win::WinRegistry registry;
        (void)SettingsStore(registry).WriteSetting(Setting::Action, "1");
    }
    win::AppOptions options;
    options.openHistory = [] { return std::make_unique<SampleHistory>(); };
    // "import FILE": that file instead of the one the open dialog would give.
    struct GivenFile : win::WinRulesFiles {
        explicit GivenFile(std::string path) : WinRulesFiles(nullptr), path(std::move(path)) {}
        std::optional<std::string> ChooseImportFile() override { return path; }
        std::string Read(const std::string& file, std::string& text) override {
            // The check held, for as long as a screenshot takes.
            if (hold) ::Sleep(120000);
            return WinRulesFiles::Read(file, text);
        }
        std::string path;
        bool hold = false;
    } given(argc > 2 ? win::Narrow(argv[2]) : "");
    given.hold = what == L"importing";
    if (what == L"import" || what == L"importing") options.rulesFiles = &given;
    const std::wstring data = argc > 3 ? argv[3] : L"";
    if (data == L"policies") {
        // What an organisation might set: two patterns of each kind.
        const std::pair<const wchar_t*, const wchar_t*> patterns[] = {
            {L"PopupsAllowedForUrls", L"[*.]intranet.example"},
            {L"PopupsBlockedForUrls", L"ads.example.net"},
        };
        for (const auto& [list, pattern] : patterns) {
            const std::wstring key = std::wstring(L"Software\\Policies\\Fendrel\\Zemla Pop-Ups\\") + list;
            ::RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"1", REG_SZ, pattern,
                              static_cast<DWORD>((std::wcslen(pattern) + 1) * sizeof(wchar_t)));
        }
    }
    win::App app(options);
    if (data == L"seed" || data == L"policies") {
        // A few pages with rules and counts, as after some days of browsing.
        const SiteStore& store = win::AppProbe{app}.Store();
        store.RememberRule("http://www.news.example/today.html", BlockStatus::Allow);
        store.RememberRule("http://ads.example.net/banner?id=7", BlockStatus::Block);
        store.RememberRule("http://casino.example.org/", BlockStatus::Block);
        store.RememberRule("https://mail.example.com/inbox", BlockStatus::Allow);
        store.RememberSiteRule("popups.example.net", BlockStatus::Block);
        store.RememberSiteRule("shop.example", BlockStatus::Allow);
        store.RememberProgramRule("c:\\program files\\contoso\\reports\\reports.exe", BlockStatus::Allow);
        store.RememberProgramRule("c:\\program files\\chat\\chat.exe", BlockStatus::Block);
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
    if (data == L"seed" || data == L"policies") {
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
    } else if (what == L"policies") {
        win::AppProbe{app}.Presenter().OnPoliciesButton();
    } else if (what == L"menu") {
        ::SetCursorPos(600, 500);
        ::PostMessageW(win::AppProbe{app}.Main().hwnd(), kTrayCallbackMessage, 1, kTrayRightButtonUp);
    } else if ((what == L"import" || what == L"importing") && argc > 2) {
        win::AppProbe{app}.Presenter().OnMenuCommand(MenuItem::Prefs);
        const HWND alerts = win::AppProbe{app}.FindDialog(Dialog::Alerts);
        // Clicked once the loop runs: the question is a modal box of its own.
        ::PostMessageW(::GetDlgItem(alerts, win::ListId::Import), BM_CLICK, 0, 0);
        if (what == L"importing") {
            for (const ULONGLONG until = ::GetTickCount64() + 1000; ::GetTickCount64() < until; ::Sleep(10)) {
                MSG msg;
                while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                    ::TranslateMessage(&msg);
                    ::DispatchMessageW(&msg);
                }
            }
            if (auto* dialog = win::AppProbe{app}.DialogObject<win::AlertsDialog>(Dialog::Alerts)) {
                dialog->SetImportProgress(40);
            }
        }
    } else if (what == L"dialog" && argc > 2) {
        win::AppProbe{app}.Presenter().OnMenuCommand(static_cast<MenuItem>(std::stoi(argv[2])));
        // A fourth word, "select": the list's first row is chosen (or the
        // row a fifth word numbers, from 0), once its rows have been read;
        // "last": its last row.
        const bool last = argc > 4 && std::wstring(argv[4]) == L"last";
        if (argc > 4 && (last || std::wstring(argv[4]) == L"select")) {
            for (const ULONGLONG until = ::GetTickCount64() + 1500; ::GetTickCount64() < until; ::Sleep(10)) {
                MSG msg;
                while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                    ::TranslateMessage(&msg);
                    ::DispatchMessageW(&msg);
                }
            }
            const LPARAM wanted = last ? -1 : argc > 5 ? std::stoi(argv[5]) : 0;
            ::EnumThreadWindows(
                ::GetCurrentThreadId(),
                [](HWND top, LPARAM wanted) -> BOOL {
                    const HWND list = ::FindWindowExW(top, nullptr, L"SysListView32", nullptr);
                    if (!list) return TRUE;
                    ::SetFocus(list);
                    const WPARAM row = wanted < 0 ? ::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) - 1
                                                  : static_cast<WPARAM>(wanted);
                    LVITEMW item{};
                    item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
                    ::SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
                    ::SendMessageW(list, LVM_ENSUREVISIBLE, row, FALSE);
                    return FALSE;
                },
                wanted);
        }
    }
    ::LocalFree(argv);
    return app.Run();
}
