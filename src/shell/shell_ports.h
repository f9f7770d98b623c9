#pragma once
// What the main window's logic drives: the window itself, the tray icon and
// the dialogs.
#include <string>
#include <string_view>

namespace zemla {

// The six option boxes, top to bottom.
enum class Option { Start, Action, Sound, Log, AlwaysOnTop, Popup, Clicks, Programs };
inline constexpr int kOptionCount = 8;

// The dialogs the main window and the tray menu open.
enum class Dialog { Alerts, List, Cookies, History, TellAFriend, Blocked, Policies };

// What an organisation may take off the menu and the window.
enum class Offer { TellAFriend, Cleaners };

// Where the pointer is, for the picture buttons' highlight.
enum class PointerPlace { PictureButton, ColumnBackground, WindowBackground, Elsewhere };

inline constexpr int kNoHighlight = -1;

class IMainView {
public:
    virtual ~IMainView() = default;
    // Sets a box without running its click handling.
    virtual void SetOptionChecked(Option option, bool checked) = 0;
    virtual bool OptionChecked(Option option) const = 0;
    virtual void HidePopupOption() = 0;
    // Command1's caption, and the status word "ACTIVATED"/"DEACTIVATED".
    virtual void SetActivation(std::string_view caption, bool active) = 0;
    virtual void SetMenuActivateChecked(bool checked) = 0;
    // A box whose value the organisation set: greyed, "Set by your
    // organisation" beside it.
    virtual void SetOptionLocked(Option option, bool locked) = 0;
    // The switch, when the organisation keeps blocking on: greyed, in the
    // window and in the tray menu, with the same words beside it.
    virtual void SetActivationLocked(bool locked) = 0;
    // Tell A Friend or the cleaners, offered or not: their buttons and menu
    // items greyed.
    virtual void SetOffered(Offer what, bool offered) = 0;
    // The way to the list of policies in force: shown while any is set.
    virtual void ShowPoliciesButton(bool shown) = 0;
    // Which picture button shows its highlighted twin, or kNoHighlight.
    virtual void SetHighlight(int index) = 0;
    virtual void ShowNormal() = 0;
    virtual void Hide() = 0;
    virtual void SetNormalState() = 0;
    virtual bool IsMinimized() const = 0;
    virtual void SetTopMost(bool topMost) = 0;
    virtual void OpenTrayMenu() = 0;
    virtual void OpenDialog(Dialog dialog, bool modal) = 0;
    // Closes that dialog if it is open.
    virtual void CloseDialog(Dialog dialog) = 0;
    // Closes every other window of the program (dialogs, the tray menu).
    virtual void CloseOtherWindows() = 0;
    // Asks the main window to close; runs the close rule before returning.
    virtual void RequestClose() = 0;
};

class ITrayIcon {
public:
    virtual ~ITrayIcon() = default;
    virtual bool RunningInTray() const = 0;
    virtual void ShowIcon() = 0;
    virtual void RemoveIcon() = 0;
    virtual void ChangeToolTip(std::string_view tip) = 0;
};

// The tray icon's flash after a block (enables the flash timer).
class IFlash {
public:
    virtual ~IFlash() = default;
    virtual void Enable() = 0;
};

// Opens a document with the program the system associates with it.
class IShellOpen {
public:
    virtual ~IShellOpen() = default;
    virtual void Open(const std::string& file, const std::string& folder) = 0;
};

// The tray menu's items, top to bottom, separators included.
enum class MenuItem {
    Friend = 0, Cookies = 2, History = 3, MainScreen = 5, Prefs = 6, List = 7, Blocked = 8,
    Activate = 9, Help = 10, Exit = 12,
};

}  // namespace zemla
