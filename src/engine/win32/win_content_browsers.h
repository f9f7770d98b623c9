#pragma once
// Browsers hosted by other programs (HTML applications, the engine in
// another browser's compatibility tabs): found by their content windows of
// class "Internet Explorer_Server", which answer "WM_HTML_GETOBJECT" with the
// page's document; the document's service provider gives the browser.
#include <windows.h>

#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include "engine/browser_ports.h"

namespace zemla::win {

class WinContentBrowsers final : public IContentBrowsers {
public:
    // How long one content window may take to answer, and how long one that
    // did not waits before it is asked again.
    explicit WinContentBrowsers(std::chrono::milliseconds timeout = std::chrono::milliseconds(500),
                                std::chrono::milliseconds retry = std::chrono::seconds(10));

    // The content windows of other processes open now, in handle order.
    static std::vector<HWND> Scan();
    std::vector<std::shared_ptr<IBrowser>> Browsers() override;

private:
    std::shared_ptr<IBrowser> Reach(HWND content) const;

    struct Known {
        std::shared_ptr<IBrowser> browser;  // none: it did not answer
        ULONGLONG retryAt = 0;
    };
    std::map<HWND, Known> known_;
    UINT message_;
    std::chrono::milliseconds timeout_, retry_;
};

}  // namespace zemla::win
