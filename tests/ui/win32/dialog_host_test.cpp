// The dialog host: one window per kind, the top-most rule at each load, and
// a modal dialog keeping its owner waiting.
#include <gtest/gtest.h>
#include <windows.h>

#include "ui/win32/dialog_host.h"
#include "win_test_support.h"

namespace zemla::test {
namespace {

class PlainDialog final : public win::DialogWindow {
public:
    bool Create(HWND owner) override {
        return CreateTool(owner, L"ZemlaTestDialog", L"Plain", {0, 0, 1440, 720}, {}, {});
    }

private:
    LRESULT DialogMessage(UINT msg, WPARAM wp, LPARAM lp) override {
        if (msg == WM_CLOSE) {
            ::DestroyWindow(hwnd());
            return 0;
        }
        return Default(msg, wp, lp);
    }
};

bool TopMost(HWND w) { return ::GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOPMOST; }

TEST(DialogHostTest, EachKindOpensOnceAndFollowsTheTopMostRuleAtItsLoad) {
    bool onTop = false;
    int made = 0;
    win::DialogHost host([&](int) { ++made; return std::make_unique<PlainDialog>(); },
                         [&] { return onTop; });
    host.Open(1, false, nullptr);
    const HWND first = host.Find(1);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(TopMost(first));
    onTop = true;
    host.Open(1, false, nullptr);
    EXPECT_EQ(host.Find(1), first) << "the same window, shown again";
    EXPECT_FALSE(TopMost(first)) << "a dialog already open keeps its state";
    host.Open(2, false, nullptr);
    EXPECT_TRUE(TopMost(host.Find(2))) << "a dialog that loads now is top-most";
    EXPECT_EQ(made, 2);
    host.CloseAll();
    Pump();
    EXPECT_EQ(host.Find(1), nullptr);
    EXPECT_EQ(host.Find(2), nullptr);
}

}  // namespace
}  // namespace zemla::test
