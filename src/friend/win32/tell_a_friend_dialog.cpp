#include "friend/win32/tell_a_friend_dialog.h"

#include <urlmon.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/win32/com.h"
#include "platform/win32/system_library.h"
#include "platform/win32/wide.h"
#include "ui/win32/controls.h"
#include "ui/win32/palette.h"

namespace zemla::win {
namespace {

constexpr COLORREF kFieldBack = Bgr(0x00808080);

// Stops a download as soon as it reports progress once the program ends.
class StopWhenAsked final : public IBindStatusCallback {
public:
    explicit StopWhenAsked(std::shared_ptr<WinRequestSender::Shared> shared) : shared_(std::move(shared)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IBindStatusCallback) {
            *out = static_cast<IBindStatusCallback*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (!left) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE OnStartBinding(DWORD, IBinding*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetPriority(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnLowResource(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnProgress(ULONG, ULONG, ULONG, LPCWSTR) override {
        const std::lock_guard lock(shared_->mutex);
        return shared_->stopping ? E_ABORT : S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnStopBinding(HRESULT, LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetBindInfo(DWORD*, BINDINFO*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

private:
    std::shared_ptr<WinRequestSender::Shared> shared_;
    std::atomic<ULONG> refs_{1};
};

bool Download(const std::wstring& url, const std::shared_ptr<WinRequestSender::Shared>& shared) {
    wchar_t folder[MAX_PATH + 1];
    wchar_t scratch[MAX_PATH + 1];
    if (!::GetTempPathW(MAX_PATH + 1, folder) || !::GetTempFileNameW(folder, L"zem", 0, scratch)) return false;
    const ComApartment com(COINIT_MULTITHREADED);
    auto callback = ComPtr<StopWhenAsked>::Attach(new StopWhenAsked(shared));
    static const auto download = SystemFunction<decltype(::URLDownloadToFileW)>(L"urlmon.dll", "URLDownloadToFileW");
    const bool sent = download && download(nullptr, url.c_str(), scratch, 0, callback.get()) == S_OK;
    ::DeleteFileW(scratch);  // the answer is never read
    return sent;
}

}  // namespace

WinRequestSender::WinRequestSender(IUiQueue& ui) { shared_->ui = &ui; }

WinRequestSender::~WinRequestSender() {
    std::unique_lock lock(shared_->mutex);
    shared_->stopping = true;
    shared_->ui = nullptr;
    shared_->idle.wait_for(lock, std::chrono::seconds(3), [&] { return shared_->running == 0; });
}

void WinRequestSender::Send(const std::string& url, std::function<void(bool sent)> done) {
    {
        const std::lock_guard lock(shared_->mutex);
        ++shared_->running;
    }
    std::thread([shared = shared_, url = Widen(url), done = std::move(done)]() mutable {
        const bool sent = Download(url, shared);
        const std::lock_guard lock(shared->mutex);
        if (shared->ui) shared->ui->Post([done = std::move(done), sent] { done(sent); });
        --shared->running;
        shared->idle.notify_all();
    }).detach();
}

bool TellAFriendDialog::Create(HWND owner) {
    std::vector<ControlSpec> controls{
        {FriendId::Intro, L"STATIC",
         L"Thanks for wanting to tell a friend about the Fendrel. Please fill out the fields below to tell your "
         L"friend about us!",
         SS_LEFT | SS_NOPREFIX, {360, 240, 4575, 735}},
    };
    const wchar_t* labels[] = {L"Your &name:", L"Friend's n&ame:", L"Friend's &e-mail address:"};
    const int labelTops[] = {1080, 1560, 2040};
    const int fieldTops[] = {1080, 1560, 2115};
    for (int i = 0; i < 3; ++i) {
        // Each label before its box: it names the box and its mnemonic
        // reaches it.
        controls.push_back({FriendId::FirstLabel + i, L"STATIC", labels[i], SS_LEFT,
                            {360, labelTops[i], 1260, i == 2 ? 480 : 255}});
        controls.push_back({FriendId::FirstText + i, L"EDIT", L"", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP,
                            {1680, fieldTops[i], 3255, 330}, 0, Fit::None});
    }
    controls.push_back({FriendId::Status, L"STATIC", L"", SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE,
                        {360, 2520, 3135, 375}, 0, Fit::Caption, {L"Sending your message\u2026"}});
    controls.push_back({FriendId::Tell, L"BUTTON", L"Tell my friend!", BS_OWNERDRAW | WS_TABSTOP,
                        {3600, 2520, 1335, 375}});
    if (!CreateTool(owner, L"ZemlaFriend", L"Tell A Friend", {0, 0, 5205, 3060}, std::move(controls),
                    {{L"Arial", 9}})) {
        return false;
    }
    defaultButton_ = FriendId::Tell;
    return true;
}

std::string TellAFriendDialog::Field(int index) const {
    return Narrow(WindowText(form_.Control(FriendId::FirstText + index)));
}

void TellAFriendDialog::SetSending(bool sending) {
    ::EnableWindow(form_.Control(FriendId::Tell), !sending);
    if (form_.SetText(FriendId::Status, sending ? L"Sending your message\u2026" : L"")) LayOut();
    if (!sending) ::SetFocus(form_.Control(FriendId::Tell));
}

LRESULT TellAFriendDialog::DialogMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CTLCOLOREDIT: {
            // White on grey, or the user's own colours in high contrast.
            const HDC dc = reinterpret_cast<HDC>(wp);
            const COLORREF back = Shade(kFieldBack, COLOR_WINDOW);
            ::SetTextColor(dc, Shade(RGB(255, 255, 255), COLOR_WINDOWTEXT));
            ::SetBkColor(dc, back);
            grey_.reset(::CreateSolidBrush(back));
            return reinterpret_cast<LRESULT>(grey_.get());
        }
        case WM_CTLCOLORSTATIC:
            ::SetBkMode(reinterpret_cast<HDC>(wp), TRANSPARENT);
            ::SetTextColor(reinterpret_cast<HDC>(wp), ::GetSysColor(COLOR_BTNTEXT));
            return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
        case WM_DRAWITEM:
            DrawColouredButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lp), kDialogButtonColour, form_.Font(0),
                               true);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wp) == FriendId::Tell && HIWORD(wp) == BN_CLICKED) presenter_.OnTell();
            return 0;
        case WM_CLOSE:
            ::DestroyWindow(hwnd());
            return 0;
        case WM_DESTROY:
            presenter_.OnClosed();
            return 0;
        default: return Default(msg, wp, lp);
    }
}

}  // namespace zemla::win
