/*
 * Supplies the contract tests with a UiQueue and a pump that keeps waiting on this thread's input
 * and dispatching its messages until the given time is up.
 */
#include <windows.h>

#include "platform/win32/ui_queue.h"
#include "ui_queue_contract.h"

namespace zemla::test {

ContractQueue MakeContractQueue() {
    return {std::make_unique<win::UiQueue>(), [](std::chrono::milliseconds time) {
                const auto end = std::chrono::steady_clock::now() + time;
                for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
                    // duration_cast rounds down, so the +1 keeps a remainder under one millisecond
                    // from becoming a zero wait that would spin without sleeping.
                    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now);
                    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left.count()) + 1, QS_ALLINPUT);
                    MSG msg;
                    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
                }
            }};
}

}  // namespace zemla::test
