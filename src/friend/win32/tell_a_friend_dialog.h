#pragma once
// frmTellAFriend ("Tell A Friend").
#include <condition_variable>
#include <memory>
#include <mutex>

#include "friend/tell_a_friend.h"
#include "platform/ui_queue.h"
#include "platform/win32/unique_handle.h"
#include "ui/win32/dialog_host.h"

namespace zemla::win {

namespace FriendId {
inline constexpr int FirstText = 501;  // + 0..2
inline constexpr int Tell = 510;
inline constexpr int Status = 511;
inline constexpr int Intro = 512;
inline constexpr int FirstLabel = 520;  // + 0..2
}  // namespace FriendId

// URLDownloadToFile on a thread of its own, into a scratch file in the
// user's temporary folder that is deleted before the answer is handed back
// through `ui`. At its end (the program's) it stops what is out as soon as
// the download lets it and waits a moment for it; a request still out after
// that touches nothing of the program.
class WinRequestSender final : public IRequestSender {
public:
    explicit WinRequestSender(IUiQueue& ui);
    ~WinRequestSender() override;
    WinRequestSender(const WinRequestSender&) = delete;
    WinRequestSender& operator=(const WinRequestSender&) = delete;

    void Send(const std::string& url, std::function<void(bool sent)> done) override;

    struct Shared {
        std::mutex mutex;
        std::condition_variable idle;
        IUiQueue* ui = nullptr;
        bool stopping = false;
        int running = 0;
    };

private:
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

class TellAFriendDialog final : public DialogWindow, public ITellAFriendView {
public:
    TellAFriendDialog(IRequestSender& sender, const SettingsStore& settings, IMessageBox& messages)
        : presenter_(*this, sender, settings, messages) {}
    bool Create(HWND owner) override;

    std::string Field(int index) const override;
    void Hide() override { ::ShowWindow(hwnd(), SW_HIDE); }
    void SetSending(bool sending) override;

private:
    LRESULT DialogMessage(UINT msg, WPARAM wp, LPARAM lp) override;
    TellAFriendPresenter presenter_;
    UniqueBrush grey_;
};

}  // namespace zemla::win
