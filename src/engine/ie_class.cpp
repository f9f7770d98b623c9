#include "engine/ie_class.h"

#include "engine/ie_windows.h"

#include <utility>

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
    program_ = IE_->Program();
    // A helper inside the browser decides its requests already: watched
    // from here too, each would be decided, asked and counted twice.
    if (IE_->CarriesHelper()) {
        mark_->carries = true;
        IEHandle_ = knownHandle ? *knownHandle : IE_->Hwnd().value_or(0);
        return;
    }
    browserEvents_ = IE_->Advise(*this);
    IEHandle_ = knownHandle ? *knownHandle : IE_->Hwnd().value_or(0);
    IEDoc_ = IE_->AdviseHtmlDocument(*this);
    // The page shown now; from here on the browser's own events tell.
    (void)ReadPage(IE_, page_);

    // A GoForward that outlives its wait reads as "no forward history" but
    // still steps forward later, with nothing left to cancel the step: such
    // a browser is not probed.
    if (IE_->CallsMayOutliveTheirWait()) {
        EnableForward_ = false;
        return;
    }

    // A navigation that begins while the call is out may be the user's
    // (the call lets the browser's events in) as well as the forward step
    // itself: it goes ahead, and a forward step begun then is stopped with
    // the download below.
    probeCalling_ = true;
    begunDuringProbe_ = false;
    const bool forward = IE_->GoForward();
    probeCalling_ = false;
    if (!forward) {
        EnableForward_ = false;
        return;
    }
    // A forward step still to come is cancelled by this browser's next
    // BeforeNavigate2.
    probePending_ = !begunDuringProbe_;
    (void)IE_->StopDownload();
}

std::optional<std::string> IE_Class::ReadPage(const std::shared_ptr<IBrowser>& browser,
                                              const std::shared_ptr<PageAddress>& page) {
    const std::uint64_t before = page->changes;
    std::optional<std::string> read = browser->LocationUrl();
    // A NavigateComplete2 that arrived while the call was out is newer.
    if (page->changes != before) return page->url;
    if (read) page->url = read;
    return read;
}

// Both by value: the call out may end this wrapper.
bool IE_Class::HelperDecides(std::shared_ptr<IBrowser> browser, std::shared_ptr<HelperMark> mark) {
    if (mark->current || !browser) return mark->carries;
    const std::uint64_t before = mark->changes;
    const bool carries = browser->CarriesHelper();
    // A change announced while the call was out is read at the next request.
    if (mark->changes == before) {
        mark->carries = carries;
        mark->current = true;
    }
    return carries;
}

void IE_Class::PropertyChange(const std::string& name) {
    if (name != kHelperMark) return;
    mark_->current = false;
    ++mark_->changes;
}

void IE_Class::NewWindow2(bool& cancel) {
    // The browser waits for Cancel: the page is the one its events
    // announced, and it is asked only when that is not known. Nothing of this
    // wrapper is touched once a call is out: the browser call and the prompt
    // keep messages flowing, and a refresh meanwhile may end this wrapper.
    INewWindowDecider& decider = ctx_.decider;
    PopupRequest request;
    request.source = IE_ ? IE_->Identity().identity : nullptr;
    request.alreadyCancelled = cancel;
    request.page = page_->url;
    request.program = program_;
    PageReader reader = PageReaderFor();
    if (HelperDecides(IE_, mark_)) return;
    decider.Decide(request, cancel, std::move(reader));
}

void IE_Class::NewWindow3(bool& cancel, std::uint32_t flags, const std::string& page,
                          const std::string& destination) {
    INewWindowDecider& decider = ctx_.decider;
    PopupRequest request;
    request.event = NewWindowEvent::NewWindow3;
    request.source = IE_ ? IE_->Identity().identity : nullptr;
    request.alreadyCancelled = cancel;
    request.flags = flags;
    if (!destination.empty()) request.destination = destination;
    // The page shown, as for NewWindow2; else the page the event names.
    request.page = page_->url;
    if (!request.page && !page.empty()) request.page = page;
    request.program = program_;
    PageReader reader = PageReaderFor();
    if (HelperDecides(IE_, mark_)) return;
    decider.Decide(request, cancel, std::move(reader));
}

PageReader IE_Class::PageReaderFor() const {
    if (!IE_) return {};
    return [browser = IE_, page = page_] { return ReadPage(browser, page); };
}

void IE_Class::BeforeNavigate2(const BeforeNavigateArgs& a, bool& cancel) {
    Report(IECode::NavigationBegin,
           {a.pDisp, a.url, a.flags, a.targetFrameName, a.postData, a.headers, cancel});
    // The probe's own forward step: this browser's first navigation after
    // the attach.
    if (probeCalling_) {
        begunDuringProbe_ = true;
    } else if (probePending_) {
        cancel = true;
        probePending_ = false;
    }
}

void IE_Class::NavigateComplete2(ObjectRef pDisp, const EventValue& url) {
    // The page changes with the browser's own navigation; a frame's comes
    // with the frame's object and leaves the page as it was. An address
    // that is not text is not known: it is read when next needed.
    if (IE_ && pDisp == IE_->Identity()) {
        const auto* text = std::get_if<std::string>(&url);
        page_->url = text ? std::optional<std::string>(*text) : std::nullopt;
        ++page_->changes;
    }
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
    // While this browser's probe is pending, its next menu is suppressed once.
    return !std::exchange(probePending_, false);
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
