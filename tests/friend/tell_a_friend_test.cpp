#include <gtest/gtest.h>

#include "fake_registry.h"
#include "fakes.h"
#include "friend/tell_a_friend.h"

namespace zemla::test {
namespace {

class FakeFriendView : public ITellAFriendView {
public:
    std::string fields[3];
    bool hidden = false;
    std::string Field(int i) const override { return fields[i]; }
    void Hide() override { hidden = true; }
};

class FakeDownloader : public IDownloader {
public:
    bool succeed = true;
    std::vector<std::string> urls, removed;
    std::string ScratchFile() override { return "C:\\Temp\\zem1.tmp"; }
    bool DownloadFile(const std::string& url, const std::string&) override {
        urls.push_back(url);
        return succeed;
    }
    void RemoveFile(const std::string& f) override { removed.push_back(f); }
};

class TellAFriendTest : public ::testing::Test {
protected:
    FakeRegistry fake;
    SettingsStore settings{fake};
    ScriptedMessages messages;
    FakeFriendView view;
    FakeDownloader downloader;
    TellAFriendPresenter presenter{view, downloader, settings, messages};
    void Tell(std::string a, std::string b, std::string c) {
        view.fields[0] = std::move(a);
        view.fields[1] = std::move(b);
        view.fields[2] = std::move(c);
        presenter.OnTell();
    }
};

TEST_F(TellAFriendTest, ChecksTheFieldsInOrder) {
    struct Case {
        const char *from, *recipient, *email, *message;
    };
    const Case cases[] = {
        {"", "", "", "Error: Please enter your name"},
        {"", "Bob", "b@x", "Error: Please enter your name"},
        {"Ann", "", "nope", "Error: Please enter the name of your friend"},
        {"Ann", "Bob", "bob.example.com", "Error: Please enter a valid e-mail address"},
        {"Ann", "Bob", "", "Error: Please enter a valid e-mail address"},
    };
    for (const auto& c : cases) {
        messages.informed.clear();
        Tell(c.from, c.recipient, c.email);
        EXPECT_EQ(messages.informed, std::vector<std::string>{c.message}) << c.from << "|" << c.recipient;
    }
    EXPECT_TRUE(downloader.urls.empty());
    Tell(" ", " ", "@");  // only emptiness and the "@" are checked
    EXPECT_EQ(downloader.urls.size(), 1u);
}

TEST_F(TellAFriendTest, BuildsAnEncodedRequestToTheConfiguredMailer) {
    Tell("Ann", "Bob", "bob@example.com");
    EXPECT_EQ(downloader.urls.back(),
              "http://mailer.fendrel.example/mailer.php?from=Ann&recipient=Bob&email=bob%40example.com");
    EXPECT_EQ(messages.informed.back(), "Thank you!: Thank you for telling your friend about the Fendrel!");
    EXPECT_TRUE(view.hidden);
    EXPECT_EQ(downloader.removed, std::vector<std::string>{"C:\\Temp\\zem1.tmp"});

    (void)settings.WriteSetting(Setting::MailerUrl, "http://127.0.0.1:8080/mailer.php");
    const std::pair<const char*, const char*> names[] = {
        {"Ann Lee", "Ann%20Lee"},      {"Tom & Jerry", "Tom%20%26%20Jerry"},
        {"a=b", "a%3Db"},              {"x#y", "x%23y"},
        {"Zoë Ørsted", "Zo%C3%AB%20%C3%98rsted"}, {"&email=evil@x", "%26email%3Devil%40x"}};
    for (const auto& [typed, encoded] : names) {
        Tell(typed, "Bob", "b@x");
        EXPECT_EQ(downloader.urls.back(), std::string("http://127.0.0.1:8080/mailer.php?from=") + encoded +
                                              "&recipient=Bob&email=b%40x");
    }
}

TEST_F(TellAFriendTest, AFailedRequestKeepsTheDialogAndRemovesTheScratchFile) {
    downloader.succeed = false;
    Tell("Ann", "Bob", "b@x");
    EXPECT_EQ(messages.informed.back(),
              "Error: An error occurred whilst trying to tell your friend about us. Please try again.");
    EXPECT_FALSE(view.hidden);
    EXPECT_EQ(downloader.removed.size(), 1u);
}

}  // namespace
}  // namespace zemla::test
