#pragma once
// The whole program put together: the store, the engine, the main window
// with its tray icon and menu, and the dialogs. Nothing else knows them all.
#include <windows.h>

#include <functional>
#include <memory>

#include "engine/ie_windows.h"
#include "engine/helper_channel.h"
#include "engine/popup_decision.h"
#include "engine/win32/helper_pipe.h"
#include "engine/win32/prompt_window.h"
#include "engine/win32/win_browser.h"
#include "engine/win32/win_content_browsers.h"
#include "engine/win32/win_desktop.h"
#include "engine/win32/win_keyboard_sound.h"
#include "friend/win32/tell_a_friend_dialog.h"
#include "lists/blocked_list.h"
#include "lists/site_lists.h"
#include "platform/jobs.h"
#include "platform/win32/com.h"
#include "platform/win32/com_security.h"
#include "platform/win32/ui_queue.h"
#include "platform/win32/win_clock.h"
#include "privacy/privacy.h"
#include "privacy/win32/win_cookie_files.h"
#include "services/service_control.h"
#include "services/win32/win_service_manager.h"
#include "services/win32/win_version.h"
#include "shell/main_presenter.h"
#include "shell/tray.h"
#include "shell/win32/main_window.h"
#include "shell/win32/win_shell_ports.h"
#include "store/settings.h"
#include "store/blocked_history.h"
#include "store/policies.h"
#include "store/win32/policy_watch.h"
#include "store/site_store.h"
#include "store/win32/win_registry.h"
#include "ui/win32/dialog_host.h"
#include "ui/win32/win_clipboard.h"
#include "ui/win32/win_message_box.h"

namespace zemla::win {

// Ports a test may replace; null means the real one.
struct AppOptions {
    IMessageBox* messages = nullptr;
    IShell* shell = nullptr;
    IVersionSource* version = nullptr;
    IAdvertBlocking* adverts = nullptr;
    INotifyShell* notify = nullptr;
    ICookieFiles* cookies = nullptr;
    IRequestSender* sender = nullptr;
    ISound* sound = nullptr;
    // Where Alert Preferences exports and imports the rules.
    IRulesFiles* rulesFiles = nullptr;
    // Opens the help page, and a window "Open once" could not open in its
    // browser, in the default browser.
    IShellOpen* shellOpen = nullptr;
    // Opens the browser's history for the history cleaner.
    std::function<std::unique_ptr<IHistorySource>()> openHistory;
};

class App final : private IOpenOnce, private IHelperEffects {
public:
    explicit App(AppOptions options = {});
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Creates the main window and runs the start-up sequence.
    bool Start();
    // The message loop, until the main window has closed.
    int Run();
    HWND MainWindowHandle() const { return mainHwnd_; }
    // A balloon beside the tray icon; false when there is no icon.
    bool ShowNotice(std::string_view title, std::string_view text) {
        return tray_ && tray_->ShowBalloon(title, text);
    }

private:
    friend struct AppProbe;  // the tests' way in, defined beside them
    std::unique_ptr<DialogWindow> MakeDialog(Dialog dialog);
    // IOpenOnce: "Open once" in the Blocked Pop-Ups window.
    void OpenOnce(const std::string& page, const std::string& requested) override;
    std::string WhyNotOpen(const std::string& destination) override;
    // IHelperEffects: what the helpers inside browsers decided, told over
    // their pipe (checked there) and done here on the program's thread.
    void Blocked(const PopupRequest& request, Reason reason) override;
    void Remember(const PromptSubject& subject, RuleScope scope, bool block) override;
    IMessageBox& Messages() { return options_.messages ? *options_.messages : realMessages_; }
    // The browser window tracker, created with its first refresh once the
    // main window is up.
    void StartTracker();
    void ShareWithTheTabs();
    bool ending_ = false;

    ComApartment com_;
    // Before anything is marshalled: the user's sandboxed browser tabs may
    // call the program's event sinks, nobody else.
    const HRESULT comSecurity_ = AdmitSandboxedCallers();
    HWND mainHwnd_ = nullptr;
    UiQueue afterAnswer_;  // what a pop-up decision records once the browser is answered
    ThreadJobRunner jobs_;  // long lists read, cookies deleted
    std::unique_ptr<IJob> sharing_;  // the keys' list for the tabs, at the start
    WinRegistry registry_;
    WinClock clock_;
    RegistryAccess access_{registry_, clock_};
    SettingsStore settings_{registry_};
    // Before the store opens the user's key: an earlier version's data moves
    // into it first.
    HomeMove homeMove_ = CopyMachineDataOnce(registry_);
    SiteStore store_{access_};
    BlockedHistory history_{registry_};
    // What the organisation set, read at the start and again whenever its
    // keys change.
    Policies policies_ = Policies::Read(registry_);
    std::unique_ptr<PolicyWatch> policyWatch_;
    WinKeyboard keyboard_;
    WinSound sound_;
    WinDesktop desktop_;
    WinShell realShell_;
    WinVersionSource realVersion_;
    WinNotifyShell realNotify_;
    WinMessageBox realMessages_{mainHwnd_};
    WinShellOpen shellOpen_{mainHwnd_};
    WinClipboard clipboard_{mainHwnd_};
    WinTimer flashTimer_{mainHwnd_, kFlashTimerId, 200};
    // Other programs' browser windows: looked for every two seconds while
    // the option is on; the tracker reads them again when the set changes.
    WinTimer contentTimer_{mainHwnd_, kContentTimerId, 2000};
    WinContentBrowsers content_;
    std::vector<HWND> contentWindows_;
    void WatchPrograms(bool on);
    void LookForContentWindows();
    WinServiceManager serviceManager_;
    ctlService ctlService1_{serviceManager_};
    MessengerBlocking messenger_{ctlService1_};

    WinCookieFiles realCookies_;
    AppOptions options_;
    UniqueIcon icon_;
    // The notification area's pictures, at its small size for the DPI.
    UniqueIcon trayIcon_, trayGreyIcon_;
    EngineGlobals globals_;
    DialogHost dialogs_;
    std::unique_ptr<MainWindow> main_;
    std::unique_ptr<clsTray> tray_;
    std::unique_ptr<TrayFlash> flash_;
    std::unique_ptr<MainPresenter> presenter_;
    std::unique_ptr<PromptWindow> prompt_;
    std::unique_ptr<PopupDecision> decision_;
    std::unique_ptr<cIEWindows> tracker_;
    // The helpers' pipe; it ends before the decision it hands blocks to.
    std::unique_ptr<HelperPipeServer> helpers_;
    // Its requests post to the queue above: it ends first.
    WinRequestSender realSender_{afterAnswer_};
};

}  // namespace zemla::win
