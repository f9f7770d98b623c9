#include "friend/tell_a_friend.h"

namespace zemla {

std::string PercentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
            b == '.' || b == '_' || b == '~') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0xF]);
        }
    }
    return out;
}

std::string MailerRequest(std::string_view mailer, std::string_view from, std::string_view recipient,
                          std::string_view email) {
    // Encoded, so that what was typed cannot add or replace parameters.
    return std::string(mailer) + "?from=" + PercentEncode(from) + "&recipient=" +
           PercentEncode(recipient) + "&email=" + PercentEncode(email);
}

void TellAFriendPresenter::OnTell() {
    if (sending_) return;  // one request at a time
    const std::string from = view_.Field(0), recipient = view_.Field(1), email = view_.Field(2);
    if (from.empty()) {
        messages_.Inform("Please enter your name", "Error", MessageIcon::Critical);
        return;
    }
    if (recipient.empty()) {
        messages_.Inform("Please enter the name of your friend", "Error", MessageIcon::Critical);
        return;
    }
    if (email.find('@') == std::string::npos) {
        messages_.Inform("Please enter a valid e-mail address", "Error", MessageIcon::Critical);
        return;
    }
    sending_ = true;
    view_.SetSending(true);
    const std::string mailer = settings_.ReadSetting(Setting::MailerUrl);
    sender_.Send(MailerRequest(mailer, from, recipient, email), [this, alive = alive_](bool sent) {
        if (*alive) OnSent(sent);
    });
}

void TellAFriendPresenter::OnSent(bool sent) {
    sending_ = false;
    view_.SetSending(false);
    if (sent) {
        messages_.Inform("Thank you for telling your friend about the Fendrel!", "Thank you!",
                         MessageIcon::Information);
        view_.Hide();
    } else {
        messages_.Inform("An error occurred whilst trying to tell your friend about us. Please try again.",
                         "Error", MessageIcon::Critical);
    }
}

}  // namespace zemla
