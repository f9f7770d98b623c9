#pragma once
// frmTrayMenu: a hidden window whose menu bar's one drop-down is the menu
// that pops up at the tray icon.
#include <windows.h>

#include <array>
#include <optional>

#include "platform/win32/unique_handle.h"
#include "shell/shell_ports.h"
#include "ui/win32/window.h"

namespace zemla::win {

class TrayMenu final : public Window {
public:
    TrayMenu();
    void SetActivateChecked(bool checked);
    bool ActivateChecked() const;
    // Greys an item or gives it back; a greyed item cannot be chosen.
    void SetEnabled(MenuItem item, bool enabled);
    void SetActivateEnabled(bool enabled) { SetEnabled(MenuItem::Activate, enabled); }
    bool Enabled(MenuItem item) const;
    // Pops the menu up at the pointer, owned by `owner`; the chosen item.
    std::optional<MenuItem> Popup(HWND owner);
    HMENU Options() const { return ::GetSubMenu(bar_, 0); }

private:
    HMENU bar_ = nullptr;  // destroyed with the window
    std::array<UniqueBitmap, 10> pictures_;
};

}  // namespace zemla::win
