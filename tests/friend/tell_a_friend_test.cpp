#include <gtest/gtest.h>

#include <memory>

#include "fake_registry.h"
#include "fakes.h"
#include "friend/tell_a_friend.h"

namespace zemla::test {
namespace {

class FakeFriendView : public ITellAFriendView {
public:
    std::string fields[3];
    bool hidden = false, sending = false;
    std::string Field(int i) const override { return fields[i]; }
    void Hide() override { hidden = true; }
    void SetSending(bool s) override { sending = s; }
};

// Keeps each request until the test answers it, as a slow mailer would.
class FakeSender : public IRequestSender {
public:
    std::vector<std::string> urls;
    std::vector<std::function<void(bool)>> waiting;
    void Send(const std::string& url, std::function<void(bool)> done) override {
        urls.push_back(url);
        waiting.push_back(std::move(done));
    }
    void Answer(bool sent) {
        auto done = std::move(waiting.front());
        waiting.erase(waiting.begin());
        done(sent);
    }
};

class TellAFriendTest : public ::testing::Test {
protected:
    FakeRegistry fake;
    SettingsStore settings{fake};
    ScriptedMessages messages;
    FakeFriendView view;
    FakeSender sender;
    std::unique_ptr<TellAFriendPresenter> presenter =
        std::make_unique<TellAFriendPresenter>(view, sender, settings, messages);
    void Tell(std::string a, std::string b, std::string c) {
        view.fields[0] = std::move(a);
        view.fields[1] = std::move(b);
        view.fields[2] = std::move(c);
        presenter->OnTell();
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
    EXPECT_TRUE(sender.urls.empty());
    Tell(" ", " ", "@");  // only emptiness and the "@" are checked
    EXPECT_EQ(sender.urls.size(), 1u);
}

TEST_F(TellAFriendTest, BuildsAnEncodedRequestToTheConfiguredMailer) {
    Tell("Ann", "Bob", "bob@example.com");
    EXPECT_EQ(sender.urls.back(),
              "http://mailer.fendrel.example/mailer.php?from=Ann&recipient=Bob&email=bob%40example.com");
    sender.Answer(true);
    EXPECT_EQ(messages.informed.back(), "Thank you!: Thank you for telling your friend about the Fendrel!");
    EXPECT_TRUE(view.hidden);

    (void)settings.WriteSetting(Setting::MailerUrl, "http://127.0.0.1:8080/mailer.php");
    const std::pair<const char*, const char*> names[] = {
        {"Ann Lee", "Ann%20Lee"},      {"Tom & Jerry", "Tom%20%26%20Jerry"},
        {"a=b", "a%3Db"},              {"x#y", "x%23y"},
        {"Zoë Ørsted", "Zo%C3%AB%20%C3%98rsted"}, {"&email=evil@x", "%26email%3Devil%40x"}};
    for (const auto& [typed, encoded] : names) {
        Tell(typed, "Bob", "b@x");
        sender.Answer(true);
        EXPECT_EQ(sender.urls.back(), std::string("http://127.0.0.1:8080/mailer.php?from=") + encoded +
                                          "&recipient=Bob&email=b%40x");
    }
}

TEST_F(TellAFriendTest, WhileTheRequestIsOutTheWindowWaitsAndSaysSo) {
    Tell("Ann", "Bob", "b@x");
    EXPECT_TRUE(view.sending);
    EXPECT_TRUE(messages.informed.empty());
    Tell("Ann", "Bob", "b@x");
    EXPECT_EQ(sender.urls.size(), 1u) << "one request at a time";
    sender.Answer(false);
    EXPECT_FALSE(view.sending);
    EXPECT_EQ(messages.informed.back(),
              "Error: An error occurred whilst trying to tell your friend about us. Please try again.");
    EXPECT_FALSE(view.hidden) << "the texts stay for another try";
}

TEST_F(TellAFriendTest, AnAnswerAfterTheWindowClosedIsDropped) {
    Tell("Ann", "Bob", "b@x");
    presenter->OnClosed();  // the window closed meanwhile
    sender.Answer(true);
    presenter = std::make_unique<TellAFriendPresenter>(view, sender, settings, messages);
    Tell("Ann", "Bob", "b@x");
    presenter.reset();  // and its object is gone too
    sender.Answer(false);
    EXPECT_TRUE(messages.informed.empty());
    EXPECT_FALSE(view.hidden);
}

}  // namespace
}  // namespace zemla::test
