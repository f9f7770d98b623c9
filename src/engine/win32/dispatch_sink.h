#pragma once
// Base for the event sinks: a minimal IDispatch whose Invoke is a DISPID
// switch in the derived class, and a connection that unadvises on its end.
#include <windows.h>
#include <ocidl.h>

#include <atomic>

#include "engine/browser_ports.h"
#include "engine/event_args.h"
#include "platform/win32/com.h"

namespace zemla::win {

class DispatchSink : public IDispatch {
public:
    explicit DispatchSink(const IID& events) : events_(events) {}
    virtual ~DispatchSink() = default;

    // The portable side has ended: later events are dropped.
    virtual void Detach() = 0;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == events_) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;  // COM's own lifetime rule
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count) *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }

private:
    const IID events_;
    std::atomic<ULONG> refs_{1};
};

// A live connection of a sink to an object's connection point.
class ConnectionPointSubscription final : public ISubscription {
public:
    ConnectionPointSubscription(ComPtr<IConnectionPoint> point, DWORD cookie,
                                ComPtr<DispatchSink> sink)
        : point_(std::move(point)), cookie_(cookie), sink_(std::move(sink)) {}
    ~ConnectionPointSubscription() override {
        sink_->Detach();
        point_->Unadvise(cookie_);
    }

private:
    ComPtr<IConnectionPoint> point_;
    DWORD cookie_;
    ComPtr<DispatchSink> sink_;
};

// Connects `sink` to `source`'s connection point for `events`; nothing on
// failure. Takes over the caller's reference to the sink.
Subscription Connect(IUnknown* source, const IID& events, DispatchSink* sink);

// A call's arguments described for the portable reading (engine/
// event_args.h): each VARIANT's tag, whether its pointer is null, a text's
// or an array's size, and the VARIANTs its references lead to.
CallShape DescribeCall(const DISPPARAMS* params);

// One argument the reading admitted, as a portable value (a byte array
// becomes text). Only for a read of DescribeCall(params).
EventValue ReadArg(const DISPPARAMS& params, const ArgRead& read);
// Cancel, for a read that admitted it.
VARIANT_BOOL* CancelRef(const DISPPARAMS& params, const ArgRead& read);

}  // namespace zemla::win
