#include "engine/win32/win_browser.h"

#include <exdispid.h>
#include <mshtmdid.h>
#include <mshtml.h>

#include <vector>

#include "platform/win32/web_address_win.h"
#include "platform/win32/wide.h"

namespace zemla::win {

namespace {
// HTMLDocumentEvents; MinGW's import libraries do not define it.
constexpr IID kHtmlDocumentEvents = {
    0x3050F260, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
}  // namespace

// --- arguments -----------------------------------------------------------

EventValue ToEventValue(const VARIANT& in) {
    const VARIANT* v = &in;
    if (v->vt == (VT_BYREF | VT_VARIANT)) {
        if (!v->pvarVal) return {};
        v = v->pvarVal;
    }
    switch (v->vt) {
        case VT_BSTR: return Narrow(v->bstrVal ? v->bstrVal : L"");
        case VT_BOOL: return v->boolVal != VARIANT_FALSE;
        case VT_I2: return std::int32_t{v->iVal};
        case VT_I4:
        case VT_INT: return std::int32_t{v->lVal};
        case VT_UI4:
        case VT_UINT: return static_cast<std::int32_t>(v->ulVal);
        case VT_R4: return double{v->fltVal};
        case VT_R8: return v->dblVal;
        case VT_DISPATCH:
        case VT_UNKNOWN: return ObjectRef{Identity(v->punkVal)};
        case VT_ARRAY | VT_UI1: {
            void* data = nullptr;
            if (!v->parray || FAILED(::SafeArrayAccessData(v->parray, &data))) return {};
            const ULONG size = v->parray->rgsabound[0].cElements;
            std::string bytes(static_cast<const char*>(data), size);
            ::SafeArrayUnaccessData(v->parray);
            return bytes;
        }
        default: return {};
    }
}

Subscription Connect(IUnknown* source, const IID& events, DispatchSink* rawSink) {
    auto sink = ComPtr<DispatchSink>::Attach(rawSink);
    if (!source) return nullptr;
    ComPtr<IConnectionPointContainer> container;
    if (FAILED(source->QueryInterface(IID_IConnectionPointContainer, container.put_void()))) {
        return nullptr;
    }
    ComPtr<IConnectionPoint> point;
    if (FAILED(container->FindConnectionPoint(events, point.put()))) return nullptr;
    DWORD cookie = 0;
    if (FAILED(point->Advise(sink.get(), &cookie))) return nullptr;
    return std::make_unique<ConnectionPointSubscription>(std::move(point), cookie, std::move(sink));
}

namespace {

// Arguments arrive last first: argument i of n is rgvarg[n - 1 - i].
const VARIANT* Arg(const DISPPARAMS* params, UINT count, UINT i) {
    if (!params || params->cArgs != count || !params->rgvarg) return nullptr;
    return &params->rgvarg[count - 1 - i];
}

VARIANT_BOOL* BoolRef(const VARIANT* v) {
    return v && v->vt == (VT_BYREF | VT_BOOL) ? v->pboolVal : nullptr;
}

// --- sinks ---------------------------------------------------------------

class BrowserEventSink final : public DispatchSink {
public:
    explicit BrowserEventSink(IBrowserEvents& target)
        : DispatchSink(DIID_DWebBrowserEvents2), target_(&target) {}
    void Detach() override { target_ = nullptr; }

    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                     EXCEPINFO*, UINT*) override {
        const ComPtr<DispatchSink> keepAlive(this);
        try {
            Dispatch(id, params);
        } catch (...) {
            // Nothing may cross back into the browser.
        }
        return S_OK;
    }

private:
    void Dispatch(DISPID id, const DISPPARAMS* p) {
        if (!target_) return;
        switch (id) {
            case DISPID_NEWWINDOW2: {
                VARIANT_BOOL* cancelRef = BoolRef(Arg(p, 2, 1));
                if (!cancelRef) return;
                bool cancel = *cancelRef != VARIANT_FALSE;
                target_->NewWindow2(cancel);
                *cancelRef = cancel ? VARIANT_TRUE : VARIANT_FALSE;
                return;
            }
            case DISPID_NEWWINDOW3: {
                // ppDisp, Cancel, dwFlags, bstrUrlContext, bstrUrl.
                VARIANT_BOOL* cancelRef = BoolRef(Arg(p, 5, 1));
                if (!cancelRef) return;
                const EventValue flags = ToEventValue(*Arg(p, 5, 2));
                const EventValue page = ToEventValue(*Arg(p, 5, 3));
                const EventValue destination = ToEventValue(*Arg(p, 5, 4));
                bool cancel = *cancelRef != VARIANT_FALSE;
                target_->NewWindow3(cancel, static_cast<std::uint32_t>(AsInt32(flags)),
                                    std::holds_alternative<std::string>(page) ? std::get<std::string>(page) : "",
                                    std::holds_alternative<std::string>(destination)
                                        ? std::get<std::string>(destination)
                                        : "");
                *cancelRef = cancel ? VARIANT_TRUE : VARIANT_FALSE;
                return;
            }
            case DISPID_BEFORENAVIGATE2: {
                VARIANT_BOOL* cancelRef = BoolRef(Arg(p, 7, 6));
                if (!cancelRef) return;
                BeforeNavigateArgs args{AsObject(ToEventValue(*Arg(p, 7, 0))),
                                        ToEventValue(*Arg(p, 7, 1)),
                                        ToEventValue(*Arg(p, 7, 2)),
                                        ToEventValue(*Arg(p, 7, 3)),
                                        ToEventValue(*Arg(p, 7, 4)),
                                        ToEventValue(*Arg(p, 7, 5))};
                bool cancel = *cancelRef != VARIANT_FALSE;
                target_->BeforeNavigate2(args, cancel);
                *cancelRef = cancel ? VARIANT_TRUE : VARIANT_FALSE;
                return;
            }
            case DISPID_NAVIGATECOMPLETE2:
            case DISPID_DOCUMENTCOMPLETE: {
                const VARIANT* disp = Arg(p, 2, 0);
                if (!disp) return;
                const ObjectRef object = AsObject(ToEventValue(*disp));
                const EventValue url = ToEventValue(*Arg(p, 2, 1));
                if (id == DISPID_NAVIGATECOMPLETE2) {
                    target_->NavigateComplete2(object, url);
                } else {
                    target_->DocumentComplete(object, url);
                }
                return;
            }
            case DISPID_DOWNLOADBEGIN: target_->DownloadBegin(); return;
            case DISPID_DOWNLOADCOMPLETE: target_->DownloadComplete(); return;
            case DISPID_COMMANDSTATECHANGE: {
                const VARIANT* command = Arg(p, 2, 0);
                if (!command) return;
                target_->CommandStateChange(AsInt32(ToEventValue(*command)),
                                            AsBool(ToEventValue(*Arg(p, 2, 1))));
                return;
            }
            default: return;
        }
    }

