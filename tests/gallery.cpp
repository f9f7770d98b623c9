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
