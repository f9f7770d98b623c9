#include <gtest/gtest.h>

#include "fakes.h"
#include "shell/tray.h"

namespace zemla::test {
namespace {

class FakeNotify : public INotifyShell {
public:
    std::vector<std::pair<int, NotifyRecord>> calls;
    int refuseAdds = 0;  // the shell not answering yet, as at logon
    std::uint32_t RecordSize() const override { return 88; }
    std::size_t MaxTip() const override { return 63; }
    bool Notify(int message, const NotifyRecord& r) override {
        calls.emplace_back(message, r);
        return !(message == NotifyMessage::Add && refuseAdds-- > 0);
    }
    int Adds() const {
        int n = 0;
        for (const auto& [m, r] : calls) n += m == NotifyMessage::Add;
        return n;
    }
};

class FakeTimer : public ITimer {
public:
    bool enabled = false;
    void SetEnabled(bool e) override { enabled = e; }
};

constexpr std::intptr_t kWindow = 0x1234, kAppIcon = 0x50, kImage1 = 0x51, kImage2 = 0x52;

class TrayTest : public ::testing::Test {
protected:
    FakeNotify shell;
    clsTray tray{shell, TrayOwner{kWindow, kAppIcon, "ZEMLA Pop-Up Control"}};
    FakeTimer timer;
    TrayFlash flash{tray, timer, kImage1, kImage2};

