#pragma once
// "Policies": what the organisation set, each policy in force with its value
// and where it came from, each pattern under its list, and each pattern that
// was skipped with the reason. Read-only; shown afresh when the policies
// change while it is open.
#include <windows.h>

#include <vector>

#include "shell/policy_rows.h"
#include "ui/win32/dialog_host.h"
#include "ui/win32/list_view.h"

namespace zemla::win {

namespace PoliciesId {
inline constexpr int Intro = 601;
inline constexpr int List = 602;
inline constexpr int Close = 603;
}  // namespace PoliciesId

class PoliciesDialog final : public DialogWindow {
public:
    // `policies` is the program's own, read again in place when they change.
    explicit PoliciesDialog(const Policies& policies) : policies_(policies) {}
    bool Create(HWND owner) override;
    void Refresh();
    const std::vector<PolicyRow>& Rows() const { return rows_; }

private:
    LRESULT DialogMessage(UINT msg, WPARAM wp, LPARAM lp) override;
    void AfterLayOut() override;
    const Policies& policies_;
    std::vector<PolicyRow> rows_;
    VirtualListView list_;
};

}  // namespace zemla::win
