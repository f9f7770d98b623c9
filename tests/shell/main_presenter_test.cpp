#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "fake_registry.h"
#include "fakes.h"
#include "shell/main_presenter.h"

namespace zemla::test {
namespace {

class FakeView : public IMainView {
public:
    bool checked[kOptionCount] = {};
    bool popupHidden = false, shown = true, minimized = false, topMost = false, menuChecked = false;
    std::string caption = "&DEACTIVATE";
    bool active = true;
    int highlight = kNoHighlight, trayMenus = 0, closeOthers = 0, closeRequests = 0;
    std::vector<std::pair<Dialog, bool>> dialogs;
    std::function<void()> onRequestClose;
    bool locked[kOptionCount] = {};
    bool activationLocked = false, policiesButton = false;
    std::map<Offer, bool> offered;
    std::vector<Dialog> closed;

    void SetOptionChecked(Option o, bool c) override { checked[static_cast<int>(o)] = c; }
    bool OptionChecked(Option o) const override { return checked[static_cast<int>(o)]; }
    void HidePopupOption() override { popupHidden = true; }
    void SetActivation(std::string_view c, bool a) override {
        caption = c;
        active = a;
    }
    void SetMenuActivateChecked(bool c) override { menuChecked = c; }
    void SetOptionLocked(Option o, bool l) override { locked[static_cast<int>(o)] = l; }
    void SetActivationLocked(bool l) override { activationLocked = l; }
    void SetOffered(Offer what, bool o) override { offered[what] = o; }
    void ShowPoliciesButton(bool shown) override { policiesButton = shown; }
    void SetHighlight(int i) override { highlight = i; }
    void ShowNormal() override { shown = true; }
    void Hide() override { shown = false; }
    void SetNormalState() override { minimized = false; }
    bool IsMinimized() const override { return minimized; }
    void SetTopMost(bool t) override { topMost = t; }
    void OpenTrayMenu() override { ++trayMenus; }
    void OpenDialog(Dialog d, bool modal) override { dialogs.emplace_back(d, modal); }
    void CloseDialog(Dialog d) override { closed.push_back(d); }
    void CloseOtherWindows() override { ++closeOthers; }
    void RequestClose() override {
        ++closeRequests;
        if (onRequestClose) onRequestClose();
    }
};

class FakeTray : public ITrayIcon {
public:
    bool inTray = false;
    std::vector<std::string> calls;
    bool RunningInTray() const override { return inTray; }
    void ShowIcon() override {
        inTray = true;
        calls.push_back("show");
    }
    void RemoveIcon() override {
        inTray = false;
        calls.push_back("remove");
    }
    void ChangeToolTip(std::string_view t) override { calls.push_back("tip " + std::string(t)); }
};

class FakeFlash : public IFlash {
public:
    int enabled = 0;
    void Enable() override { ++enabled; }
};

class FakeShellOpen : public IShellOpen {
public:
    std::vector<std::string> opened;
    void Open(const std::string& file, const std::string& folder) override {
        opened.push_back(file + " in " + folder);
    }
};

class FakeAdverts : public IAdvertBlocking {
public:
    std::vector<bool> applied;
    void Apply(bool block) override { applied.push_back(block); }
};


constexpr const char* kExe = "C:\\Program Files\\Zemla\\zemla.exe";
constexpr const char* kQuotedExe = "\"C:\\Program Files\\Zemla\\zemla.exe\"";

class MainPresenterTest : public ::testing::Test {
protected:
    FakeRegistry fake;
    FakeClock clock;
    RegistryAccess reg{fake, clock};
    SettingsStore settings{fake};
    FakeView view;
    ScriptedMessages messages;
    FakeTray tray;
    FakeFlash flash;
    FakeAdverts adverts;
    FakeShellOpen shellOpen;
    FakeVersionSource version;
    MainPresenter presenter{MainPorts{view, messages, tray, flash, adverts, shellOpen, settings, reg,
                                      version, kExe, "C:\\Apps"}};

    std::string Run(Root root) { return reg.GetRegistryValue(root, kRunKey, "Zemla Pop-Ups"); }
    bool Start() {
        return presenter.Startup([] {});
    }