    IBrowserEvents* target_;
};

class DocumentEventSink final : public DispatchSink {
public:
    explicit DocumentEventSink(IDocumentEvents& target)
        : DispatchSink(kHtmlDocumentEvents), target_(&target) {}
    void Detach() override { target_ = nullptr; }

    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result,
                                     EXCEPINFO*, UINT*) override {
        const ComPtr<DispatchSink> keepAlive(this);
        try {
            if (!target_) return S_OK;
            switch (id) {
                case DISPID_HTMLDOCUMENTEVENTS_ONCONTEXTMENU: {
                    const bool show = target_->OnContextMenu();
                    if (result) {
                        ::VariantClear(result);
                        result->vt = VT_BOOL;
                        result->boolVal = show ? VARIANT_TRUE : VARIANT_FALSE;
                    }
                    break;
                }
                case DISPID_HTMLDOCUMENTEVENTS_ONMOUSEDOWN: target_->OnMouseDown(); break;
                case DISPID_HTMLDOCUMENTEVENTS_ONMOUSEUP: target_->OnMouseUp(); break;
                default: break;
            }
        } catch (...) {
        }
        return S_OK;
    }

private:
    IDocumentEvents* target_;
};

class ShellWindowsSink final : public DispatchSink {
public:
    explicit ShellWindowsSink(IShellWindowsEvents& target)
        : DispatchSink(DIID_DShellWindowsEvents), target_(&target) {}
    void Detach() override { target_ = nullptr; }

    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,
                                     EXCEPINFO*, UINT*) override {
        const ComPtr<DispatchSink> keepAlive(this);
        try {
            if (!target_) return S_OK;
            if (id == DISPID_WINDOWREGISTERED) target_->WindowRegistered();
            if (id == DISPID_WINDOWREVOKED) target_->WindowRevoked();
        } catch (...) {
        }
        return S_OK;
    }

private:
    IShellWindowsEvents* target_;
};

class WinShellWindows final : public IShellWindowList {
public:
    WinShellWindows(ComPtr<::IShellWindows> windows, Subscription events)
        : windows_(std::move(windows)), events_(std::move(events)) {}
    ~WinShellWindows() override { events_.reset(); }

    std::vector<std::shared_ptr<IBrowser>> Windows() override {
        std::vector<std::shared_ptr<IBrowser>> out;
        // The enumerator hands out many windows per call into the shell's
        // process, where Item costs a call each: a shell event then costs
        // about the same with a hundred windows open as with one.
        ComPtr<IUnknown> unknown;
        if (SUCCEEDED(windows_->_NewEnum(unknown.put())) && unknown) {
            if (auto items = unknown.As<IEnumVARIANT>()) {
                VARIANT batch[32];
                for (;;) {
                    ULONG got = 0;
                    const HRESULT hr = items->Next(32, batch, &got);
                    if (FAILED(hr)) break;
                    for (ULONG i = 0; i < got; ++i) {
                        if (batch[i].vt == VT_DISPATCH && batch[i].pdispVal) {
                            if (auto browser = ComPtr<IDispatch>(batch[i].pdispVal).As<IWebBrowser2>()) {
                                out.push_back(std::make_shared<WinBrowser>(std::move(browser)));
                            }
                        }
                        ::VariantClear(&batch[i]);
                    }
                    if (hr != S_OK || got == 0) return out;
                }
                out.clear();  // read again one by one
            }
        }
        long count = 0;
        if (FAILED(windows_->get_Count(&count))) return out;
        for (long i = 0; i < count; ++i) {
            VARIANT index;
            ::VariantInit(&index);
            index.vt = VT_I4;
            index.lVal = i;
            ComPtr<IDispatch> item;
            // One window that cannot be reached (its process gone, say)
            // must not hide the windows after it.
            if (FAILED(windows_->Item(index, item.put())) || !item) continue;
            auto browser = item.As<IWebBrowser2>();
            if (browser) out.push_back(std::make_shared<WinBrowser>(std::move(browser)));
        }
        return out;
    }

private:
    ComPtr<::IShellWindows> windows_;
    Subscription events_;
};

}  // namespace