    std::vector<std::intptr_t> IconsShown() {
        std::vector<std::intptr_t> icons;
        for (const auto& [m, r] : shell.calls) {
            if (m == NotifyMessage::Modify) icons.push_back(r.hIcon);
        }
        return icons;
    }
};

TEST_F(TrayTest, ShowChangeAndRemoveSendWholeRecords) {
    tray.ChangeToolTip("early");
    tray.ChangeIcon(kImage2);
    EXPECT_TRUE(shell.calls.empty()) << "changes before ShowIcon send nothing";

    tray.RemoveIcon();
    tray.ShowIcon();
    tray.ChangeToolTip("Zemla Pop-Ups");
    tray.ChangeIcon(kImage2);
    ASSERT_EQ(shell.calls.size(), 4u);
    const NotifyRecord full{88, kWindow, 1, 7, kTrayCallbackMessage, kAppIcon, "ZEMLA Pop-Up Control"};
    EXPECT_EQ(shell.calls[0].first, NotifyMessage::Delete);
    EXPECT_EQ(shell.calls[0].second.szTip, "");
    EXPECT_EQ(shell.calls[1], std::make_pair(NotifyMessage::Add, full));
    NotifyRecord tipped = full;
    tipped.szTip = "Zemla Pop-Ups";
    EXPECT_EQ(shell.calls[2], std::make_pair(NotifyMessage::Modify, tipped));
    NotifyRecord iconed = tipped;
    iconed.hIcon = kImage2;
    EXPECT_EQ(shell.calls[3], std::make_pair(NotifyMessage::Modify, iconed))
        << "unset fields keep their last value";
    EXPECT_TRUE(tray.RunningInTray());

    tray.RemoveIcon();
    EXPECT_FALSE(tray.RunningInTray());
    const auto sent = shell.calls.size();
    tray.ChangeIcon(kImage1);
    tray.ChangeToolTip("late");
    EXPECT_EQ(shell.calls.size(), sent) << "changes after RemoveIcon send nothing";
}

TEST_F(TrayTest, ABalloonGoesOnceBesideTheIconAndNeverWithALaterChange) {
    EXPECT_FALSE(tray.ShowBalloon("Title", "Text")) << "no icon, no balloon";
    EXPECT_TRUE(shell.calls.empty());

    tray.ShowIcon();
    // A text longer than the record takes, ending in a two-byte character
    // across the cut.
    const std::string text = std::string(254, 'x') + "\xc3\xa9";
    ASSERT_TRUE(tray.ShowBalloon("Zemla Pop-Ups closed unexpectedly", text));
    const auto& [message, balloon] = shell.calls.back();
    EXPECT_EQ(message, NotifyMessage::Modify);
    EXPECT_EQ(balloon.uFlags, NotifyFlags::Info);
    EXPECT_EQ(balloon.hWnd, kWindow);
    EXPECT_EQ(balloon.uID, 1u);
    EXPECT_EQ(balloon.szInfoTitle, "Zemla Pop-Ups closed unexpectedly");
    EXPECT_EQ(balloon.szInfo, std::string(254, 'x')) << "cut before the character, not inside it";

    tray.ChangeToolTip("Zemla Pop-Ups");
    tray.ChangeIcon(kImage2);
    for (std::size_t i = shell.calls.size() - 2; i < shell.calls.size(); ++i) {
        EXPECT_EQ(shell.calls[i].second.uFlags & NotifyFlags::Info, 0u);
        EXPECT_TRUE(shell.calls[i].second.szInfo.empty());
    }
}

TEST_F(TrayTest, LongTooltipsAreCutToFit) {
    tray.ShowIcon();
    tray.ChangeToolTip(std::string(70, 'x'));
    EXPECT_EQ(shell.calls.back().second.szTip, std::string(63, 'x'));
    tray.ChangeToolTip(std::string(62, 'x') + "é");  // two bytes: cut before it
    EXPECT_EQ(shell.calls.back().second.szTip, std::string(62, 'x'));
}

TEST_F(TrayTest, FlashSeriesAlternateAndAlwaysEndOnTheFirstImage) {
    tray.ShowIcon();
    flash.Enable();
    EXPECT_TRUE(timer.enabled);
    for (int i = 0; i < 3; ++i) flash.Tick();
    EXPECT_FALSE(timer.enabled);
    EXPECT_EQ(IconsShown(), (std::vector<std::intptr_t>{kImage2, kImage1, kImage2, kImage1}));
    shell.calls.clear();
    flash.Enable();
    for (int i = 0; i < 3; ++i) flash.Tick();
    EXPECT_EQ(IconsShown(), (std::vector<std::intptr_t>{kImage1, kImage2, kImage1, kImage1}));
    EXPECT_EQ(flash.FlashCount(), 0);
}

TEST_F(TrayTest, ABlockDuringASeriesDoesNotStartAnother) {
    tray.ShowIcon();
    flash.Enable();
    flash.Tick();
    flash.Enable();  // a second block 100 ms later
    flash.Tick();
    flash.Tick();
    EXPECT_FALSE(timer.enabled);
    EXPECT_EQ(IconsShown().size(), 4u);
    flash.Tick();  // a stray tick after the series changes nothing
    EXPECT_EQ(IconsShown().size(), 4u);
}

TEST_F(TrayTest, ReAddPutsTheIconBackOnlyWhileItIsInTheTray) {
    tray.ReAdd();
    EXPECT_TRUE(shell.calls.empty());
    tray.ShowIcon();
    tray.ChangeToolTip("Zemla Pop-Ups");
    tray.ReAdd();
    EXPECT_EQ(shell.calls.back().first, NotifyMessage::Add);
    EXPECT_EQ(shell.calls.back().second.szTip, "Zemla Pop-Ups");
}

TEST(TrayRetryTest, AnAddTheShellRefusesIsTriedAgainUntilTheIconArrives) {
    FakeNotify shell;
    ManualQueue later;
    clsTray tray{shell, TrayOwner{kWindow, kAppIcon, "ZEMLA Pop-Up Control"}, &later};
    bool gaveUp = false;
    tray.onAddFailed = [&] { gaveUp = true; };
    shell.refuseAdds = 2;
    tray.ShowIcon();
    tray.ChangeToolTip("Zemla Pop-Ups");  // while it is not there yet
    later.RunAll();
    EXPECT_EQ(shell.Adds(), 3);
    EXPECT_EQ(shell.calls.back().second.szTip, "Zemla Pop-Ups") << "the icon arrives as it stands now";
    EXPECT_FALSE(gaveUp);
}

TEST(TrayRetryTest, AfterAboutAMinuteOfRefusalsTheProgramIsToldAndRetriesStop) {
    FakeNotify shell;
    ManualQueue later;
    clsTray tray{shell, TrayOwner{kWindow, kAppIcon, "ZEMLA Pop-Up Control"}, &later};
    bool gaveUp = false;
    tray.onAddFailed = [&] { gaveUp = true; };
    shell.refuseAdds = 100;
    tray.ShowIcon();
    later.RunAll();
    EXPECT_EQ(shell.Adds(), 1 + static_cast<int>(std::size(kTrayAddRetryMs)));
    EXPECT_TRUE(gaveUp);

    // Removed while a retry waits: the retry does nothing.
    shell.calls.clear();
    tray.ShowIcon();
    tray.RemoveIcon();
    later.RunAll();
    EXPECT_EQ(shell.Adds(), 1);
}

}  // namespace
}  // namespace zemla::test
