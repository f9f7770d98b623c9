// Starts the program and puts one of its windows on screen, for the
// screenshots that are checked by eye: gallery prompt URL | menu | dialog N.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "platform/win32/wide.h"
#include "shell/win32/app.h"

using namespace zemla;

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    const std::wstring what = argc > 1 ? argv[1] : L"";
    win::App app;
    if (argc > 3 && std::wstring(argv[3]) == L"seed") {
        // A few pages with rules and counts, as after some days of browsing.
        const SiteStore& store = app.Store();
        store.RememberRule("http://www.news.example/today.html", BlockStatus::Allow);
        store.RememberRule("http://ads.example.net/banner?id=7", BlockStatus::Block);
        store.RememberRule("http://casino.example.org/", BlockStatus::Block);
        store.RememberRule("https://mail.example.com/inbox", BlockStatus::Allow);
        for (int i = 0; i < 7; ++i) store.CountBlocked("http://ads.example.net/banner?id=7");
        for (int i = 0; i < 2; ++i) store.CountBlocked("http://casino.example.org/");
        store.CountBlocked("http://www.weather.example/forecast");
    }
    if (!app.Start()) return 1;
    if (what == L"prompt" && argc > 2) {
        app.Presenter().SetWebUrl(win::Narrow(argv[2]));
        app.Presenter().ShowPrompt();
    } else if (what == L"menu") {
        ::SetCursorPos(600, 500);
        ::PostMessageW(app.Main().hwnd(), kTrayCallbackMessage, 1, kTrayRightButtonUp);
    } else if (what == L"dialog" && argc > 2) {
        app.Presenter().OnMenuCommand(static_cast<MenuItem>(std::stoi(argv[2])));
    }
    ::LocalFree(argv);
    return app.Run();
}
