// Zemla Pop-Ups: start-up.
#include <windows.h>

#include "engine/popup_decision.h"
#include "engine/win32/win_keyboard_sound.h"
#include "platform/win32/module_path.h"
#include "platform/win32/win_clock.h"
#include "platform/win32/wide.h"
#include "store/site_store.h"
#include "store/win32/win_registry.h"

namespace {

using namespace zemla;

// Stands in for the main window until it exists: blocking on, no options.
class StandInHost final : public IPopupHost {
public:
    bool BlockingActive() const override { return true; }
    bool AskOption() const override { return false; }
    bool LogOption() const override { return false; }
    bool SoundOption() const override { return false; }
    void SetWebUrl(const std::string& url) override { webUrl_ = url; }
    bool ShouldBlock() const override { return shouldBlock_; }
    void SetShouldBlock(bool block) override { shouldBlock_ = block; }
    void ShowPrompt() override {}
    void EnableFlash() override {}

private:
    std::string webUrl_;
    bool shouldBlock_ = false;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    win::WinRegistry registry;
    win::WinClock clock;
    RegistryAccess access{registry, clock};
    const SiteStore store{access, SiteStore::ChooseDataRoot(registry)};
    win::WinKeyboard keyboard;
    win::WinSound sound;
    StandInHost host;
    PopupDecision decision{keyboard, host, store, sound, win::ExecutableFolder() + "\\blip.wav"};

    const std::string where =
        store.DataRoot() == Root::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
    const std::string text = "Rules and counts are kept under " + where +
                             "\\Software\\Fendrel.\n\nPages with a rule: " +
                             std::to_string(store.ListRulePages().size()) +
                             "\nPages with blocked pop-ups: " +
                             std::to_string(store.ListCounts().size());
    ::MessageBoxW(nullptr, win::Widen(text).c_str(), L"Zemla Pop-Ups", MB_OK | MB_ICONINFORMATION);
    return 0;
}