DispatchSink* NewBrowserEventSink(IBrowserEvents& target) {
    return new BrowserEventSink(target);  // COM reference counting owns it
}

DispatchSink* NewDocumentEventSink(IDocumentEvents& target) {
    return new DocumentEventSink(target);
}

// --- browser -------------------------------------------------------------

WinBrowser::WinBrowser(ComPtr<IWebBrowser2> browser)
    : browser_(std::move(browser)), identity_(win::Identity(browser_.get())) {}

std::optional<std::int32_t> WinBrowser::Hwnd() {
    SHANDLE_PTR hwnd = 0;
    if (FAILED(browser_->get_HWND(&hwnd))) return std::nullopt;
    // Window handles carry 32 significant bits, also on 64-bit Windows.
    return static_cast<std::int32_t>(hwnd);
}

std::optional<std::string> WinBrowser::LocationUrl() {
    UniqueBstr url;
    if (FAILED(browser_->get_LocationURL(url.put()))) return std::nullopt;
    return Narrow(url.get() ? url.get() : L"");
}

bool WinBrowser::GoForward() { return SUCCEEDED(browser_->GoForward()); }

bool WinBrowser::StopDownload() {
    return SUCCEEDED(
        browser_->ExecWB(OLECMDID_STOPDOWNLOAD, OLECMDEXECOPT_DONTPROMPTUSER, nullptr, nullptr));
}

bool WinBrowser::OpenInNewWindow(const std::string& url) {
    // A navigation this program starts skips the checks the browser gives a
    // page's own: it takes web addresses only (never file:, javascript: or
    // a share), in their canonical form.
    const CheckedAddress checked = CheckWebAddress(url);
    if (!checked.problem.empty()) return false;
    VARIANT target, flags, none;
    ::VariantInit(&target);
    ::VariantInit(&flags);
    ::VariantInit(&none);
    target.vt = VT_BSTR;
    target.bstrVal = ::SysAllocString(Widen(checked.canonical).c_str());
    flags.vt = VT_I4;
    flags.lVal = navOpenInNewWindow;
    const HRESULT hr = browser_->Navigate2(&target, &flags, &none, &none, &none);
    ::VariantClear(&target);
    return SUCCEEDED(hr);
}

Subscription WinBrowser::Advise(IBrowserEvents& sink) {
    return Connect(browser_.get(), DIID_DWebBrowserEvents2, NewBrowserEventSink(sink));
}

// The browser's own property bag (PutProperty, GetProperty) carries the
// mark: every process that holds the browser reads the same value.
bool WinBrowser::CarriesHelper() {
    const UniqueBstr name(::SysAllocString(Widen(kHelperMark).c_str()));
    UniqueVariant value;
    if (FAILED(browser_->GetProperty(name.get(), value.get()))) return false;
    return value.get()->vt == VT_BOOL && value.get()->boolVal != VARIANT_FALSE;
}

void WinBrowser::MarkHelper(bool on) {
    const UniqueBstr name(::SysAllocString(Widen(kHelperMark).c_str()));
    VARIANT value;
    ::VariantInit(&value);
    if (on) {
        value.vt = VT_BOOL;
        value.boolVal = VARIANT_TRUE;
    }
    (void)browser_->PutProperty(name.get(), value);
}

Subscription WinBrowser::AdviseHtmlDocument(IDocumentEvents& sink) {
    ComPtr<IDispatch> document;
    if (FAILED(browser_->get_Document(document.put())) || !document) return nullptr;
    auto html = document.As<IHTMLDocument2>();
    if (!html) return nullptr;  // a folder view or another kind of document
    return Connect(html.get(), kHtmlDocumentEvents, NewDocumentEventSink(sink));
}

std::unique_ptr<IShellWindowList> WinShell::CreateShellWindows(IShellWindowsEvents& events) {
    ComPtr<::IShellWindows> windows;
    if (FAILED(::CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_ALL, IID_IShellWindows,
                                  windows.put_void()))) {
        return nullptr;
    }
    auto connection = Connect(windows.get(), DIID_DShellWindowsEvents, new ShellWindowsSink(events));
    return std::make_unique<WinShellWindows>(std::move(windows), std::move(connection));
}

}  // namespace zemla::win
