#include <gtest/gtest.h>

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

    void SetOptionChecked(Option o, bool c) override { checked[static_cast<int>(o)] = c; }
    bool OptionChecked(Option o) const override { return checked[static_cast<int>(o)]; }
    void HidePopupOption() override { popupHidden = true; }
    void SetActivation(std::string_view c, bool a) override {
        caption = c;
        active = a;
    }
    void SetMenuActivateChecked(bool c) override { menuChecked = c; }
    void SetHighlight(int i) override { highlight = i; }
    void ShowNormal() override { shown = true; }
    void Hide() override { shown = false; }
    void SetNormalState() override { minimized = false; }
    bool IsMinimized() const override { return minimized; }
    void SetTopMost(bool t) override { topMost = t; }
    void OpenTrayMenu() override { ++trayMenus; }
    void OpenDialog(Dialog d, bool modal) override { dialogs.emplace_back(d, modal); }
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
    Start();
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

TEST_F(MainPresenterTest, BlocksFlashTheTray) {
    presenter.EnableFlash();
    EXPECT_EQ(flash.enabled, 1);
}

}  // namespace
}  // namespace zemla::test
