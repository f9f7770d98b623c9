#pragma once
// The browser helper object: the browser makes one per tab, on the tab's
// thread, and hands it the tab's browser through IObjectWithSite::SetSite;
// SetSite(NULL) as the tab closes.
#include <windows.h>
#include <ocidl.h>

#include <atomic>
#include <memory>

namespace zemla::win {

// Objects alive and locks held in the DLL: it unloads only when both are 0.
std::atomic<long>& HelperModuleUsers();

class HelperObject final : public IObjectWithSite {
public:
    HelperObject();
    ~HelperObject();
    HelperObject(const HelperObject&) = delete;
    HelperObject& operator=(const HelperObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE SetSite(IUnknown* site) override;
    HRESULT STDMETHODCALLTYPE GetSite(REFIID riid, void** out) override;

private:
    struct Tab;
    std::atomic<ULONG> refs_{1};
    IUnknown* site_ = nullptr;
    std::unique_ptr<Tab> tab_;
};

}  // namespace zemla::win
