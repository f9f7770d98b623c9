// The prompt for a browser inside another program: it names the program and
// offers to remember the answer for it; for Internet Explorer's own windows
// it offers no program, and with the user's rules locked off no rule at all.
#include <gtest/gtest.h>
#include <windows.h>

#include "app_fixture.h"
#include "engine/win32/prompt_window.h"

namespace zemla::test {
namespace {

class PromptProgramTest : public AppTest {
protected:
    void Start(HostProgramRef program, bool rulesLocked) {
        AddBrowser("http://report.example/page");
        browser_->program = std::move(program);
        if (rulesLocked) {
            const DWORD off = 0;
            ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Policies\\Fendrel\\Zemla Pop-Ups",
                                        L"AllowUserRules", REG_DWORD, &off, sizeof off),
                      ERROR_SUCCESS);
        }
        StartApp();
        ::SendDlgItemMessageW(Main(), win::MainId::FirstOption + static_cast<int>(Option::Action), BM_CLICK, 0, 0);
    }
};

TEST_F(PromptProgramTest, AnAnswerRememberedForTheProgramDecidesItsOtherPages) {
    Start(NameHostProgram("C:\\Apps\\Viewer.exe", "Report Viewer"), false);
    int prompts = 0;
    std::wstring named, scope;
    parts().Prompt().onShown = [&](HWND prompt) {
        ++prompts;
        named = Text(::GetDlgItem(prompt, win::PromptId::Program));
        scope = Text(::GetDlgItem(prompt, win::PromptId::ForProgram));
        // Choosing the program ticks the box by itself.
        ::PostMessageW(::GetDlgItem(prompt, win::PromptId::ForProgram), BM_CLICK, 0, 0);
        ::PostMessageW(::GetDlgItem(prompt, win::PromptId::Allow), BM_CLICK, 0, 0);
    };
    EXPECT_FALSE(RequestNewWindow());
    EXPECT_EQ(named, L"In Report Viewer");
    EXPECT_EQ(scope, L"for this program (Report Viewer)");
    EXPECT_EQ(parts().Store().ReadProgramRule("c:\\apps\\viewer.exe"), BlockStatus::Allow);
    EXPECT_EQ(parts().Store().ReadRule("http://report.example/page"), kNotFound);
    EXPECT_EQ(parts().Store().ReadSiteRule("report.example"), kNotFound);

    GoTo("http://elsewhere.example/");
    EXPECT_FALSE(RequestNewWindow()) << "another site in that program: let through without asking";
    EXPECT_EQ(prompts, 1);
}

TEST_F(PromptProgramTest, NoProgramIsOfferedForInternetExplorerNorAnyRuleWhenRulesAreLockedOff) {
    struct Case {
        const char* name;
        bool program;
        bool locked;
        bool remember, forPage, forSite, forProgram, named;
    };
    const Case cases[] = {
        {"Internet Explorer's own window", false, false, true, true, true, false, false},
        {"another program, rules locked off", true, true, false, false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CleanProgramRegistry();
        Start(c.program ? NameHostProgram("C:\\Apps\\Viewer.exe", std::nullopt) : nullptr, c.locked);
        bool shown = false;
        parts().Prompt().onShown = [&](HWND prompt) {
            shown = true;
            EXPECT_EQ(::GetDlgItem(prompt, win::PromptId::Remember) != nullptr, c.remember);
            EXPECT_EQ(::GetDlgItem(prompt, win::PromptId::ForPage) != nullptr, c.forPage);
            EXPECT_EQ(::GetDlgItem(prompt, win::PromptId::ForSite) != nullptr, c.forSite);
            EXPECT_EQ(::GetDlgItem(prompt, win::PromptId::ForProgram) != nullptr, c.forProgram);
            EXPECT_EQ(::GetDlgItem(prompt, win::PromptId::Program) != nullptr, c.named);
            ::PostMessageW(::GetDlgItem(prompt, win::PromptId::Block), BM_CLICK, 0, 0);
        };
        EXPECT_TRUE(RequestNewWindow());
        EXPECT_TRUE(shown);
        app_.reset();
        Pump();
    }
}

}  // namespace
}  // namespace zemla::test
