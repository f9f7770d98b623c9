#pragma once
// The main window's logic: start-up, the options, the blocking switch, the
// picture buttons, the resize, tray-callback and close rules, and the exit.
#include <functional>
#include <optional>
#include <string>

#include "engine/popup_prompt.h"
#include "services/os_info.h"
#include "services/service_control.h"
#include "shell/shell_ports.h"
#include "store/policies.h"
#include "store/registry.h"
#include "store/settings.h"
#include "ui/message_box.h"

namespace zemla {

inline constexpr std::string_view kProgramTitle = "Zemla Pop-Ups";
inline constexpr std::string_view kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view kExitQuestion = "Are you sure you wish to exit the Zemla Pop-Ups?";

// Tray notification codes the main window decodes.
inline constexpr int kTrayLeftDoubleClick = 515;
inline constexpr int kTrayRightButtonUp = 517;

struct MainPorts {
    IMainView& view;
    IMessageBox& messages;
    ITrayIcon& tray;
    IFlash& flash;
    IAdvertBlocking& adverts;
    IShellOpen& shellOpen;
    const SettingsStore& settings;
    const RegistryAccess& registry;
    IVersionSource& version;
    std::string executablePath;
    std::string executableFolder;
};

class MainPresenter final : public IPopupHost {
public:
    explicit MainPresenter(MainPorts ports) : p_(std::move(ports)) {}

    // The load of the main window. `startTracker` creates the browser
    // window tracker at its place in the sequence. Returns whether the
    // window is to be shown when start-up ends.
    bool Startup(const std::function<void()>& startTracker);

    void OnOptionClicked(Option option);
    void OnActivateButton();  // Command1
    void OnActivateMenu();    // the tray menu's "Activate"
    void OnPointerMoved(PointerPlace place, int pictureIndex = kNoHighlight);
    void OnPictureClicked(int pictureIndex);
    void OnResized();
    void OnTrayNotification(int mouseMessage);
    void OnShowMainScreen();  // the tray menu's "Show Main Screen"
    void OnMenuCommand(MenuItem item);
    void OnTellAFriend();  // cmdTellAFriend
    void OnPoliciesButton();
    // The close rule; true lets the window close.
    bool OnCloseRequested();
    void ExitProgram();
    // Another program (the uninstaller, a newer setup) ends this one: the
    // exit goes ahead as a confirmed one would, without the question.
    void OnExitRequested();
    void SaveExitSettings();

    bool ShowingMainScreen() const { return showingMainScreen_; }
    int Highlight() const { return highlight_; }
    // Starts or stops the watch for browser windows inside other programs.
    std::function<void(bool on)> watchPrograms;
    // Told the switch at start-up and at every change: the helpers inside
    // the browser's tabs follow it.
    std::function<void(bool active)> blockingChanged;
    void SetPrompt(IPromptView* prompt) { prompt_ = prompt; }
    // What the organisation set, or null. The caller reads it again when
    // the policy keys change and then calls ApplyPolicies.
    void SetPolicies(const Policies* policies) { policies_ = policies; }
    // Shows the locks and forced values and makes their effects (the Run
    // entry, the watch of other programs); a lock that went gives the box
    // back the user's own choice. The start-up applies them too.
    void ApplyPolicies();
    bool Offered(Offer what) const;

    // IPopupHost
    bool BlockingActive() const override { return blockingActive_; }
    bool AskOption() const override { return p_.view.OptionChecked(Option::Action); }
    bool LogOption() const override { return p_.view.OptionChecked(Option::Log); }
    bool SoundOption() const override { return p_.view.OptionChecked(Option::Sound); }
    bool ClickOption() const override { return p_.view.OptionChecked(Option::Clicks); }
    const std::string& Destination() const override { return destination_; }
    void SetDestination(const std::string& url) override { destination_ = url; }
    void ShowBlockedCount(std::uint64_t blocked) override;
    const std::string& WebUrl() const override { return webUrl_; }
    void SetWebUrl(const std::string& url) override { webUrl_ = url; }
    bool ShouldBlock() const override { return shouldBlock_; }
    void SetShouldBlock(bool block) override { shouldBlock_ = block; }
    void ShowPrompt() override;
    void EnableFlash() override { p_.flash.Enable(); }

private:
    void SetActive(bool active, bool fromMenu);
    std::optional<bool> Forced(Option option) const;
    bool KeepsBlockingOn() const;
    void OpenIfOffered(Dialog dialog, bool modal);
    void SetRunEntryAsForced(bool on);
    void TickFromSetting(Option option, Setting key);
    void WriteRunEntry();
    void RemoveRunEntry();
    bool RunEntryExists() const;
    std::string RunCommand() const;

    MainPorts p_;
    bool blockingActive_ = false;
    bool showingMainScreen_ = false;
    bool shouldBlock_ = false;
    std::string webUrl_;
    std::string destination_;
    int highlight_ = kNoHighlight;
    IPromptView* prompt_ = nullptr;
    const Policies* policies_ = nullptr;
    bool locked_[kOptionCount] = {};
    bool closing_ = false;      // the exit was confirmed; the window is going
    bool exitPending_ = false;  // ExitProgram is asking the window to close
};

}  // namespace zemla
