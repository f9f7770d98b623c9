// Zemla Pop-Ups: start-up.
#include <windows.h>

#include "app/app.h"
#include "app/single_instance.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    zemla::win::SingleInstance instance;
    if (!instance.IsFirst()) {
        // Already running: the user wants to see it.
        instance.ShowFirst();
        return 0;
    }
    zemla::win::App app;
    if (!app.Start()) return 1;
    instance.Publish(app.MainWindowHandle());
    return app.Run();
}
