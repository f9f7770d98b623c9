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

static_assert(browser_event::NewWindow2 == DISPID_NEWWINDOW2 && browser_event::NewWindow3 == DISPID_NEWWINDOW3 &&
              browser_event::BeforeNavigate2 == DISPID_BEFORENAVIGATE2 &&
              browser_event::NavigateComplete2 == DISPID_NAVIGATECOMPLETE2 &&
              browser_event::DocumentComplete == DISPID_DOCUMENTCOMPLETE &&
              browser_event::DownloadBegin == DISPID_DOWNLOADBEGIN &&
              browser_event::DownloadComplete == DISPID_DOWNLOADCOMPLETE &&
              browser_event::CommandStateChange == DISPID_COMMANDSTATECHANGE &&
              browser_event::PropertyChange == DISPID_PROPERTYCHANGE);
static_assert(vt::ByRef == VT_BYREF && vt::Array == VT_ARRAY && vt::Bstr == VT_BSTR && vt::Dispatch == VT_DISPATCH &&
              vt::Bool == VT_BOOL && vt::Variant == VT_VARIANT && vt::UI4 == VT_UI4 && vt::UInt == VT_UINT);

namespace {

// One VARIANT, read only in the member its tag names.
VariantShape ShapeOf(const VARIANT& v) {
    VariantShape shape;
    shape.vt = v.vt;
    if (v.vt & VT_BYREF) {
        shape.null = v.byref == nullptr;
    } else if (v.vt & VT_ARRAY) {
        shape.null = v.parray == nullptr;
        if (v.parray) {
            shape.dims = v.parray->cDims;
            shape.elementSize = v.parray->cbElements;
            // Bounds are read only for the one dimension the reading admits.
            if (shape.dims == 1) shape.length = v.parray->rgsabound[0].cElements;
        }
    } else if (v.vt == VT_BSTR) {
        shape.null = v.bstrVal == nullptr;
        shape.length = ::SysStringLen(v.bstrVal);
    } else if (v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) {
        shape.null = v.punkVal == nullptr;
    }
    return shape;
}

const VARIANT* Follow(const DISPPARAMS& params, const ArgRead& read) {
    const VARIANT* v = &params.rgvarg[read.slot];
    for (std::size_t i = 0; i < read.references; ++i) v = v->pvarVal;
    return v;
}

}  // namespace

CallShape DescribeCall(const DISPPARAMS* params) {
    CallShape call;
    if (!params) return call;
    call.count = params->cArgs;
    call.named = params->cNamedArgs;
    call.argsNull = params->rgvarg == nullptr;
    // A count past anything an event has is refused before it is walked.
    if (call.argsNull || call.count > 16) return call;
    call.args.resize(call.count);
    for (UINT i = 0; i < params->cArgs; ++i) {
        const VARIANT* v = &params->rgvarg[i];
        auto& chain = call.args[i].chain;
        chain.push_back(ShapeOf(*v));
        while (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal && chain.size() <= kMaxReferences) {
            v = v->pvarVal;
            chain.push_back(ShapeOf(*v));
        }
    }
    return call;
}

EventValue ReadArg(const DISPPARAMS& params, const ArgRead& read) {
    const VARIANT& v = *Follow(params, read);
    switch (read.take) {
        case Take::Object: return ObjectRef{Identity(v.punkVal)};
        case Take::Text: {
            if (!v.bstrVal) return std::string();
            // Up to the first NUL, as the browser's own readers take it.
            const std::wstring_view text(v.bstrVal, ::SysStringLen(v.bstrVal));
            return Narrow(text.substr(0, text.find(L'\0')));
        }
        case Take::Number:
            switch (v.vt) {
                case VT_I2: return std::int32_t{v.iVal};
                case VT_UI4:
                case VT_UINT: return static_cast<std::int32_t>(v.ulVal);
                default: return std::int32_t{v.lVal};
            }
        case Take::Bool: return v.boolVal != VARIANT_FALSE;
        case Take::Bytes: {
            void* data = nullptr;
            if (FAILED(::SafeArrayAccessData(v.parray, &data))) return {};
            std::string bytes(static_cast<const char*>(data), v.parray->rgsabound[0].cElements);
            ::SafeArrayUnaccessData(v.parray);
            return bytes;
        }
        case Take::Nothing:
        case Take::CancelRef: return {};
    }
    return {};
}

