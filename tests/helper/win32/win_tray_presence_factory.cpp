// The real adapter, over the helpers' pipe served by this process.
#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/win32/helper_pipe.h"
#include "platform/win32/ui_queue.h"
#include "tray_presence_contract.h"

namespace zemla::test {
namespace {

struct NoEffects final : IHelperEffects {
    void Blocked(const PopupRequest&, Reason) override {}
    void Remember(const PromptSubject&, RuleScope, bool) override {}
};

struct Served {
    // A name of this test's own: a program running in the prefix keeps its pipe.
    std::wstring name = win::HelperPipeName() + L" presence " + std::to_wstring(::GetCurrentProcessId());
    win::UiQueue ui;
    NoEffects effects;
    std::optional<win::HelperPipeServer> server;
    std::optional<win::WinHelperPipe> helper;
};

}  // namespace

ContractTray MakeContractTray() {
    auto served = std::make_shared<Served>();
    ContractTray t;
    t.presence = std::make_unique<win::WinTrayPresence>(served->name);
    t.start = [served] { served->server.emplace(served->ui, served->effects, served->name); };
    t.end = [served] { served->server.reset(); };
    t.join = [served] {
        served->helper.emplace(served->name);
        HelperMessage asking;
        asking.kind = HelperMessageKind::Asking;
        asking.page = "http://page.example/";
        (void)served->helper->Send(EncodeHelperMessage(asking).value());
    };
    t.leave = [served] { served->helper.reset(); };
    return t;
}

}  // namespace zemla::test
