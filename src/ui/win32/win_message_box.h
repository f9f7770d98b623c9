#pragma once
#include <windows.h>

#include "ui/message_box.h"

namespace zemla::win {

// MessageBoxW, owned by the program's window in front.
class WinMessageBox final : public IMessageBox {
public:
    explicit WinMessageBox(HWND& owner) : owner_(owner) {}
    bool AskYesNo(std::string_view text, std::string_view title, MessageIcon icon) override;
    void Inform(std::string_view text, std::string_view title, MessageIcon icon) override;

private:
    HWND& owner_;  // the main window may be made after the message boxes
};

}  // namespace zemla::win
