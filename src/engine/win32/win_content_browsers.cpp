#include "engine/win32/win_content_browsers.h"

#include <exdisp.h>
#include <oleacc.h>
#include <servprov.h>

#include <algorithm>

#include "engine/win32/win_browser.h"

namespace zemla::win {
namespace {

constexpr wchar_t kContentClass[] = L"Internet Explorer_Server";

bool IsContentWindow(HWND window) {
    wchar_t name[64] = {};
    return ::GetClassNameW(window, name, 64) && std::wcscmp(name, kContentClass) == 0;
}

BOOL CALLBACK CollectChild(HWND window, LPARAM found) {
    if (IsContentWindow(window)) reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
    return TRUE;
}

BOOL CALLBACK CollectTop(HWND window, LPARAM found) {
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    if (process == ::GetCurrentProcessId()) return TRUE;
    if (IsContentWindow(window)) reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
    ::EnumChildWindows(window, &CollectChild, found);
    return TRUE;
}

}  // namespace

WinContentBrowsers::WinContentBrowsers(std::chrono::milliseconds timeout, std::chrono::milliseconds retry)
    : message_(::RegisterWindowMessageW(L"WM_HTML_GETOBJECT")), timeout_(timeout), retry_(retry) {}

std::vector<HWND> WinContentBrowsers::Scan() {
    std::vector<HWND> found;
    ::EnumWindows(&CollectTop, reinterpret_cast<LPARAM>(&found));
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

std::shared_ptr<IBrowser> WinContentBrowsers::Reach(HWND content) const {
    // Every step into the other program has a short time-out: a program
    // that does not answer costs that much, and is asked again later.
    DWORD_PTR result = 0;
    if (!::SendMessageTimeoutW(content, message_, 0, 0, SMTO_ABORTIFHUNG, static_cast<UINT>(timeout_.count()),
                               &result) ||
        result == 0) {
        return nullptr;
    }
    ComPtr<IDispatch> document;
    if (FAILED(::ObjectFromLresult(result, IID_IDispatch, 0, document.put_void())) || !document) return nullptr;
    auto services = document.As<IServiceProvider>();
    if (!services) return nullptr;
    ComPtr<IWebBrowser2> browser;
    if (FAILED(services->QueryService(IID_IWebBrowserApp, IID_IWebBrowser2, browser.put_void())) || !browser) {
        return nullptr;
    }
    return std::make_shared<WinBrowser>(std::move(browser));
}

std::vector<std::shared_ptr<IBrowser>> WinContentBrowsers::Browsers() {
    const std::vector<HWND> open = Scan();
    // Windows gone are forgotten; one that comes back is asked afresh.
    std::erase_if(known_, [&](const auto& entry) { return !std::binary_search(open.begin(), open.end(), entry.first); });
    std::vector<std::shared_ptr<IBrowser>> browsers;
    const ULONGLONG now = ::GetTickCount64();
    for (const HWND window : open) {
        Known& known = known_[window];
        if (!known.browser && now >= known.retryAt) {
            known.browser = Reach(window);
            if (!known.browser) known.retryAt = ::GetTickCount64() + static_cast<ULONGLONG>(retry_.count());
        }
        if (known.browser) browsers.push_back(known.browser);
    }
    return browsers;
}

}  // namespace zemla::win
