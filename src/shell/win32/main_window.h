#pragma once
// frmMain: the program's main window, a thin view over MainPresenter.
#include <windows.h>

#include <functional>
#include <string>

#include "platform/win32/unique_handle.h"
#include "shell/main_presenter.h"
#include "shell/win32/tray_menu.h"
#include "ui/win32/dialog_host.h"
#include "ui/win32/form.h"
#include "ui/win32/window.h"

namespace zemla::win {

// Control identifiers, for tests that drive the window.
namespace MainId {
inline constexpr int FirstOption = 100;  // + Option
inline constexpr int TellAFriend = 120;
inline constexpr int Command1 = 121;
inline constexpr int Label1 = 122;
inline constexpr int Label2 = 123;
inline constexpr int Label3 = 124;
inline constexpr int Label4 = 125;
inline constexpr int Label5 = 126;
inline constexpr int Blocked = 127;
inline constexpr int Policies = 128;
inline constexpr int FirstPicture = 130;  // + 0..3
inline constexpr int FirstLock = 140;     // + Option: "Set by your organisation"
inline constexpr int ActivationLock = 150;
}  // namespace MainId

inline constexpr const wchar_t* kSetByOrganisation = L"Set by your organisation";

inline constexpr UINT_PTR kFlashTimerId = 1;
inline constexpr UINT_PTR kContentTimerId = 2;  // the look for other programs' browser windows

class MainWindow final : public Window, public IMainView {
public:
    MainWindow(HICON icon, DialogHost& dialogs);
    void SetPresenter(MainPresenter* presenter) { presenter_ = presenter; }
    bool Create();

    std::function<void()> onFlashTick;
    std::function<void()> onTaskbarCreated;
    std::function<void()> onEndSession;
    std::function<void()> onExitRequest;
    std::function<void()> onContentTick;
    // `message`, posted by a second copy of the program, shows this window.
    void AcceptShowRequests(UINT message);
    // The message another program (the uninstaller) sends to end this one
    // without a question; the presenter and then onExitRequest hear it first.
    void AcceptExitRequests(UINT message) { exitRequest_ = message; }
    TrayMenu& Menu() { return menu_; }
    HICON Icon() const { return icon_; }
    // The picture buttons' places, in client pixels (for tests).
    RECT PictureRect(int index) const;
    // Whether the controls exist yet: a start into the notification area
    // makes none until the window is first shown.
    bool Built() const { return built_; }
    int Dpi() const { return dpi_; }

    // IMainView
    void SetOptionChecked(Option option, bool checked) override;
    bool OptionChecked(Option option) const override;
    void HidePopupOption() override;
    void SetActivation(std::string_view caption, bool active) override;
    void SetMenuActivateChecked(bool checked) override { menu_.SetActivateChecked(checked); }
    void SetOptionLocked(Option option, bool locked) override;
    void SetActivationLocked(bool locked) override;
    void SetOffered(Offer what, bool offered) override;
    void ShowPoliciesButton(bool shown) override;
    void SetHighlight(int index) override;
    void ShowNormal() override;
    void Hide() override { ::ShowWindow(hwnd(), SW_HIDE); }
    void SetNormalState() override;
    bool IsMinimized() const override { return ::IsIconic(hwnd()); }
    void SetTopMost(bool topMost) override;
    void OpenTrayMenu() override;
    void OpenDialog(Dialog dialog, bool modal) override;
    void CloseDialog(Dialog dialog) override;
    void CloseOtherWindows() override { dialogs_.CloseAll(); }
    void RequestClose() override { ::SendMessageW(hwnd(), WM_CLOSE, 0, 0); }

private:
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
    // Makes the controls, their fonts and their layout, and gives them what
    // the presenter set meanwhile.
    void Build();
    void LayOut();
    void Paint(HDC dc);
    void OnMouseMove(POINT p);
    LRESULT OnColour(HDC dc, HWND control);
    static LRESULT CALLBACK PictureProc(HWND button, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR index,
                                        DWORD_PTR self);
    HWND Item(int id) const { return form_.Control(id); }
    // Greys a control and shows the words beside it, or takes both back.
    void ShowLock(int control, int label, bool locked);
    void ApplyLock(int control, int label, bool locked);
    void ApplyOffers();

    MainPresenter* presenter_ = nullptr;
    HICON icon_;
    DialogHost& dialogs_;
    TrayMenu menu_;
    Form form_;
    KeyboardFocus focus_;
    int dpi_ = 96;
    int highlight_ = kNoHighlight;
    bool active_ = true;
    // What the controls show, kept also while they do not exist.
    bool built_ = false;
    bool checked_[kOptionCount] = {};
    bool optionLocked_[kOptionCount] = {};
    bool popupHidden_ = false;
    bool activationLocked_ = false;
    bool friendOffered_ = true;
    bool cleanersOffered_ = true;
    bool policiesShown_ = false;
    std::wstring activationCaption_ = L"&DEACTIVATE";
    UINT taskbarCreated_ = 0;
    UINT showRequest_ = 0;
    UINT exitRequest_ = 0;
    // Painted areas, in client pixels, from the last layout.
    RECT banner_{}, title_{}, column_{}, status_{};
    UniqueBrush face_, yellow_, statusBrush_;
};

}  // namespace zemla::win