    // What the organisation set, read as the program reads it.
    Policies policies;
    std::vector<bool> watched;
    void SetPolicy(std::string_view name, std::optional<std::uint32_t> value) {
        if (value) {
            (void)fake.SetValue(Root::LocalMachine, kPolicyKey, name, DwordData(*value), false);
        } else {
            (void)fake.DeleteValue(Root::LocalMachine, kPolicyKey, name);
        }
    }
    void StartWithPolicies() {
        policies = Policies::Read(fake);
        presenter.SetPolicies(&policies);
        presenter.watchPrograms = [this](bool on) { watched.push_back(on); };
        Start();
    }
    // The policy keys changed while the program runs.
    void PoliciesChanged() {
        policies = Policies::Read(fake);
        presenter.ApplyPolicies();
    }
};

TEST_F(MainPresenterTest, StartsWithNoSettingsShownUntickedAndActive) {
    bool trackerStarted = false;
    EXPECT_TRUE(presenter.Startup([&] {
        EXPECT_TRUE(presenter.BlockingActive()) << "blocking is on before the tracker starts";
        trackerStarted = true;
    }));
    EXPECT_TRUE(trackerStarted);
    // Every box unticked but the watch of other programs, on from the start.
    for (int i = 0; i < kOptionCount; ++i) {
        EXPECT_EQ(view.checked[i], static_cast<Option>(i) == Option::Programs) << i;
    }
    EXPECT_FALSE(view.topMost);
    EXPECT_TRUE(view.menuChecked);
    EXPECT_TRUE(presenter.BlockingActive());
    EXPECT_EQ(tray.calls, (std::vector<std::string>{"remove", "show", "tip Zemla Pop-Ups"}));
    EXPECT_EQ(Run(Root::LocalMachine), kNotFound);
    EXPECT_FALSE(view.popupHidden);
    EXPECT_TRUE(adverts.applied.empty());
}

TEST_F(MainPresenterTest, WindowStateMinHidesOnlyWhenExactlyTrue) {
    const std::pair<const char*, bool> cases[] = {{"True", false}, {"true", true}, {"False", true}, {"", true}};
    for (const auto& [stored, shown] : cases) {
        settings.WriteSetting(Setting::WindowStateMin, stored);
        view.shown = true;
        EXPECT_EQ(Start(), shown) << stored;
        EXPECT_EQ(view.shown, shown) << stored;
    }
}

TEST_F(MainPresenterTest, StoredTicksRunTheirClickHandling) {
    for (auto key : {Setting::RunOnStart, Setting::Action, Setting::Sound, Setting::Log,
                     Setting::Popup, Setting::OnTop}) {
        settings.WriteSetting(key, "1");
    }
    settings.WriteSetting(Setting::Sound, "yes");  // not a number: unticked
    Start();
    EXPECT_TRUE(view.OptionChecked(Option::Start));
    EXPECT_TRUE(view.OptionChecked(Option::Action));
    EXPECT_FALSE(view.OptionChecked(Option::Sound));
    EXPECT_TRUE(view.OptionChecked(Option::Log));
    EXPECT_TRUE(view.OptionChecked(Option::AlwaysOnTop));
    EXPECT_TRUE(view.topMost);
    EXPECT_EQ(Run(Root::CurrentUser), kQuotedExe) << "the Run entry is written again with this path";
    EXPECT_EQ(adverts.applied, std::vector<bool>{true});
    EXPECT_TRUE(presenter.AskOption());
    EXPECT_TRUE(presenter.LogOption());
    EXPECT_FALSE(presenter.SoundOption());
}

TEST_F(MainPresenterTest, PopupOptionIsHiddenOutsideTheNtFamilyAndItsSettingUnread) {
    version.platform = 1;
    settings.WriteSetting(Setting::Popup, "1");
    Start();
    EXPECT_TRUE(view.popupHidden);
    EXPECT_FALSE(view.OptionChecked(Option::Popup));
    EXPECT_TRUE(adverts.applied.empty());
}

TEST_F(MainPresenterTest, OptionClicksStoreTheirValue) {
    Start();
    const std::pair<Option, Setting> boxes[] = {
        {Option::Action, Setting::Action}, {Option::Sound, Setting::Sound}, {Option::Log, Setting::Log},
        {Option::Popup, Setting::Popup},   {Option::AlwaysOnTop, Setting::OnTop}};
    for (const auto& [option, key] : boxes) {
        view.SetOptionChecked(option, true);
        presenter.OnOptionClicked(option);
        EXPECT_EQ(settings.ReadSetting(key, ""), "1") << SettingName(key);
        view.SetOptionChecked(option, false);
        presenter.OnOptionClicked(option);
        EXPECT_EQ(settings.ReadSetting(key, ""), "0") << SettingName(key);
    }
    EXPECT_EQ(adverts.applied, (std::vector<bool>{true, false}));
    EXPECT_FALSE(view.topMost);
}

TEST_F(MainPresenterTest, StartOptionWritesAndRemovesOnlyTheUsersQuotedRunValue) {
    reg.WriteRegistryString(Root::CurrentUser, kRunKey, "Other", "x");
    view.SetOptionChecked(Option::Start, true);
    presenter.OnOptionClicked(Option::Start);
    EXPECT_EQ(settings.ReadSetting(Setting::RunOnStart, ""), "1");
    EXPECT_EQ(Run(Root::CurrentUser), kQuotedExe);
    EXPECT_EQ(Run(Root::LocalMachine), kNotFound) << "the same whatever the rights";
    view.SetOptionChecked(Option::Start, false);
    presenter.OnOptionClicked(Option::Start);
    EXPECT_EQ(Run(Root::CurrentUser), kNotFound);
    EXPECT_EQ(reg.GetRegistryValue(Root::CurrentUser, kRunKey, "Other"), "x");
    EXPECT_TRUE(messages.informed.empty());
}

TEST_F(MainPresenterTest, AMachineWideRunEntryGoesWhenItCanAndOtherwiseIsSaidToRemain) {
    // Left by an earlier version started elevated.
    reg.WriteRegistryString(Root::LocalMachine, kRunKey, "Zemla Pop-Ups", "C:\\Old\\zemla.exe");
    Start();
    EXPECT_TRUE(view.OptionChecked(Option::Start)) << "it starts the program at logon: the box says so";
    fake.SetReadOnly(Root::LocalMachine);
    view.SetOptionChecked(Option::Start, false);
    presenter.OnOptionClicked(Option::Start);
    EXPECT_TRUE(view.OptionChecked(Option::Start)) << "it still starts at logon";
    EXPECT_EQ(settings.ReadSetting(Setting::RunOnStart, ""), "1");
    ASSERT_EQ(messages.informed.size(), 1u);
    EXPECT_NE(messages.informed[0].find("will still start when you log on"), std::string::npos);

    fake.SetReadOnly(Root::LocalMachine, false);  // elevated now
    view.SetOptionChecked(Option::Start, false);
    presenter.OnOptionClicked(Option::Start);
    EXPECT_FALSE(view.OptionChecked(Option::Start));
    EXPECT_EQ(Run(Root::LocalMachine), kNotFound);
    EXPECT_EQ(messages.informed.size(), 1u);
}

TEST_F(MainPresenterTest, WritesThatAreRefusedAreSaidAloud) {
    Start();
    fake.SetReadOnly(Root::CurrentUser);
    view.SetOptionChecked(Option::Start, true);
    presenter.OnOptionClicked(Option::Start);
    EXPECT_FALSE(view.OptionChecked(Option::Start)) << "nothing will start it";
    view.SetOptionChecked(Option::Log, true);
    presenter.OnOptionClicked(Option::Log);
    EXPECT_TRUE(presenter.LogOption()) << "applies for this run";
    ASSERT_EQ(messages.informed.size(), 2u);
    EXPECT_EQ(messages.informed[0],
              "Zemla Pop-Ups: Zemla Pop-Ups could not be set to start with Windows: Windows refused the change.");
    EXPECT_EQ(messages.informed[1],
              "Zemla Pop-Ups: Your choice could not be saved: Windows refused the change. It applies until "
              "Zemla Pop-Ups ends.");
}

TEST_F(MainPresenterTest, ActivationCaptionsCarryTheMnemonicOnlyFromTheMenu) {
    std::vector<bool> told;
    presenter.blockingChanged = [&told](bool active) { told.push_back(active); };
    Start();
    EXPECT_EQ(told, std::vector<bool>{true}) << "the helpers learn the switch at the start";
    struct Step {
        bool menu;
        const char* caption;
        bool active;
    };
    const Step steps[] = {{false, "ACTIVATE", false}, {false, "DEACTIVATE", true},
                          {true, "&ACTIVATE", false}, {false, "DEACTIVATE", true},
                          {false, "ACTIVATE", false}, {true, "&DEACTIVATE", true}};
    for (const auto& s : steps) {
        if (s.menu) {
            presenter.OnActivateMenu();
        } else {
            presenter.OnActivateButton();
        }
        EXPECT_EQ(view.caption, s.caption);
        EXPECT_EQ(view.active, s.active);
        EXPECT_EQ(view.menuChecked, s.active);
        EXPECT_EQ(presenter.BlockingActive(), s.active);
        EXPECT_EQ(told.back(), s.active) << "and at every change";
    }
}

TEST_F(MainPresenterTest, PictureButtonsLightOneAtATimeAndOpenTheirDialogs) {
    presenter.OnPointerMoved(PointerPlace::PictureButton, 0);
    EXPECT_EQ(view.highlight, 0);
    presenter.OnPointerMoved(PointerPlace::PictureButton, 1);
    EXPECT_EQ(view.highlight, 1);
    presenter.OnPointerMoved(PointerPlace::Elsewhere);
    EXPECT_EQ(view.highlight, 1) << "leaving the window directly keeps it lit";
    for (int i = 0; i < 4; ++i) {
        presenter.OnPointerMoved(PointerPlace::PictureButton, i);
        presenter.OnPictureClicked(i);
    }
    EXPECT_EQ(view.dialogs, (std::vector<std::pair<Dialog, bool>>{{Dialog::Alerts, true},
                                                                  {Dialog::List, true},
                                                                  {Dialog::Cookies, true},
                                                                  {Dialog::History, false}}));
    presenter.OnPointerMoved(PointerPlace::ColumnBackground);
    EXPECT_EQ(view.highlight, kNoHighlight);
}

TEST_F(MainPresenterTest, MinimizeHidesUnlessShowingTheMainScreen) {
    view.minimized = true;
    presenter.OnResized();
    EXPECT_FALSE(view.shown);
    presenter.OnShowMainScreen();
    EXPECT_TRUE(view.shown);
    EXPECT_FALSE(view.minimized);
}

TEST_F(MainPresenterTest, TrayNotificationsAreDecodedOnlyWhileInTheTray) {
    view.highlight = 2;
    presenter.OnPointerMoved(PointerPlace::PictureButton, 2);
    presenter.OnTrayNotification(kTrayRightButtonUp);
    EXPECT_EQ(view.trayMenus, 0) << "no icon in the tray yet";
    EXPECT_EQ(view.highlight, kNoHighlight);
    Start();
    view.shown = false;
    view.minimized = true;
    for (int message : {512, 513, 514, 516}) presenter.OnTrayNotification(message);
    EXPECT_FALSE(view.shown);
    EXPECT_EQ(view.trayMenus, 0);
    presenter.OnTrayNotification(kTrayRightButtonUp);
    EXPECT_EQ(view.trayMenus, 1);
    presenter.OnTrayNotification(kTrayLeftDoubleClick);
    EXPECT_TRUE(view.shown);
    EXPECT_FALSE(view.minimized);
}

TEST_F(MainPresenterTest, CloseBoxAsksOnceAndNoKeepsEverythingButTopMost) {
    settings.WriteSetting(Setting::OnTop, "1");
    Start();
    messages.answers = {false};
    EXPECT_FALSE(presenter.OnCloseRequested());
    EXPECT_FALSE(view.topMost);
    EXPECT_TRUE(view.OptionChecked(Option::AlwaysOnTop));
    EXPECT_TRUE(tray.inTray);
    EXPECT_EQ(view.closeOthers, 0);
    EXPECT_EQ(settings.ReadSetting(Setting::WindowStateMin, "unset"), "unset");

    messages.answers = {true};
    view.SetOptionChecked(Option::Start, true);
    EXPECT_TRUE(presenter.OnCloseRequested());
    EXPECT_FALSE(tray.inTray);
    EXPECT_EQ(view.closeOthers, 1);
    EXPECT_EQ(view.closeRequests, 0) << "the window is closing already";
    EXPECT_EQ(settings.ReadSetting(Setting::WindowStateMin, ""), "False");
    EXPECT_EQ(settings.ReadSetting(Setting::RunAtStart, ""), "1");
    EXPECT_EQ(messages.asked, (std::vector<std::string>{"Exit...: " + std::string(kExitQuestion),
                                                        "Exit...: " + std::string(kExitQuestion)}));
    EXPECT_TRUE(presenter.OnCloseRequested()) << "a confirmed exit is not asked again";
    EXPECT_EQ(messages.asked.size(), 2u);
}

TEST_F(MainPresenterTest, TrayExitSavesFirstAndAsksOncePerExit) {
    Start();
    bool closed = false;
    view.onRequestClose = [&] { closed = presenter.OnCloseRequested(); };
    view.minimized = true;
    messages.answers = {false};
    presenter.ExitProgram();
    EXPECT_FALSE(closed);
    EXPECT_EQ(settings.ReadSetting(Setting::WindowStateMin, ""), "True");
    EXPECT_EQ(view.closeOthers, 1);
    EXPECT_TRUE(tray.inTray) << "No keeps the program in the tray";

    messages.answers = {true};
    presenter.ExitProgram();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(tray.inTray);
    EXPECT_EQ(messages.asked.size(), 2u);
    EXPECT_EQ(view.closeOthers, 2);
}

TEST_F(MainPresenterTest, AnExitRequestedByAnotherProgramSavesAndAsksNothing) {
    Start();
    view.minimized = true;
    presenter.OnExitRequested();
    EXPECT_TRUE(messages.asked.empty());
    EXPECT_EQ(settings.ReadSetting(Setting::WindowStateMin, ""), "True");
    EXPECT_EQ(view.closeOthers, 1);
    EXPECT_FALSE(tray.inTray);
    EXPECT_TRUE(presenter.OnCloseRequested()) << "the window's own close then goes through unasked";
    EXPECT_TRUE(messages.asked.empty());
}

TEST_F(MainPresenterTest, TrayMenuCommandsOpenDialogsNotModalAndReachEveryFunction) {
    Start();
    for (auto item : {MenuItem::Friend, MenuItem::Cookies, MenuItem::History, MenuItem::Prefs,
                      MenuItem::List}) {
        presenter.OnMenuCommand(item);
    }
    presenter.OnTellAFriend();
    EXPECT_EQ(view.dialogs, (std::vector<std::pair<Dialog, bool>>{
                                {Dialog::TellAFriend, false}, {Dialog::Cookies, false},
                                {Dialog::History, false}, {Dialog::Alerts, false},
                                {Dialog::List, false}, {Dialog::TellAFriend, false}}));
    presenter.OnMenuCommand(MenuItem::Help);
    EXPECT_EQ(shellOpen.opened, std::vector<std::string>{"C:\\Apps\\help\\index.htm in C:\\Apps"});

    presenter.OnMenuCommand(MenuItem::Activate);
    EXPECT_FALSE(presenter.BlockingActive());
    EXPECT_EQ(view.caption, "&ACTIVATE");
    EXPECT_FALSE(view.menuChecked);

    view.minimized = true;
    view.shown = false;
    presenter.OnMenuCommand(MenuItem::MainScreen);
    EXPECT_TRUE(view.shown);
    EXPECT_FALSE(view.minimized);
    EXPECT_FALSE(presenter.ShowingMainScreen());

    messages.answers = {false};
    view.onRequestClose = [&] { presenter.OnCloseRequested(); };
    presenter.OnMenuCommand(MenuItem::Exit);
    EXPECT_EQ(messages.asked.size(), 1u);
    EXPECT_TRUE(tray.inTray);
}

TEST_F(MainPresenterTest, LockedBoxesShowTheForcedValueGreyedAndKeepTheUsersOwnChoice) {
    settings.WriteSetting(Setting::Sound, "1");
    settings.WriteSetting(Setting::Log, "1");
    SetPolicy("PlaySound", 0);
    SetPolicy("AskBeforeBlocking", 1);
    SetPolicy("LogPopups", 1);
    StartWithPolicies();
    for (int i = 0; i < kOptionCount; ++i) {
        const auto o = static_cast<Option>(i);
        EXPECT_EQ(view.locked[i], o == Option::Sound || o == Option::Action || o == Option::Log) << i;
    }
    EXPECT_FALSE(presenter.SoundOption());
    EXPECT_TRUE(presenter.AskOption());
    EXPECT_TRUE(presenter.LogOption());
    // Whatever reaches a locked box (a click, a message from another
    // program) leaves it and the stored choice as they were.
    for (const Option o : {Option::Sound, Option::Action, Option::Log}) {
        view.SetOptionChecked(o, !view.OptionChecked(o));
        presenter.OnOptionClicked(o);
    }
    EXPECT_FALSE(presenter.SoundOption());
    EXPECT_TRUE(presenter.AskOption());
    EXPECT_TRUE(presenter.LogOption());
    EXPECT_EQ(settings.ReadSetting(Setting::Sound, ""), "1");
    EXPECT_EQ(settings.ReadSetting(Setting::Action, "<none>"), "<none>");
    EXPECT_TRUE(messages.informed.empty());
    EXPECT_TRUE(view.policiesButton);
}

TEST_F(MainPresenterTest, APolicyChangeShowsAtOnceAndALiftedLockGivesBackTheUsersChoice) {
    StartWithPolicies();
    EXPECT_FALSE(view.policiesButton);
    EXPECT_EQ(watched, std::vector<bool>{true}) << "the watch of other programs is on by default";
    struct Step {
        const char* name;
        std::optional<std::uint32_t> policy;
        bool locked, ticked;
        std::vector<bool> watched;
    };
    const Step steps[] = {
        {"forced off", 0, true, false, {true, false}},
        {"still off", 0, true, false, {true, false}},
        {"forced on", 1, true, true, {true, false, true}},
        {"lifted", std::nullopt, false, true, {true, false, true}},
    };
    for (const auto& s : steps) {
        SetPolicy("WatchPrograms", s.policy);
        PoliciesChanged();
        EXPECT_EQ(view.locked[static_cast<int>(Option::Programs)], s.locked) << s.name;
        EXPECT_EQ(view.OptionChecked(Option::Programs), s.ticked) << s.name;
        EXPECT_EQ(watched, s.watched) << s.name;
        EXPECT_EQ(view.policiesButton, s.policy.has_value()) << s.name;
    }
    // The user's own choice, off, comes back when the lock goes.
    view.SetOptionChecked(Option::Programs, false);
    presenter.OnOptionClicked(Option::Programs);
    SetPolicy("WatchPrograms", 1);
    PoliciesChanged();
    SetPolicy("WatchPrograms", std::nullopt);
    PoliciesChanged();
    EXPECT_FALSE(view.OptionChecked(Option::Programs));
    EXPECT_FALSE(watched.back());
}

TEST_F(MainPresenterTest, AForcedStartWithWindowsWritesOrRemovesTheRunEntryAtStartAndOnChange) {
    SetPolicy("RunOnStart", 1);
    StartWithPolicies();
    EXPECT_TRUE(view.OptionChecked(Option::Start));
    EXPECT_EQ(Run(Root::CurrentUser), kQuotedExe);
    EXPECT_EQ(settings.ReadSetting(Setting::RunOnStart, "<none>"), "<none>") << "the user's choice is kept";

    reg.WriteRegistryString(Root::LocalMachine, kRunKey, "Zemla Pop-Ups", "C:\\Old\\zemla.exe");
    SetPolicy("RunOnStart", 0);
    PoliciesChanged();
    EXPECT_FALSE(view.OptionChecked(Option::Start));
    EXPECT_EQ(Run(Root::CurrentUser), kNotFound);
    EXPECT_EQ(Run(Root::LocalMachine), kNotFound);

    // Something else wrote it meanwhile: the next start removes it again.
    reg.WriteRegistryString(Root::CurrentUser, kRunKey, "Zemla Pop-Ups", kQuotedExe);
    StartWithPolicies();
    EXPECT_EQ(Run(Root::CurrentUser), kNotFound);

    // Unlocked, the user's stored choice (on) decides again.
    settings.WriteSetting(Setting::RunOnStart, "1");
    SetPolicy("RunOnStart", std::nullopt);
    PoliciesChanged();
    EXPECT_FALSE(view.locked[static_cast<int>(Option::Start)]);
    EXPECT_TRUE(view.OptionChecked(Option::Start));
    EXPECT_EQ(Run(Root::CurrentUser), kQuotedExe);
    EXPECT_TRUE(messages.informed.empty());
}

TEST_F(MainPresenterTest, BlockingKeptOnByTheOrganisationCannotBeSwitchedOff) {
    StartWithPolicies();
    presenter.OnActivateButton();
    ASSERT_FALSE(presenter.BlockingActive());
    SetPolicy("AllowDeactivate", 0);
    PoliciesChanged();
    EXPECT_TRUE(presenter.BlockingActive()) << "switched on again at once";
    EXPECT_TRUE(view.active);
    EXPECT_TRUE(view.menuChecked);
    EXPECT_TRUE(view.activationLocked);
    presenter.OnActivateButton();
    presenter.OnMenuCommand(MenuItem::Activate);
    EXPECT_TRUE(presenter.BlockingActive());
    EXPECT_TRUE(view.menuChecked);

    SetPolicy("AllowDeactivate", 1);
    PoliciesChanged();
    EXPECT_FALSE(view.activationLocked);
    presenter.OnMenuCommand(MenuItem::Activate);
    EXPECT_FALSE(presenter.BlockingActive());
}

TEST_F(MainPresenterTest, WhatTheOrganisationDoesNotOfferIsGreyedAndItsCommandsRefused) {
    struct Case {
        const char* policy;
        Offer offer;
        std::function<void(MainPresenter&)> ask;
        Dialog dialog;
    };
    const Case cases[] = {
        {"TellAFriendEnabled", Offer::TellAFriend, [](MainPresenter& p) { p.OnMenuCommand(MenuItem::Friend); },
         Dialog::TellAFriend},
        {"TellAFriendEnabled", Offer::TellAFriend, [](MainPresenter& p) { p.OnTellAFriend(); },
         Dialog::TellAFriend},
        {"CleanersEnabled", Offer::Cleaners, [](MainPresenter& p) { p.OnMenuCommand(MenuItem::Cookies); },
         Dialog::Cookies},
        {"CleanersEnabled", Offer::Cleaners, [](MainPresenter& p) { p.OnMenuCommand(MenuItem::History); },
         Dialog::History},
        {"CleanersEnabled", Offer::Cleaners, [](MainPresenter& p) { p.OnPictureClicked(2); }, Dialog::Cookies},
        {"CleanersEnabled", Offer::Cleaners, [](MainPresenter& p) { p.OnPictureClicked(3); }, Dialog::History},
    };
    StartWithPolicies();
    for (const auto& c : cases) {
        const std::optional<std::uint32_t> values[] = {0u, 1u, std::nullopt};
        for (const auto& value : values) {
            SetPolicy(c.policy, value);
            PoliciesChanged();
            const bool offered = value != 0u;
            EXPECT_EQ(view.offered.at(c.offer), offered) << c.policy;
            const bool closedNow = std::find(view.closed.begin(), view.closed.end(), c.dialog) != view.closed.end();
            EXPECT_EQ(closedNow, !offered) << c.policy << ": an open one closes";
            view.closed.clear();
            view.dialogs.clear();
            c.ask(presenter);
            EXPECT_EQ(view.dialogs.size(), offered ? 1u : 0u) << c.policy;
            if (offered && !view.dialogs.empty()) {
                EXPECT_EQ(view.dialogs[0].first, c.dialog) << c.policy;
            }
        }
    }
}

TEST_F(MainPresenterTest, BlocksFlashTheTray) {
    presenter.EnableFlash();
    EXPECT_EQ(flash.enabled, 1);
}

}  // namespace
}  // namespace zemla::test
