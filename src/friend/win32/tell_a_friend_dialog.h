#pragma once
// frmTellAFriend ("Tell A Friend").
#include "friend/tell_a_friend.h"
#include "platform/win32/unique_handle.h"
#include "ui/win32/dialog_host.h"

namespace zemla::win {

namespace FriendId {
inline constexpr int FirstText = 501;  // + 0..2
inline constexpr int Tell = 510;
}  // namespace FriendId

// URLDownloadToFile into a scratch file in the user's temporary folder.
class WinDownloader final : public IDownloader {
public:
    std::string ScratchFile() override;
    bool DownloadFile(const std::string& url, const std::string& localFile) override;
    void RemoveFile(const std::string& localFile) override;
};

class TellAFriendDialog final : public DialogWindow, public ITellAFriendView {
public:
    TellAFriendDialog(IDownloader& downloader, const SettingsStore& settings, IMessageBox& messages)
        : presenter_(*this, downloader, settings, messages) {}
    bool Create(HWND owner) override;

    std::string Field(int index) const override;
    void Hide() override { ::ShowWindow(hwnd(), SW_HIDE); }

private:
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
    TellAFriendPresenter presenter_;
    UniqueFont arial9_;
    UniqueBrush grey_;
};

}  // namespace zemla::win
