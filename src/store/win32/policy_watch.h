#pragma once
// Tells the program when an administrator's policies change, as the browsers'
// own dynamic refresh does: a worker waits on registry change notifications
// for the machine's and the user's policy keys, and the program re-reads its
// policies on its own thread a moment later (once for a burst of writes).
#include <windows.h>

#include <functional>
#include <thread>

#include "platform/ui_queue.h"
#include "platform/win32/unique_handle.h"

namespace zemla::win {

class PolicyWatch {
public:
    // `changed` runs on the user-interface thread, through `ui`.
    PolicyWatch(IUiQueue& ui, std::function<void()> changed);
    ~PolicyWatch();
    PolicyWatch(const PolicyWatch&) = delete;
    PolicyWatch& operator=(const PolicyWatch&) = delete;

    // How long the watch waits for the rest of a burst of writes.
    static constexpr DWORD kSettleMs = 250;

private:
    void Run();

    IUiQueue& ui_;
    std::function<void()> changed_;
    UniqueHandle<HANDLE, &::CloseHandle> stop_;
    std::thread worker_;
};

}  // namespace zemla::win
