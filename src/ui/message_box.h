#pragma once
// Message boxes, as the program's logic asks its questions and tells its
// outcomes.
#include <string_view>

namespace zemla {

enum class MessageIcon { Information, Question, Critical, Exclamation };

class IMessageBox {
public:
    virtual ~IMessageBox() = default;
    // Yes and No buttons; true for Yes.
    virtual bool AskYesNo(std::string_view text, std::string_view title, MessageIcon icon) = 0;
    // An OK button.
    virtual void Inform(std::string_view text, std::string_view title, MessageIcon icon) = 0;
};

}  // namespace zemla
