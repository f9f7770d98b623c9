#pragma once
// One watched browser window: hands its new-window requests to the pop-up
// decision, keeps its handle and Back/Forward state, and reports its other
// events to the tracker through the relay.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/browser_ports.h"
#include "engine/popup_decision.h"

namespace zemla {

class cIEWindows;

// State shared by every wrapper and the tracker, for the program's life.
struct EngineGlobals {
    // The tracker the relay reports to; not owned.
    cIEWindows* TrackerAddress = nullptr;
};

struct WrapperContext {
    EngineGlobals& globals;
    INewWindowDecider& decider;
    IKeyboard& keyboard;
    IDesktop& desktop;
};

// Relay codes of the wrapper's reports.
namespace IECode {
inline constexpr int NavigationBegin = 1;
inline constexpr int NavigationComplete = 2;
inline constexpr int DownloadBegin = 3;
inline constexpr int DownloadComplete = 4;
inline constexpr int DocumentComplete = 5;
inline constexpr int MouseDown = 6;
inline constexpr int MouseUp = 7;
inline constexpr int ContextMenu = 8;
inline constexpr int CommandStateChange = 9;
}  // namespace IECode

inline constexpr std::int32_t kCommandForward = 1;  // CSC_NAVIGATEFORWARD
inline constexpr std::int32_t kCommandBack = 2;     // CSC_NAVIGATEBACK

class IE_Class final : public IBrowserEvents, public IDocumentEvents {
public:
    explicit IE_Class(WrapperContext context) : ctx_(context) {}
    ~IE_Class() override;
    IE_Class(const IE_Class&) = delete;
    IE_Class& operator=(const IE_Class&) = delete;

    // Attach: connect the browser's and its HTML document's events, read the
    // handle (unless the caller read it already) and probe for forward
    // history. Failures are skipped.
    void SetIEctl(std::shared_ptr<IBrowser> IncomeIE,
                  std::optional<std::int32_t> knownHandle = std::nullopt);
    const std::shared_ptr<IBrowser>& IEctl() const { return IE_; }
    std::int32_t IEHandle() const { return IEHandle_; }
    bool EnableBack() const { return EnableBack_; }
    bool EnableForward() const { return EnableForward_; }
    bool HasDocument() const { return IEDoc_ != nullptr; }
    // This browser asked to go forward at attach, and the navigation that
    // started has not been cancelled yet.
    bool ForwardProbePending() const { return probePending_; }
    // The address of the page the browser shows, as its own events announced
    // it (read from the browser at attach); nothing while it is not known.
    const std::optional<std::string>& Page() const { return page_->url; }
    const HostProgramRef& Program() const { return program_; }
    // The browser's own helper decides its requests, as its mark read last
    // said: this wrapper decides none of them.
    bool CarriesHelper() const { return mark_->carries; }

    // IBrowserEvents
    void NewWindow2(bool& cancel) override;
    void NewWindow3(bool& cancel, std::uint32_t flags, const std::string& page,
                    const std::string& destination) override;
    void BeforeNavigate2(const BeforeNavigateArgs& args, bool& cancel) override;
    void NavigateComplete2(ObjectRef pDisp, const EventValue& url) override;
    void DocumentComplete(ObjectRef pDisp, const EventValue& url) override;
    void DownloadBegin() override;
    void DownloadComplete() override;
    void CommandStateChange(std::int32_t command, bool enable) override;
    void PropertyChange(const std::string& name) override;

    // IDocumentEvents
    bool OnContextMenu() override;
    void OnMouseDown() override;
    void OnMouseUp() override;

private:
    void Report(int code, EventArgs args = {});
    // Reads the page from the browser, for a request that finds it unknown.
    PageReader PageReaderFor() const;
    void ReportMouse(int code, std::int16_t button);

    // The page's address with a count of its changes. Shared, so that a read
    // from the browser that returns after this wrapper ended writes nowhere
    // harmful, and one that a NavigateComplete2 overtook does not undo it.
    struct PageAddress {
        std::optional<std::string> url;
        std::uint64_t changes = 0;
    };
    static std::optional<std::string> ReadPage(const std::shared_ptr<IBrowser>& browser,
                                               const std::shared_ptr<PageAddress>& page);

    // The helper's mark as last read. A helper may load into the browser
    // after this wrapper connected, or let go of it before the browser
    // ends: the mark is read again at the first request, and at the first
    // request after the browser said it changed. Shared for the same
    // reason as the page.
    struct HelperMark {
        bool carries = false;
        bool current = false;
        std::uint64_t changes = 0;
    };
    // Whether the browser's helper decides this request; reads the mark
    // from the browser only when it is not current.
    static bool HelperDecides(std::shared_ptr<IBrowser> browser, std::shared_ptr<HelperMark> mark);

    WrapperContext ctx_;
    std::shared_ptr<IBrowser> IE_;
    HostProgramRef program_;  // the program the browser runs in, read once at attach
    std::shared_ptr<PageAddress> page_ = std::make_shared<PageAddress>();
    std::shared_ptr<HelperMark> mark_ = std::make_shared<HelperMark>();
    bool probePending_ = false;
    // While the probe's GoForward call is out, and whether a navigation
    // began meanwhile.
    bool probeCalling_ = false;
    bool begunDuringProbe_ = false;
    Subscription browserEvents_;
    Subscription IEDoc_;
    std::int32_t IEHandle_ = 0;
    bool EnableBack_ = false;
    bool EnableForward_ = false;
    bool LeftButtonDown_ = false;
};

}  // namespace zemla
