#pragma once
// frmTellAFriend's logic: three fields checked in order, then one GET to
// the mailer.
#include <string>
#include <string_view>

#include "store/settings.h"
#include "ui/message_box.h"

namespace zemla {

class IDownloader {
public:
    virtual ~IDownloader() = default;
    // A scratch file of the user's own, for the answer that nobody reads.
    virtual std::string ScratchFile() = 0;
    // URLDownloadToFile: true exactly when the request went through.
    virtual bool DownloadFile(const std::string& url, const std::string& localFile) = 0;
    virtual void RemoveFile(const std::string& localFile) = 0;
};

class ITellAFriendView {
public:
    virtual ~ITellAFriendView() = default;
    virtual std::string Field(int index) const = 0;  // txtText(0..2)
    virtual void Hide() = 0;
};

// Percent-encodes a text for a query: every byte but the unreserved ones.
std::string PercentEncode(std::string_view text);
std::string MailerRequest(std::string_view mailer, std::string_view from, std::string_view recipient,
                          std::string_view email);

class TellAFriendPresenter {
public:
    TellAFriendPresenter(ITellAFriendView& view, IDownloader& downloader, const SettingsStore& settings,
                         IMessageBox& messages)
        : view_(view), downloader_(downloader), settings_(settings), messages_(messages) {}

    void OnTell();

private:
    ITellAFriendView& view_;
    IDownloader& downloader_;
    const SettingsStore& settings_;
    IMessageBox& messages_;
};

}  // namespace zemla
