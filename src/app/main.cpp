// Zemla Pop-Ups: start-up.
#include <windows.h>

#include "app/app.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    zemla::win::App app;
    if (!app.Start()) return 1;
    return app.Run();
}
