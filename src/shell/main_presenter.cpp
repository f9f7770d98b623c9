#include "shell/main_presenter.h"

namespace zemla {
namespace {

Setting KeyOf(Option option) {
    switch (option) {
        case Option::Start: return Setting::RunOnStart;
        case Option::Action: return Setting::Action;
        case Option::Sound: return Setting::Sound;
        case Option::Log: return Setting::Log;
        case Option::AlwaysOnTop: return Setting::OnTop;
        case Option::Popup: return Setting::Popup;
        case Option::Clicks: return Setting::AllowClicks;
        case Option::Programs: return Setting::WatchPrograms;
    }
    return Setting::RunOnStart;
}

constexpr Dialog kPictureDialogs[] = {Dialog::Alerts, Dialog::List, Dialog::Cookies,
                                      Dialog::History};

// The boxes a policy can set, each through the setting it keeps.
constexpr Option kLockable[] = {Option::Start, Option::Action, Option::Sound,
                                Option::Log,   Option::Clicks, Option::Programs};

}  // namespace

bool MainPresenter::Startup(const std::function<void()>& startTracker) {
    p_.view.SetHighlight(kNoHighlight);
    highlight_ = kNoHighlight;
    const COpSysInfo os(p_.version);

    blockingActive_ = true;
    p_.view.SetMenuActivateChecked(true);
    if (blockingChanged) blockingChanged(true);
    if (startTracker) startTracker();

    p_.tray.RemoveIcon();
    p_.tray.ShowIcon();
    p_.tray.ChangeToolTip(kProgramTitle);

    const bool hidden = p_.settings.ReadSetting(Setting::WindowStateMin) == "True";
    if (hidden) p_.view.Hide();

    TickFromSetting(Option::Start, Setting::RunOnStart);
    // An entry the program did not write this time (an installer's, one in
    // the machine's key) starts it at logon all the same: the box says so.
    if (!p_.view.OptionChecked(Option::Start) && RunEntryExists()) p_.view.SetOptionChecked(Option::Start, true);
    TickFromSetting(Option::Action, Setting::Action);
    TickFromSetting(Option::Sound, Setting::Sound);
    TickFromSetting(Option::Log, Setting::Log);
    if (os.IsWinNT()) {
        TickFromSetting(Option::Popup, Setting::Popup);
    } else {
        p_.view.SetOptionChecked(Option::Popup, false);
        p_.view.HidePopupOption();
    }
    TickFromSetting(Option::AlwaysOnTop, Setting::OnTop);
    TickFromSetting(Option::Clicks, Setting::AllowClicks);
    TickFromSetting(Option::Programs, Setting::WatchPrograms);
    if (p_.settings.IsOn(Setting::OnTop)) p_.view.SetTopMost(true);
    ApplyPolicies();
    return !hidden;
}

std::optional<bool> MainPresenter::Forced(Option option) const {
    return policies_ ? policies_->Forced(KeyOf(option)) : std::nullopt;
}

bool MainPresenter::KeepsBlockingOn() const { return policies_ && !policies_->Allows(Policy::AllowDeactivate); }

bool MainPresenter::Offered(Offer what) const {
    return !policies_ ||
           policies_->Allows(what == Offer::TellAFriend ? Policy::TellAFriendEnabled : Policy::CleanersEnabled);
}

void MainPresenter::ApplyPolicies() {
    for (const Option option : kLockable) {
        const auto forced = Forced(option);
        bool& locked = locked_[static_cast<int>(option)];
        const bool wasLocked = locked;
        locked = forced.has_value();
        p_.view.SetOptionLocked(option, locked);
        if (!locked && !wasLocked) continue;  // the user's own choice stands
        // The organisation's value, or, once the lock has gone, the user's
        // own stored choice again (never overwritten by a lock).
        const bool on = forced.value_or(p_.settings.IsOn(KeyOf(option)));
        const bool changed = p_.view.OptionChecked(option) != on;
        p_.view.SetOptionChecked(option, on);
        if (option == Option::Start) {
            if (locked) {
                SetRunEntryAsForced(on);
            } else if (changed) {
                on ? WriteRunEntry() : RemoveRunEntry();
            }
        } else if (option == Option::Programs && changed && watchPrograms) {
            watchPrograms(on);
        }
    }
    const bool keepOn = KeepsBlockingOn();
    if (keepOn && !blockingActive_) SetActive(true, false);
    p_.view.SetActivationLocked(keepOn);
    // What is no longer offered goes, also when it is open.
    p_.view.SetOffered(Offer::TellAFriend, Offered(Offer::TellAFriend));
    if (!Offered(Offer::TellAFriend)) p_.view.CloseDialog(Dialog::TellAFriend);
    p_.view.SetOffered(Offer::Cleaners, Offered(Offer::Cleaners));
    if (!Offered(Offer::Cleaners)) {
        p_.view.CloseDialog(Dialog::Cookies);
        p_.view.CloseDialog(Dialog::History);
    }
    p_.view.ShowPoliciesButton(policies_ && policies_->Any());
}

// The organisation's choice is made without a word: the user could change
// nothing about it, and it is made again at each start and policy change.
void MainPresenter::SetRunEntryAsForced(bool on) {
    if (on) {
        (void)p_.registry.WriteRegistryString(Root::CurrentUser, kRunKey, kProgramTitle, RunCommand());
    } else {
        (void)p_.registry.DeleteRegistryValue(Root::CurrentUser, kRunKey, kProgramTitle);
    }
    (void)p_.registry.DeleteRegistryValue(Root::LocalMachine, kRunKey, kProgramTitle);
}

void MainPresenter::OpenIfOffered(Dialog dialog, bool modal) {
    const bool cleaner = dialog == Dialog::Cookies || dialog == Dialog::History;
    if (dialog == Dialog::TellAFriend && !Offered(Offer::TellAFriend)) return;
    if (cleaner && !Offered(Offer::Cleaners)) return;
    p_.view.OpenDialog(dialog, modal);
}

void MainPresenter::TickFromSetting(Option option, Setting key) {
    // A stored tick runs the box's click handling, as a user's click would.
    if (!p_.settings.IsOn(key)) return;
    p_.view.SetOptionChecked(option, true);
    OnOptionClicked(option);
}

void MainPresenter::OnOptionClicked(Option option) {
    // A locked box shows what the organisation set, whatever reached it.
    if (const auto forced = Forced(option)) {
        p_.view.SetOptionChecked(option, *forced);
        return;
    }
    const bool ticked = p_.view.OptionChecked(option);
    const bool saved = p_.settings.WriteSetting(KeyOf(option), ticked ? "1" : "0");
    switch (option) {
        case Option::Start:
            if (ticked) {
                WriteRunEntry();
            } else {
                RemoveRunEntry();
            }
            return;  // says for itself what did not happen
        case Option::AlwaysOnTop:
            p_.view.SetTopMost(ticked);
            break;
        case Option::Popup: p_.adverts.Apply(ticked); break;
        case Option::Programs:
            if (watchPrograms) watchPrograms(ticked);
            break;
        default: break;
    }
    if (!saved) {
        p_.messages.Inform("Your choice could not be saved: Windows refused the change. It applies until "
                           "Zemla Pop-Ups ends.",
                           kProgramTitle, MessageIcon::Exclamation);
    }
}

// The executable's path in quotes: unquoted, "C:\Program Files\..." would
// first be tried as "C:\Program.exe".
std::string MainPresenter::RunCommand() const { return "\"" + p_.executablePath + "\""; }

// The entry lives in the user's own Run key. One left in the machine's key by
// an earlier version goes when it can.
void MainPresenter::WriteRunEntry() {
    const RegStatus written =
        p_.registry.WriteRegistryString(Root::CurrentUser, kRunKey, kProgramTitle, RunCommand());
    (void)p_.registry.DeleteRegistryValue(Root::LocalMachine, kRunKey, kProgramTitle);
    if (written == RegStatus::Ok) return;
    (void)p_.settings.WriteSetting(Setting::RunOnStart, "0");
    p_.view.SetOptionChecked(Option::Start, false);
    p_.messages.Inform(std::string("Zemla Pop-Ups could not be set to start with Windows: ") +
                           std::string(WhyNot(written)),
                       kProgramTitle, MessageIcon::Exclamation);
}

void MainPresenter::RemoveRunEntry() {
    const RegStatus user = p_.registry.DeleteRegistryValue(Root::CurrentUser, kRunKey, kProgramTitle);
    const RegStatus machine = p_.registry.DeleteRegistryValue(Root::LocalMachine, kRunKey, kProgramTitle);
    const bool userGone = user == RegStatus::Ok || user == RegStatus::Missing;
    const bool machineGone = machine == RegStatus::Ok || machine == RegStatus::Missing;
    if (userGone && machineGone) return;
    // The box shows what will happen at logon.
    (void)p_.settings.WriteSetting(Setting::RunOnStart, "1");
    p_.view.SetOptionChecked(Option::Start, true);
    p_.messages.Inform(
        machineGone ? std::string("Zemla Pop-Ups will still start when you log on: its entry could not be "
                                  "removed. ") + std::string(WhyNot(user))
                    : std::string("Zemla Pop-Ups will still start when you log on: the entry for all users "
                                  "of this computer could not be removed. An administrator can remove it."),
        kProgramTitle, MessageIcon::Exclamation);
}

bool MainPresenter::RunEntryExists() const {
    for (const Root root : {Root::CurrentUser, Root::LocalMachine}) {
        if (p_.registry.GetRegistryValue(root, kRunKey, kProgramTitle) != kNotFound) return true;
    }
    return false;
}

void MainPresenter::SetActive(bool active, bool fromMenu) {
    blockingActive_ = active;
    p_.view.SetMenuActivateChecked(active);
    if (blockingChanged) blockingChanged(active);
    // The menu's captions carry a mnemonic, the button's do not.
    const char* caption = active ? (fromMenu ? "&DEACTIVATE" : "DEACTIVATE")
                                 : (fromMenu ? "&ACTIVATE" : "ACTIVATE");
    p_.view.SetActivation(caption, active);
}

void MainPresenter::OnActivateButton() {
    if (KeepsBlockingOn() && blockingActive_) return;
    SetActive(!blockingActive_, false);
}

void MainPresenter::OnActivateMenu() {
    if (KeepsBlockingOn() && blockingActive_) return;
    SetActive(!blockingActive_, true);
}

void MainPresenter::OnPointerMoved(PointerPlace place, int pictureIndex) {
    int next = highlight_;
    switch (place) {
        case PointerPlace::PictureButton:
            // Over the lit picture nothing changes; over another, it lights.
            next = pictureIndex;
            break;
        case PointerPlace::ColumnBackground:
        case PointerPlace::WindowBackground: next = kNoHighlight; break;
        case PointerPlace::Elsewhere: break;
    }
    if (next != highlight_) {
        highlight_ = next;
        p_.view.SetHighlight(next);
    }
}

void MainPresenter::OnPictureClicked(int pictureIndex) {
    if (pictureIndex < 0 || pictureIndex > 3) return;
    const Dialog dialog = kPictureDialogs[pictureIndex];
    OpenIfOffered(dialog, dialog != Dialog::History);
}

void MainPresenter::OnResized() {
    if (showingMainScreen_) {
        p_.view.SetNormalState();
    } else if (p_.view.IsMinimized()) {
        p_.view.Hide();
    }
}

void MainPresenter::OnShowMainScreen() {
    showingMainScreen_ = true;
    p_.view.SetNormalState();
    p_.view.ShowNormal();
    showingMainScreen_ = false;
}

void MainPresenter::OnTrayNotification(int mouseMessage) {
    OnPointerMoved(PointerPlace::WindowBackground);
    if (!p_.tray.RunningInTray()) return;
    if (mouseMessage == kTrayLeftDoubleClick) {
        p_.view.SetNormalState();
        p_.view.ShowNormal();
    } else if (mouseMessage == kTrayRightButtonUp) {
        p_.view.OpenTrayMenu();
    }
}

void MainPresenter::OnTellAFriend() { OpenIfOffered(Dialog::TellAFriend, false); }

void MainPresenter::OnPoliciesButton() { p_.view.OpenDialog(Dialog::Policies, false); }

void MainPresenter::OnMenuCommand(MenuItem item) {
    // Dialogs opened from the tray are never modal.
    switch (item) {
        case MenuItem::Friend: OpenIfOffered(Dialog::TellAFriend, false); break;
        case MenuItem::Cookies: OpenIfOffered(Dialog::Cookies, false); break;
        case MenuItem::History: OpenIfOffered(Dialog::History, false); break;
        case MenuItem::MainScreen: OnShowMainScreen(); break;
        case MenuItem::Prefs: p_.view.OpenDialog(Dialog::Alerts, false); break;
        case MenuItem::List: p_.view.OpenDialog(Dialog::List, false); break;
        case MenuItem::Blocked: p_.view.OpenDialog(Dialog::Blocked, false); break;
        case MenuItem::Activate:
            OnActivateMenu();
            showingMainScreen_ = false;
            break;
        case MenuItem::Help:
            p_.shellOpen.Open(p_.executableFolder + "\\help\\index.htm", p_.executableFolder);
            break;
        case MenuItem::Exit:
            ExitProgram();
            showingMainScreen_ = false;
            break;
    }
}

bool MainPresenter::OnCloseRequested() {
    if (closing_) return true;
    const bool yes = p_.messages.AskYesNo(kExitQuestion, "Exit...", MessageIcon::Information);
    if (yes) {
        closing_ = true;
        p_.tray.RemoveIcon();
        // From the close box: the exit saves and closes the rest. From the
        // tray's "Exit", that exit is already under way.
        if (!exitPending_) ExitProgram();
        return true;
    }
    // The close is refused; an on-top window drops to an ordinary one.
    if (p_.settings.IsOn(Setting::OnTop)) p_.view.SetTopMost(false);
    return false;
}

void MainPresenter::ExitProgram() {
    if (exitPending_) return;
    SaveExitSettings();
    p_.view.CloseOtherWindows();
    exitPending_ = true;
    if (!closing_) p_.view.RequestClose();
    exitPending_ = false;
}

// The tray's tooltip says how many pop-ups were stopped since the start.
void MainPresenter::ShowBlockedCount(std::uint64_t blocked) {
    if (closing_) return;
    const std::string tip = std::string(kProgramTitle) + " - " + std::to_string(blocked) +
                            (blocked == 1 ? " pop-up blocked" : " pop-ups blocked");
    p_.tray.ChangeToolTip(tip);
}

void MainPresenter::OnExitRequested() {
    if (closing_) return;
    closing_ = true;
    SaveExitSettings();
    p_.view.CloseOtherWindows();
    p_.tray.RemoveIcon();
}

void MainPresenter::SaveExitSettings() {
    (void)p_.settings.WriteSetting(Setting::WindowStateMin, p_.view.IsMinimized() ? "True" : "False");
    (void)p_.settings.WriteSetting(Setting::RunAtStart,
                             p_.view.OptionChecked(Option::Start) ? "1" : "0");
}

void MainPresenter::ShowPrompt() {
    if (prompt_) prompt_->ShowModal();
}

}  // namespace zemla
