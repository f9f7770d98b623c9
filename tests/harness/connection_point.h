#pragma once
// One outgoing event interface of a stand-in object: the sinks connected to
// it, and raising an event to each of them as a browser or the shell does.
#include <windows.h>
#include <olectl.h>
#include <ocidl.h>

#include <utility>
#include <vector>

#include "com_object.h"
#include "platform/win32/com.h"

namespace zemla::test {

class EventPoint final : public ComObject<IConnectionPoint> {
public:
    EventPoint(const IID& events, IConnectionPointContainer* container)
        : events_(events), container_(container) {}

    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override {
        if (!iid) return E_POINTER;
        *iid = events_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** out) override {
        if (!out) return E_POINTER;
        *out = container_;
        if (container_) container_->AddRef();
        return container_ ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override {
        if (!sink || !cookie) return E_POINTER;
        win::ComPtr<IDispatch> dispatch;
        if (FAILED(sink->QueryInterface(IID_IDispatch, dispatch.put_void()))) return CONNECT_E_CANNOTCONNECT;
        *cookie = ++lastCookie_;
        sinks_.emplace_back(*cookie, std::move(dispatch));
        ++advised;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override {
        for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
            if (it->first == cookie) {
                const auto sink = std::move(it->second);  // released after the list is whole again
                sinks_.erase(it);
                return S_OK;
            }
        }
        return CONNECT_E_NOCONNECTION;
    }
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

    int advised = 0;  // connections made over this point's life

    // The container's end: it is no longer there to hand out.
    void Orphan() { container_ = nullptr; }
    std::size_t Count() const { return sinks_.size(); }
    // The sinks as they are now; a copy, since raising an event calls out.
    std::vector<win::ComPtr<IDispatch>> Sinks() const {
        std::vector<win::ComPtr<IDispatch>> out;
        for (const auto& s : sinks_) out.push_back(s.second);
        return out;
    }
    // Raises `id` with `args` (last argument first, as Invoke takes them) to
    // every sink; the result of the last call.
    HRESULT Raise(DISPID id, VARIANT* args, UINT count) {
        HRESULT last = S_OK;
        for (const auto& sink : Sinks()) {
            DISPPARAMS params{args, nullptr, count, 0};
            last = sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr,
                                nullptr, nullptr);
        }
        return last;
    }

private:
    IID events_;
    IConnectionPointContainer* container_;  // not counted: it owns this point
    std::vector<std::pair<DWORD, win::ComPtr<IDispatch>>> sinks_;
    DWORD lastCookie_ = 0;
};

}  // namespace zemla::test
