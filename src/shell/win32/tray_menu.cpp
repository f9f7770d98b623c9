#include "shell/win32/tray_menu.h"

#include "shell/win32/art.h"

namespace zemla::win {
namespace {

constexpr UINT kFirstCommand = 1000;

struct ItemSpec {
    const wchar_t* caption;  // nullptr: separator
    int unticked, ticked;    // pictures, 0 for none
};
constexpr ItemSpec kItems[] = {
    {L"Tell a Friend", 1, 1}, {nullptr, 0, 0},
    {L"Delete Cookies", 2, 2}, {L"Delete History", 3, 3}, {nullptr, 0, 0},
    {L"Show Main Screen", 4, 4}, {L"Display Popup Preferences", 5, 5}, {L"Show Popup List", 6, 6},
    {L"Show Blocked Pop-Ups", 6, 6},
    {L"Activate", 7, 8}, {L"Help", 9, 9}, {nullptr, 0, 0},
    {L"Exit", 10, 10},
};

}  // namespace

TrayMenu::TrayMenu() {
    Register(L"ZemlaTrayMenu", nullptr, nullptr);
    CreateAs(L"ZemlaTrayMenu", L"Form1", WS_OVERLAPPEDWINDOW, 0, 100, 100, nullptr);

    bar_ = ::CreateMenu();
    HMENU options = ::CreatePopupMenu();
    UINT id = kFirstCommand;
    for (const auto& item : kItems) {
        if (item.caption) {
            ::AppendMenuW(options, MF_STRING, id, item.caption);
        } else {
            ::AppendMenuW(options, MF_SEPARATOR, id, nullptr);
        }
        ++id;
    }
    ::AppendMenuW(bar_, MF_POPUP, reinterpret_cast<UINT_PTR>(options), L"");
    ::SetMenu(hwnd(), bar_);

    // Item pictures by command: the first item's identifier plus position.
    const int size = ::GetSystemMetrics(SM_CXMENUCHECK);
    for (int i = 0; i < 10; ++i) pictures_[i] = MakeMenuPicture(i + 1, size);
    const HMENU drop = ::GetSubMenu(::GetMenu(hwnd()), 0);
    const UINT first = ::GetMenuItemID(drop, 0);
    UINT position = 0;
    for (const auto& item : kItems) {
        if (item.caption) {
            ::SetMenuItemBitmaps(::GetMenu(hwnd()), first + position, MF_BYCOMMAND,
                                 pictures_[item.unticked - 1].get(), pictures_[item.ticked - 1].get());
        }
        ++position;
    }
}

void TrayMenu::SetActivateChecked(bool checked) {
    ::CheckMenuItem(bar_, kFirstCommand + static_cast<UINT>(MenuItem::Activate),
                    MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

bool TrayMenu::ActivateChecked() const {
    return ::GetMenuState(bar_, kFirstCommand + static_cast<UINT>(MenuItem::Activate), MF_BYCOMMAND) &
           MF_CHECKED;
}

void TrayMenu::SetEnabled(MenuItem item, bool enabled) {
    ::EnableMenuItem(bar_, kFirstCommand + static_cast<UINT>(item), MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

bool TrayMenu::Enabled(MenuItem item) const {
    return !(::GetMenuState(bar_, kFirstCommand + static_cast<UINT>(item), MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED));
}

std::optional<MenuItem> TrayMenu::Popup(HWND owner) {
    POINT at{};
    ::GetCursorPos(&at);
    // Without the foreground the menu would not close on a click elsewhere.
    ::SetForegroundWindow(owner);
    const UINT chosen = static_cast<UINT>(::TrackPopupMenu(
        Options(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, owner, nullptr));
    ::PostMessageW(owner, WM_NULL, 0, 0);
    if (chosen < kFirstCommand) return std::nullopt;
    return static_cast<MenuItem>(chosen - kFirstCommand);
}

}  // namespace zemla::win
