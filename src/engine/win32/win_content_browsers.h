#pragma once
// Browsers hosted by other programs (HTML applications, the engine in
// another browser's compatibility tabs): found by their content windows of
// class "Internet Explorer_Server", which answer "WM_HTML_GETOBJECT" with the
// page's document; the document's service provider gives the browser.
//
// Another program may stop answering at any step, and the watch of every
// other browser must go on meanwhile. So the message is sent without
// waiting for its answer, and each content window that answers with a
// document has a worker of its own, in the process's multithreaded
// apartment: it reaches the browser and makes every later call into it. A
// browser is handed to the program's thread only once it has answered; a
// window still being reached is passed over. The program's thread waits for
// a call into a hosted browser at most a set time (a second), and a browser
// still busy with an earlier call fails the next at once.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include "engine/browser_ports.h"
#include "engine/host_program.h"

namespace zemla::win {

class ContentLane;
struct ContentReach;
class HostedBrowser;
struct ProxyParking;

class WinContentBrowsers final : public IContentBrowsers {
public:
    // How long a content window that answered without a browser (or could
    // not be sent the message) waits before it is asked again, and how long
    // the program's thread waits for any call into a hosted browser.
    explicit WinContentBrowsers(std::chrono::milliseconds retry = std::chrono::seconds(10),
                                std::chrono::milliseconds callLimit = std::chrono::seconds(1));
    ~WinContentBrowsers() override;
    WinContentBrowsers(const WinContentBrowsers&) = delete;
    WinContentBrowsers& operator=(const WinContentBrowsers&) = delete;

    // The content windows of other processes open now, in handle order.
    static std::vector<HWND> Scan();
    // The workers' threads running now, in this process.
    static int RunningWorkers();
    // The browsers of the open content windows that have answered. Starts
    // reaching the windows not asked yet or due to be asked again, and
    // waits for none of them.
    std::vector<std::shared_ptr<IBrowser>> Browsers() override;
    // A reach has ended since the last Browsers(), a window is due to be
    // asked again, or a browser lost its events by not answering in time:
    // reading the browsers again may find more, or fewer.
    bool HasNews() const;
    // At the end: any hosted program may have stopped answering, whether or
    // not a call to it timed out, and letting go of a proxy calls it. From
    // now on nothing held of a hosted browser is let go of. True when this
    // thread ever held one: undoing its apartment would let go of them.
    bool LeaveAllToTheEnd();

private:
    struct Known {
        std::shared_ptr<ContentLane> lane;    // its worker, from the first reach on
        std::shared_ptr<ContentReach> reach;  // the reach running or not taken yet
        std::shared_ptr<HostedBrowser> browser;  // once it answered
        ULONGLONG retryAt = 0;
        DWORD thread = 0;  // the window's, when it was first seen
    };
    void Forget(Known& known);

    std::map<HWND, Known> known_;
    std::shared_ptr<std::atomic<bool>> news_;
    std::shared_ptr<ProxyParking> parking_;
    // Shared with the workers, which name each window's program.
    std::shared_ptr<HostPrograms> programs_;
    UINT message_;
    std::chrono::milliseconds retry_, callLimit_;
};

}  // namespace zemla::win
