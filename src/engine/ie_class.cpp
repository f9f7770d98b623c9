#include "engine/ie_class.h"

#include "engine/ie_windows.h"

namespace zemla {

namespace {
constexpr int kVkLButton = 0x01;
constexpr int kVkMenu = 0x12;
}  // namespace

IE_Class::~IE_Class() {
    // The browser's events stop first, then the document's.
    browserEvents_.reset();
    IEDoc_.reset();
}

void IE_Class::SetIEctl(std::shared_ptr<IBrowser> IncomeIE, std::optional<std::int32_t> knownHandle) {
    IE_ = std::move(IncomeIE);
    if (!IE_) return;
    browserEvents_ = IE_->Advise(*this);
    IEHandle_ = knownHandle ? *knownHandle : IE_->Hwnd().value_or(0);
    IEDoc_ = IE_->AdviseHtmlDocument(*this);

    ctx_.globals.ForwardProbePending = true;
    if (!IE_->GoForward()) {
        EnableForward_ = false;
        ctx_.globals.ForwardProbePending = false;
    } else {
        // The forward step itself is cancelled by the next BeforeNavigate2.
        (void)IE_->StopDownload();
    }
}

void IE_Class::NewWindow2(bool& cancel) {
    // Nothing of this wrapper is touched once a call is out: the browser call
    // and the prompt keep messages flowing, and a refresh meanwhile may end
    // this wrapper.
    INewWindowDecider& decider = ctx_.decider;
    const std::shared_ptr<IBrowser> browser = IE_;
    PopupRequest request;
    request.source = browser ? browser->Identity().identity : nullptr;
    request.alreadyCancelled = cancel;
    // The other half of a request NewWindow3 decided needs no address: the
    // call into the browser's process is saved.
    if (browser && !decider.AwaitedAsOtherHalf(request.source, NewWindowEvent::NewWindow2)) {
        request.page = browser->LocationUrl();
    }
    decider.Decide(request, cancel);
}

void IE_Class::NewWindow3(bool& cancel, std::uint32_t flags, const std::string& page,
                          const std::string& destination) {
    INewWindowDecider& decider = ctx_.decider;
    const std::shared_ptr<IBrowser> browser = IE_;
    PopupRequest request;
    request.event = NewWindowEvent::NewWindow3;
    request.source = browser ? browser->Identity().identity : nullptr;
    request.alreadyCancelled = cancel;
    request.flags = flags;
    if (!destination.empty()) request.destination = destination;
    // The event names the page: no need to ask the browser.
    if (!page.empty()) {
        request.page = page;
    } else if (browser && !decider.AwaitedAsOtherHalf(request.source, NewWindowEvent::NewWindow3)) {
        request.page = browser->LocationUrl();
    }
    decider.Decide(request, cancel);
}

void IE_Class::BeforeNavigate2(const BeforeNavigateArgs& a, bool& cancel) {
    Report(IECode::NavigationBegin,
           {a.pDisp, a.url, a.flags, a.targetFrameName, a.postData, a.headers, cancel});
    if (ctx_.globals.ForwardProbePending) {
        cancel = true;
        ctx_.globals.ForwardProbePending = false;
    }
}

void IE_Class::NavigateComplete2(ObjectRef pDisp, const EventValue& url) {
    Report(IECode::NavigationComplete, {pDisp, url});
}

void IE_Class::DocumentComplete(ObjectRef pDisp, const EventValue& url) {
    // A frame's document completes with the frame's object; only the page's
    // own counts.
    if (IE_ && pDisp == IE_->Identity()) Report(IECode::DocumentComplete, {pDisp, url});
}

void IE_Class::DownloadBegin() { Report(IECode::DownloadBegin); }

void IE_Class::DownloadComplete() { Report(IECode::DownloadComplete); }

void IE_Class::CommandStateChange(std::int32_t command, bool enable) {
    if (command == kCommandBack) EnableBack_ = enable;
    if (command == kCommandForward) EnableForward_ = enable;
    Report(IECode::CommandStateChange, {command, enable});
}

bool IE_Class::OnContextMenu() {
    Report(IECode::ContextMenu);
    const bool probePending = ctx_.globals.ForwardProbePending;
    ctx_.globals.ForwardProbePending = false;
    return !probePending;
}

void IE_Class::OnMouseDown() {
    std::int16_t button = 2;
    if (ctx_.keyboard.AsyncKeyState(kVkLButton) & 0x8000) {
        button = 1;
        LeftButtonDown_ = true;
    }
    ReportMouse(IECode::MouseDown, button);
}

void IE_Class::OnMouseUp() {
    const std::int16_t button = LeftButtonDown_ ? 1 : 2;
    LeftButtonDown_ = false;
    ReportMouse(IECode::MouseUp, button);
}

void IE_Class::ReportMouse(int code, std::int16_t button) {
    const auto [x, y] = ctx_.desktop.CursorInClient(IEHandle_);
    // One value, never a sum: each later key replaces the earlier.
    std::int16_t shift = 0;
    if (ctx_.keyboard.AsyncKeyState(kVkShift) != 0) shift = 1;
    if (ctx_.keyboard.AsyncKeyState(kVkControl) != 0) shift = 2;
    if (ctx_.keyboard.AsyncKeyState(kVkMenu) != 0) shift = 4;
    Report(code, {std::int32_t{button}, std::int32_t{shift}, static_cast<double>(x),
                  static_cast<double>(y)});
}

void IE_Class::Report(int code, EventArgs args) {
    RaiseIEEvent(ctx_.globals, code, IEHandle_, args);
}

}  // namespace zemla
