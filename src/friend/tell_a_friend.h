#pragma once
// frmTellAFriend's logic: three fields checked in order, then one GET to
// the mailer, sent away from the user-interface thread.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "store/settings.h"
#include "ui/message_box.h"

namespace zemla {

// Sends one GET and throws its answer away (into a scratch file of the
// user's own, gone before `done` runs). The request goes out on a thread of
// its own: the program, the browsers' pop-up decisions among it, goes on
// meanwhile. `done` runs on the user-interface thread, true exactly when the
// request went through.
class IRequestSender {
public:
    virtual ~IRequestSender() = default;
    virtual void Send(const std::string& url, std::function<void(bool sent)> done) = 0;
};

class ITellAFriendView {
public:
    virtual ~ITellAFriendView() = default;
    virtual std::string Field(int index) const = 0;  // txtText(0..2)
    virtual void Hide() = 0;
    // While the request is out: the button waits and the window says so.
    virtual void SetSending(bool sending) = 0;
};

// Percent-encodes a text for a query: every byte but the unreserved ones.
std::string PercentEncode(std::string_view text);
std::string MailerRequest(std::string_view mailer, std::string_view from, std::string_view recipient,
                          std::string_view email);

class TellAFriendPresenter {
public:
    TellAFriendPresenter(ITellAFriendView& view, IRequestSender& sender, const SettingsStore& settings,
                         IMessageBox& messages)
        : view_(view), sender_(sender), settings_(settings), messages_(messages) {}
    // A window closed while its request is out hears nothing of it.
    ~TellAFriendPresenter() { *alive_ = false; }
    TellAFriendPresenter(const TellAFriendPresenter&) = delete;
    TellAFriendPresenter& operator=(const TellAFriendPresenter&) = delete;

    void OnTell();
    // The window has closed: an answer that comes later is dropped.
    void OnClosed() { *alive_ = false; }
    bool Sending() const { return sending_; }

private:
    void OnSent(bool sent);

    ITellAFriendView& view_;
    IRequestSender& sender_;
    const SettingsStore& settings_;
    IMessageBox& messages_;
    bool sending_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zemla
