#include "ui/win32/win_message_box.h"

#include "platform/win32/wide.h"

namespace zemla::win {
namespace {

UINT IconFlag(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Question: return MB_ICONQUESTION;
        case MessageIcon::Critical: return MB_ICONSTOP;
        case MessageIcon::Exclamation: return MB_ICONEXCLAMATION;
        case MessageIcon::Information: break;
    }
    return MB_ICONINFORMATION;
}

// The dialog in front, so that its questions come up over it.
HWND ActiveOwner(HWND fallback) {
    const HWND active = ::GetActiveWindow();
    return active ? active : fallback;
}

}  // namespace

bool WinMessageBox::AskYesNo(std::string_view text, std::string_view title, MessageIcon icon) {
    return ::MessageBoxW(ActiveOwner(owner_), Widen(text).c_str(), Widen(title).c_str(),
                         MB_YESNO | IconFlag(icon)) == IDYES;
}

void WinMessageBox::Inform(std::string_view text, std::string_view title, MessageIcon icon) {
    ::MessageBoxW(ActiveOwner(owner_), Widen(text).c_str(), Widen(title).c_str(), MB_OK | IconFlag(icon));
}

}  // namespace zemla::win