VARIANT_BOOL* CancelRef(const DISPPARAMS& params, const ArgRead& read) {
    return read.take == Take::CancelRef ? Follow(params, read)->pboolVal : nullptr;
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
        // Nothing is read before the call's shape is checked, and nothing
        // of a call that does not have its event's shape.
        const auto reads = ReadBrowserEvent(id, DescribeCall(p));
        if (!reads) return;
        const auto arg = [&](std::size_t i) { return ReadArg(*p, (*reads)[i]); };
        const auto text = [&](std::size_t i) {
            EventValue v = arg(i);
            return std::holds_alternative<std::string>(v) ? std::get<std::string>(std::move(v)) : std::string();
        };
        // Cancel is read, decided on, and written back through its reference.
        const auto decide = [&](std::size_t i, auto&& handler) {
            VARIANT_BOOL* cancelRef = CancelRef(*p, (*reads)[i]);
            bool cancel = *cancelRef != VARIANT_FALSE;
            handler(cancel);
            *cancelRef = cancel ? VARIANT_TRUE : VARIANT_FALSE;
        };
        switch (id) {
            case DISPID_NEWWINDOW2: decide(1, [&](bool& cancel) { target_->NewWindow2(cancel); }); return;
            case DISPID_NEWWINDOW3: {
                // ppDisp, Cancel, dwFlags, bstrUrlContext, bstrUrl.
                const auto flags = static_cast<std::uint32_t>(AsInt32(arg(2)));
                const std::string page = text(3);
                const std::string destination = text(4);
                decide(1, [&](bool& cancel) { target_->NewWindow3(cancel, flags, page, destination); });
                return;
            }
            case DISPID_BEFORENAVIGATE2: {
                const BeforeNavigateArgs args{AsObject(arg(0)), arg(1), arg(2), arg(3), arg(4), arg(5)};
                decide(6, [&](bool& cancel) { target_->BeforeNavigate2(args, cancel); });
                return;
            }
            case DISPID_NAVIGATECOMPLETE2: target_->NavigateComplete2(AsObject(arg(0)), arg(1)); return;
            case DISPID_DOCUMENTCOMPLETE: target_->DocumentComplete(AsObject(arg(0)), arg(1)); return;
            case DISPID_DOWNLOADBEGIN: target_->DownloadBegin(); return;
            case DISPID_DOWNLOADCOMPLETE: target_->DownloadComplete(); return;
            case DISPID_COMMANDSTATECHANGE: target_->CommandStateChange(AsInt32(arg(0)), AsBool(arg(1))); return;
            case DISPID_PROPERTYCHANGE: target_->PropertyChange(text(0)); return;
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

    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO*, UINT*) override {
        const ComPtr<DispatchSink> keepAlive(this);
        try {
            // The arguments are never read; a call that does not hold
            // together is still not acted on.
            if (!target_ || !IsSoundCall(DescribeCall(params))) return S_OK;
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

    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                     EXCEPINFO*, UINT*) override {
        const ComPtr<DispatchSink> keepAlive(this);
        try {
            // The cookie is never read.
            if (!target_ || !IsSoundCall(DescribeCall(params))) return S_OK;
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
        // One call when no browser is open, as after most sign-ins, or when
        // the list cannot count at all (Wine's, which cannot list either).
        // A count that fails otherwise may be a passing fault of the shell:
        // the enumerator is asked all the same.
        long count = 0;
        const HRESULT counted = windows_->get_Count(&count);
        if (counted == E_NOTIMPL || (SUCCEEDED(counted) && count <= 0)) return out;
        // The enumerator hands out many windows per call into the shell's
        // process, where Item costs a call each: a shell event then costs
        // about the same with a hundred windows open as with one. A list
        // without one is not asked again.
        ComPtr<IUnknown> unknown;
        const HRESULT enumerated = enumerates_ ? windows_->_NewEnum(unknown.put()) : E_NOTIMPL;
        if (enumerated == E_NOTIMPL) enumerates_ = false;
        if (SUCCEEDED(enumerated) && unknown) {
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
        if (FAILED(counted)) return out;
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
    bool enumerates_ = true;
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

// The offer goes the same way. Only who holds the browser object can put
// it: a page's script reaches no PutProperty of its browser.
void WinBrowser::OfferOnce(const std::string& destination) {
    const UniqueBstr name(::SysAllocString(Widen(kOpenOnceOffer).c_str()));
    UniqueVariant value;
    if (!destination.empty()) {
        value.get()->vt = VT_BSTR;
        value.get()->bstrVal = ::SysAllocString(Widen(destination).c_str());
    }
    (void)browser_->PutProperty(name.get(), *value.get());
}

std::string WinBrowser::OfferedOnce() {
    const UniqueBstr name(::SysAllocString(Widen(kOpenOnceOffer).c_str()));
    UniqueVariant value;
    if (FAILED(browser_->GetProperty(name.get(), value.get()))) return {};
    if (value.get()->vt != VT_BSTR || !value.get()->bstrVal) return {};
    return Narrow(value.get()->bstrVal);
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
