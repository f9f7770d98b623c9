// The real adapter, asked about a scripted program started for the test.
#include <windows.h>

#include "cross_process.h"
#include "engine/win32/win_process_images.h"
#include "platform/win32/wide.h"
#include "process_images_contract.h"

namespace zemla::test {

ContractProcesses MakeContractProcesses() {
    ContractProcesses p;
    p.images = std::make_unique<win::WinProcessImages>();
    p.runningPath = win::Narrow(TestFolder() + L"\\scripted_host.exe");
    p.description = "Scripted Report Host";
    p.plainPath = win::Narrow(TestFolder() + L"\\scripted_browser.exe");
    auto child = std::make_shared<ChildProcess>(TestFolder() + L"\\scripted_host.exe");
    if (child->Started()) {
        (void)child->Ask("url about:blank");  // running and answering
        p.running = ::GetProcessId(child->Process());
    }
    p.end = [child] {
        child->Kill();
        ::WaitForSingleObject(child->Process(), 10000);
    };
    return p;
}

}  // namespace zemla::test
