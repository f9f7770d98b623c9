#include "engine/win32/win_content_browsers.h"

#include <exdisp.h>
#include <mshtml.h>
#include <oleacc.h>
#include <servprov.h>

#include <algorithm>
#include <condition_variable>
#include <cwchar>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "engine/win32/dispatch_sink.h"
#include "engine/win32/win_browser.h"
#include "engine/win32/win_process_images.h"
#include "platform/win32/system_library.h"
#include "platform/win32/unique_handle.h"

namespace zemla::win {

namespace {
std::atomic<int> g_runningWorkers{0};
}  // namespace

// What a worker alone touches: the browser as its apartment holds it.
struct LaneObjects {
    std::unique_ptr<WinBrowser> browser;
};

// One content window's worker: a thread in the multithreaded apartment that
// runs the calls into that window's program one after another. A call that
// waits on a program that stopped answering holds up this worker only. The
// thread ends once nothing holds the lane and its last call has returned.
// It also ends when it has nothing to do: at once while it holds no browser,
// else after a second; a later call makes another. It is never waited for,
// so one still inside a hung program keeps nothing from ending.
class ContentLane {
public:
    using Job = std::function<void(LaneObjects&)>;

    ContentLane() : state_(std::make_shared<State>()) {}
    ~ContentLane() {
        const std::lock_guard lock(state_->mutex);
        state_->closing = true;
        // What a worker holds is released on one.
        if (state_->running || state_->objects.browser) Wake(state_);
    }
    ContentLane(const ContentLane&) = delete;
    ContentLane& operator=(const ContentLane&) = delete;

    // The asking thread waits for an answer now.
    bool Waiting() const { return waiting_ > 0; }
    // A call outlived its wait and has not returned yet.
    bool Busy() const {
        const std::lock_guard lock(state_->mutex);
        return state_->busy;
    }

    // Runs the job later, without waiting for it.
    void Post(Job job) {
        const std::lock_guard lock(state_->mutex);
        state_->jobs.push_back(std::move(job));
        Wake(state_);
    }

    // Runs `work` on the worker and waits for its answer at most `limit`,
    // handling this thread's incoming calls and sent messages meanwhile.
    // Nothing when it did not answer in time (the lane is then busy until it
    // does, and calls meanwhile get nothing at once) or when it is busy.
    template <typename R>
    std::optional<R> Ask(std::function<R(LaneObjects&)> work, std::chrono::milliseconds limit) {
        struct Call {
            std::optional<R> answer;
            bool finished = false;
            bool abandoned = false;
            UniqueKernelHandle done{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
        };
        auto call = std::make_shared<Call>();
        {
            const std::lock_guard lock(state_->mutex);
            if (state_->busy || !call->done) return std::nullopt;
            state_->jobs.push_back([call, work = std::move(work), state = state_.get()](LaneObjects& objects) {
                R answer = work(objects);
                const std::lock_guard lock(state->mutex);
                call->answer = std::move(answer);
                call->finished = true;
                if (call->abandoned) state->busy = false;
                ::SetEvent(call->done.get());
            });
            Wake(state_);
        }
        HANDLE done = call->done.get();
        DWORD index = 0;
        // An STA thread keeps serving its callers while it waits here, as
        // during any call it makes.
        ++waiting_;
        (void)::CoWaitForMultipleHandles(0, static_cast<DWORD>(limit.count()), 1, &done, &index);
        --waiting_;
        const std::lock_guard lock(state_->mutex);
        if (!call->finished) {
            call->abandoned = true;
            state_->busy = true;
            return std::nullopt;
        }
        return std::move(call->answer);
    }

private:
    // A worker that holds a browser and has nothing to do for this long ends.
    static constexpr std::chrono::seconds kIdleEnd{1};

    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Job> jobs;
        bool closing = false;
        bool running = false;  // a worker's thread runs the jobs
        bool busy = false;     // a call outlived its wait and has not returned
        LaneObjects objects;   // the running worker's alone
    };

    // Under the lock: the running worker is woken, or one is made.
    static void Wake(const std::shared_ptr<State>& state) {
        if (state->running) {
            state->wake.notify_one();
            return;
        }
        state->running = true;
        std::thread([state] { Work(*state); }).detach();
    }

    // The multithreaded apartment outlives each worker's thread: what one
    // worker reached, the next one calls.
    static bool KeepApartment() {
        static const bool kept = [] {
            CO_MTA_USAGE_COOKIE cookie{};
            return SUCCEEDED(::CoIncrementMTAUsage(&cookie));
        }();
        return kept;
    }

    static void Work(State& state) {
        ++g_runningWorkers;
        // An exception that leaves a job is a fault of this program: the
        // process ends into its crash report rather than leaving a browser
        // silently unwatched.
        try {
            const ComApartment apartment(COINIT_MULTITHREADED);
            const bool mayRest = KeepApartment();
            LaneObjects gone;
            for (;;) {
                Job job;
                {
                    std::unique_lock lock(state.mutex);
                    const auto due = [&] { return state.closing || !state.jobs.empty(); };
                    // A worker that holds no browser ends as soon as it
                    // has nothing to do: its next call is a retry seconds
                    // away, or none.
                    const bool woken =
                        state.objects.browser ? state.wake.wait_for(lock, kIdleEnd, due) : due();
                    if (!woken && !mayRest && state.objects.browser) continue;
                    if (state.jobs.empty()) {
                        // Closing, or nothing to do for a while.
                        state.running = false;
                        if (state.closing) gone = std::move(state.objects);
                        break;
                    }
                    job = std::move(state.jobs.front());
                    state.jobs.pop_front();
                }
                job(state.objects);
            }
            // Released in the apartment that holds them, outside the lock.
            gone = {};
        } catch (...) {
            std::terminate();
        }
        --g_runningWorkers;
    }

    std::shared_ptr<State> state_;
    int waiting_ = 0;  // only ever asked from the program's thread
};

// One reach of a content window, from the message to a first call answered.
struct ContentReach {
    std::mutex mutex;
    bool ended = false;
    ComPtr<IStream> browser;  // marshalled for the program's thread; none: not reached
    std::optional<std::int32_t> handle;
    HostProgramRef program;  // the program that hosts the window
    ULONG_PTR ask = 0;       // the number the message carries, until answered (the program's thread alone)
};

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
    // Internet Explorer's own frames: their tabs are watched through the
    // shell's window list already.
    wchar_t name[16] = {};
    if (::GetClassNameW(window, name, 16) && std::wcscmp(name, L"IEFrame") == 0) return TRUE;
    if (IsContentWindow(window)) reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
    ::EnumChildWindows(window, &CollectChild, found);
    return TRUE;
}

// The call did not reach the other program, or it is gone.
bool Unreached(HRESULT hr) {
    return HRESULT_FACILITY(hr) == FACILITY_RPC ||
           (HRESULT_FACILITY(hr) == FACILITY_WIN32 && HRESULT_CODE(hr) >= RPC_S_INVALID_STRING_BINDING &&
            HRESULT_CODE(hr) <= RPC_X_BAD_STUB_DATA);
}

// On the worker, once the window answered the message: the document, the
// browser, and a first call the browser answers; then the browser
// marshalled for the program's thread.
void Reach(HWND content, LRESULT result, HostPrograms& programs, LaneObjects& objects, ContentReach& reach) {
    static const auto objectFromLresult =
        SystemFunction<decltype(::ObjectFromLresult)>(L"oleacc.dll", "ObjectFromLresult");
    ComPtr<IDispatch> document;
    if (!objectFromLresult || FAILED(objectFromLresult(result, IID_IDispatch, 0, document.put_void())) || !document) {
        return;
    }
    auto services = document.As<IServiceProvider>();
    if (!services) return;
    ComPtr<IWebBrowser2> browser;
    if (FAILED(services->QueryService(IID_IWebBrowserApp, IID_IWebBrowser2, browser.put_void())) || !browser) {
        return;
    }
    // A browser hosted in a program's window may have no window handle of
    // its own to give; it has answered all the same.
    SHANDLE_PTR hwnd = 0;
    const HRESULT hr = browser->get_HWND(&hwnd);
    if (Unreached(hr)) return;
    ComPtr<IStream> marshalled;
    if (FAILED(::CoMarshalInterThreadInterfaceInStream(IID_IWebBrowser2, browser.get(), marshalled.put()))) return;
    objects.browser = std::make_unique<WinBrowser>(std::move(browser));
    // The program is named here, once per process, while no browser waits
    // for a verdict on it.
    DWORD process = 0;
    ::GetWindowThreadProcessId(content, &process);
    HostProgramRef program = process ? programs.Of(process) : nullptr;
    const std::lock_guard lock(reach.mutex);
    reach.browser = std::move(marshalled);
    reach.program = std::move(program);
    // Window handles carry 32 significant bits, also on 64-bit Windows.
    if (SUCCEEDED(hr)) reach.handle = static_cast<std::int32_t>(hwnd);
}

void EndReach(ContentReach& reach, std::atomic<bool>& news) {
    {
        const std::lock_guard lock(reach.mutex);
        reach.ended = true;
    }
    news.store(true);
}

// The messages sent to content windows and not answered yet, by the number
// each carries to its answer. The message is sent without waiting: the
// answer comes on the asking thread whenever the window's program gets to
// it, so a program that stopped answering holds up no thread, and is not
// asked again meanwhile. Only a window that answered with a document goes
// on to a worker. A message the system drops on its way (to a window of a
// higher integrity level, say) is never answered: that window costs its
// entry here and nothing else while it is open.
class Asks {
public:
    struct Ask {
        HWND window = nullptr;
        std::weak_ptr<ContentReach> reach;
        std::shared_ptr<ContentLane> lane;
        std::shared_ptr<HostPrograms> programs;
        std::shared_ptr<std::atomic<bool>> news;
    };

    // Sends the message; false when it could not be sent.
    static bool Send(UINT message, Ask ask, ContentReach& reach) {
        const HWND window = ask.window;
        reach.ask = Add(std::move(ask));
        if (::SendMessageCallbackW(window, message, 0, 0, &Answered, reach.ask)) return true;
        Drop(reach);
        return false;
    }
    // Whether the window has yet to answer.
    static bool Waiting(const ContentReach& reach) { return reach.ask != 0; }
    // The window is no longer watched: a late answer finds nothing.
    static void Drop(ContentReach& reach) {
        if (reach.ask) (void)Take(std::exchange(reach.ask, 0));
    }

private:
    static void CALLBACK Answered(HWND, UINT, ULONG_PTR id, LRESULT result) {
        std::optional<Ask> ask = Take(id);
        if (!ask) return;
        const std::shared_ptr<ContentReach> reach = ask->reach.lock();
        if (!reach) return;
        reach->ask = 0;
        if (result <= 0) {  // no document, or the window's program failed to hand one out
            EndReach(*reach, *ask->news);
            return;
        }
        ask->lane->Post([window = ask->window, result, reach, programs = ask->programs,
                         news = ask->news](LaneObjects& objects) {
            Reach(window, result, *programs, objects, *reach);
            EndReach(*reach, *news);
        });
    }

    struct Table {
        std::mutex mutex;
        std::vector<std::pair<ULONG_PTR, Ask>> asks;  // one per content window at most
        ULONG_PTR last = 0;
    };
    static Table& Pending() {
        static Table table;
        return table;
    }
    static ULONG_PTR Add(Ask ask) {
        Table& t = Pending();
        const std::lock_guard lock(t.mutex);
        const ULONG_PTR id = ++t.last;
        t.asks.emplace_back(id, std::move(ask));
        return id;
    }
    static std::optional<Ask> Take(ULONG_PTR id) {
        Table& t = Pending();
        const std::lock_guard lock(t.mutex);
        const auto it = std::find_if(t.asks.begin(), t.asks.end(), [id](const auto& a) { return a.first == id; });
        if (it == t.asks.end()) return std::nullopt;
        Ask ask = std::move(it->second);
        t.asks.erase(it);
        return ask;
    }
};

// A sink of the program's thread connected by the worker to a source in the
// other program: that program calls the sink here, on the program's thread.
// Ending it detaches the sink at once and disconnects on the worker.
struct Link {
    ComPtr<IConnectionPoint> point;  // the worker's
    DWORD cookie = 0;
};

ContentLane::Job Unlink(std::shared_ptr<Link> link) {
    return [link = std::move(link)](LaneObjects&) {
        if (!link->point) return;
        link->point->Unadvise(link->cookie);
        link->point.reset();
    };
}

class LaneSubscription final : public ISubscription {
public:
    LaneSubscription(std::shared_ptr<ContentLane> lane, ComPtr<DispatchSink> sink, std::shared_ptr<Link> link)
        : lane_(std::move(lane)), sink_(std::move(sink)), link_(std::move(link)) {}
    ~LaneSubscription() override {
        sink_->Detach();
        lane_->Post(Unlink(std::move(link_)));
    }

private:
    std::shared_ptr<ContentLane> lane_;
    ComPtr<DispatchSink> sink_;
    std::shared_ptr<Link> link_;
};

}  // namespace

// This thread's proxies of hosted browsers it has let go of. Letting go of
// the last reference to a proxy calls its program, which may have stopped
// answering at any moment, with or without a call of this program out: so
// each is kept until its program has answered a small call on the window's
// worker (queued behind any call still out there), and only then released
// here. At the end nothing is released: the process ends anyway.
struct ProxyParking {
    struct Parked {
        std::shared_ptr<ContentLane> lane;
        ComPtr<IWebBrowser2> proxy;
        std::shared_ptr<std::atomic<bool>> answered;
    };
    std::vector<Parked> kept;
    bool ending = false;
    // A proxy of another program's browser was ever held on this thread.
    bool heldAny = false;

    ProxyParking() = default;
    ProxyParking(const ProxyParking&) = delete;
    ProxyParking& operator=(const ProxyParking&) = delete;
    ~ProxyParking() { LeaveAll(); }

    void Park(const std::shared_ptr<ContentLane>& lane, ComPtr<IWebBrowser2> proxy) {
        if (!proxy) return;
        if (ending) {
            Leave(proxy);
            return;
        }
        auto answered = std::make_shared<std::atomic<bool>>(false);
        lane->Post([answered](LaneObjects& objects) {
            // Any answer will do, a failure too: a program that is gone
            // answers every call at once.
            if (objects.browser) (void)objects.browser->Hwnd();
            answered->store(true);
        });
        kept.push_back({lane, std::move(proxy), std::move(answered)});
    }

    void LetGoOfAnswered() {
        std::erase_if(kept, [](const Parked& entry) { return entry.answered->load(); });
    }

    // From now on every proxy let go of is left to the process's end.
    void LeaveAll() {
        ending = true;
        for (Parked& entry : kept) Leave(entry.proxy);
        kept.clear();
    }

private:
    // The reference is kept for good: releasing ours then calls nobody.
    static void Leave(const ComPtr<IWebBrowser2>& proxy) { proxy->AddRef(); }
};

// A connection made on this thread directly (while it waited for the
// worker): at the end it is left as it is, as its browser's proxy is.
class DirectSubscription final : public ISubscription {
public:
    DirectSubscription(Subscription inner, std::shared_ptr<ProxyParking> parking)
        : inner_(std::move(inner)), parking_(std::move(parking)) {}
    ~DirectSubscription() override {
        // Disconnecting calls the other program; the process ends anyway.
        if (parking_->ending) (void)inner_.release();
    }

private:
    Subscription inner_;
    std::shared_ptr<ProxyParking> parking_;
};

// A hosted browser as the program's thread sees it: its identity is that of
// this thread's proxy, as the browser's events name it; every call goes
// through the window's worker, waited for at most the call limit. A call
// made while this thread already waits for the worker (an event the browser
// raised meanwhile asks it something) cannot queue behind that wait: the
// browser is calling in, so it answers, and the call goes to it directly.
enum class Advising { Pending, Made, Failed };

class HostedBrowser final : public IBrowser {
public:
    HostedBrowser(std::shared_ptr<ContentLane> lane, ComPtr<IWebBrowser2> here, std::optional<std::int32_t> handle,
                  HostProgramRef program, std::chrono::milliseconds limit, std::shared_ptr<ProxyParking> parking)
        : lane_(std::move(lane)),
          proxy_(std::move(here)),
          identity_{win::Identity(proxy_.get())},
          handle_(handle),
          program_(std::move(program)),
          limit_(limit),
          parking_(std::move(parking)) {
        parking_->heldAny = true;
    }
    ~HostedBrowser() override { parking_->Park(lane_, std::move(proxy_)); }
    HostedBrowser(const HostedBrowser&) = delete;
    HostedBrowser& operator=(const HostedBrowser&) = delete;

    // Its events could not be asked for, or a connection that answered late
    // failed: it is to be reached and attached afresh.
    bool Broken() const {
        return broken_ || (lateConnection_ && lateConnection_->load() == Advising::Failed);
    }

    ObjectRef Identity() const override { return identity_; }
    std::optional<std::int32_t> Hwnd() override { return handle_; }
    HostProgramRef Program() const override { return program_; }
    bool CallsMayOutliveTheirWait() const override { return true; }
    std::optional<std::string> LocationUrl() override {
        return Ask<std::optional<std::string>>([](WinBrowser& b) { return b.LocationUrl(); }).value_or(std::nullopt);
    }
    bool GoForward() override { return Ask<bool>([](WinBrowser& b) { return b.GoForward(); }).value_or(false); }
    bool StopDownload() override {
        return Ask<bool>([](WinBrowser& b) { return b.StopDownload(); }).value_or(false);
    }
    bool OpenInNewWindow(const std::string& url) override {
        return Ask<bool>([url](WinBrowser& b) { return b.OpenInNewWindow(url); }).value_or(false);
    }
    // The helper's mark is read as any other browser's: at the first request
    // and after the browser announced a change of it.
    bool CarriesHelper() override {
        return Ask<bool>([](WinBrowser& b) { return b.CarriesHelper(); }).value_or(false);
    }
    void OfferOnce(const std::string& destination) override {
        (void)Ask<bool>([destination](WinBrowser& b) {
            b.OfferOnce(destination);
            return true;
        });
    }
    Subscription Advise(IBrowserEvents& sink) override {
        if (lane_->Waiting()) return Direct(WinBrowser(proxy_).Advise(sink));
        return Connect([](WinBrowser& b) { return ComPtr<IUnknown>(b.Object()); }, DIID_DWebBrowserEvents2,
                       NewBrowserEventSink(sink));
    }
    Subscription AdviseHtmlDocument(IDocumentEvents& sink) override {
        if (lane_->Waiting()) return Direct(WinBrowser(proxy_).AdviseHtmlDocument(sink));
        return Connect(
            [](WinBrowser& b) {
                ComPtr<IDispatch> document;
                if (FAILED(b.Object()->get_Document(document.put())) || !document) return ComPtr<IUnknown>();
                // A folder view or another kind of document has no such events.
                return ComPtr<IUnknown>(document.As<IHTMLDocument2>().get());
            },
            __uuidof(HTMLDocumentEvents), NewDocumentEventSink(sink));
    }

private:
    Subscription Direct(Subscription inner) {
        if (!inner) return nullptr;
        return std::make_unique<DirectSubscription>(std::move(inner), parking_);
    }

    template <typename R>
    std::optional<R> Ask(std::function<R(WinBrowser&)> work) {
        if (lane_->Waiting()) {
            WinBrowser here(proxy_);
            return work(here);
        }
        return lane_
            ->Ask<std::optional<R>>(
                [work = std::move(work)](LaneObjects& o) -> std::optional<R> {
                    if (!o.browser) return std::nullopt;
                    return work(*o.browser);
                },
                limit_)
            .value_or(std::nullopt);
    }

    Subscription Connect(std::function<ComPtr<IUnknown>(WinBrowser&)> source, const IID& events,
                         DispatchSink* rawSink) {
        auto sink = ComPtr<DispatchSink>::Attach(rawSink);
        // The worker hands the other program a way back to the sink here.
        ComPtr<IStream> back;
        if (FAILED(::CoMarshalInterThreadInterfaceInStream(IID_IDispatch, static_cast<IDispatch*>(sink.get()),
                                                           back.put()))) {
            return nullptr;
        }
        // A call that could not even be queued leaves the way back unused:
        // it holds a reference to the sink until it is undone.
        if (lane_->Busy()) {
            (void)::CoReleaseMarshalData(back.get());
            // Behind a connection of its events still being made, the browser
            // is judged by that one (the document's events are left out).
            if (!lateConnection_) broken_ = true;
            return nullptr;
        }
        auto link = std::make_shared<Link>();
        auto outcome = std::make_shared<std::atomic<Advising>>(Advising::Pending);
        const std::optional<bool> connected = lane_->Ask<bool>(
            [source = std::move(source), events, back, link, outcome](LaneObjects& o) {
                bool made = false;
                ComPtr<IDispatch> sinkThere;
                if (!o.browser) {
                    (void)::CoReleaseMarshalData(back.get());
                } else if (SUCCEEDED(::CoUnmarshalInterface(back.get(), IID_IDispatch, sinkThere.put_void()))) {
                    const auto container = source(*o.browser).As<IConnectionPointContainer>();
                    made = container && SUCCEEDED(container->FindConnectionPoint(events, link->point.put())) &&
                           SUCCEEDED(link->point->Advise(sinkThere.get(), &link->cookie));
                    if (!made) link->point.reset();
                }
                outcome->store(made ? Advising::Made : Advising::Failed);
                return made;
            },
            limit_);
        if (connected && !*connected) {
            sink->Detach();
            return nullptr;
        }
        // Made, or still being made in a program that answers late: its
        // requests meet the sink as soon as it is connected. Should it fail
        // after all, the browser is reached afresh.
        if (!connected) lateConnection_ = std::move(outcome);
        return std::make_unique<LaneSubscription>(lane_, std::move(sink), std::move(link));
    }

    std::shared_ptr<ContentLane> lane_;
    ComPtr<IWebBrowser2> proxy_;  // parked once this browser ends
    ObjectRef identity_;
    std::optional<std::int32_t> handle_;
    HostProgramRef program_;
    std::chrono::milliseconds limit_;
    std::shared_ptr<ProxyParking> parking_;
    bool broken_ = false;
    // A connection that outlived its wait, until it is known to fail.
    std::shared_ptr<std::atomic<Advising>> lateConnection_;
};

WinContentBrowsers::WinContentBrowsers(std::chrono::milliseconds retry, std::chrono::milliseconds callLimit)
    : news_(std::make_shared<std::atomic<bool>>(false)),
      parking_(std::make_shared<ProxyParking>()),
      programs_(std::make_shared<HostPrograms>(std::make_shared<WinProcessImages>())),
      message_(::RegisterWindowMessageW(L"WM_HTML_GETOBJECT")),
      retry_(retry),
      callLimit_(callLimit) {}

WinContentBrowsers::~WinContentBrowsers() {
    for (auto& [window, known] : known_) Forget(known);
}

int WinContentBrowsers::RunningWorkers() { return g_runningWorkers.load(); }

std::vector<HWND> WinContentBrowsers::Scan() {
    std::vector<HWND> found;
    ::EnumWindows(&CollectTop, reinterpret_cast<LPARAM>(&found));
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

void WinContentBrowsers::Forget(Known& known) {
    if (!known.reach || !known.lane) return;
    if (Asks::Waiting(*known.reach)) {
        Asks::Drop(*known.reach);
        return;
    }
    // A browser reached but never taken: its marshalled reference is undone
    // on the worker, once the reach has ended.
    known.lane->Post([reach = std::move(known.reach)](LaneObjects&) {
        const std::lock_guard lock(reach->mutex);
        if (reach->browser) (void)::CoReleaseMarshalData(reach->browser.get());
        reach->browser.reset();
    });
}

bool WinContentBrowsers::LeaveAllToTheEnd() {
    parking_->LeaveAll();
    return parking_->heldAny;
}

bool WinContentBrowsers::HasNews() const {
    if (news_->load()) return true;
    const ULONGLONG now = ::GetTickCount64();
    return std::any_of(known_.begin(), known_.end(), [&](const auto& entry) {
        const Known& k = entry.second;
        return k.browser ? k.browser->Broken() : !k.reach && now >= k.retryAt;
    });
}

std::vector<std::shared_ptr<IBrowser>> WinContentBrowsers::Browsers() {
    news_->store(false);
    const std::vector<HWND> open = Scan();
    // Windows gone are forgotten; one that comes back is asked afresh.
    for (auto it = known_.begin(); it != known_.end();) {
        if (std::binary_search(open.begin(), open.end(), it->first)) {
            ++it;
        } else {
            Forget(it->second);
            it = known_.erase(it);
        }
    }
    parking_->LetGoOfAnswered();
    // The programs of processes that no longer show a content window are
    // let go; an id used again is looked up afresh anyway.
    std::vector<DWORD> hosts;
    for (const HWND window : open) {
        DWORD process = 0;
        ::GetWindowThreadProcessId(window, &process);
        hosts.push_back(process);
    }
    programs_->Prune([&](std::uint32_t id) { return std::find(hosts.begin(), hosts.end(), id) != hosts.end(); });
    std::vector<std::shared_ptr<IBrowser>> browsers;
    const ULONGLONG now = ::GetTickCount64();
    for (const HWND window : open) {
        Known& known = known_[window];
        // A handle that now names another thread's window, one made after
        // the window asked was gone between two looks: asked afresh.
        const DWORD thread = ::GetWindowThreadProcessId(window, nullptr);
        if (known.thread != thread) {
            Forget(known);
            known = Known{};
            known.thread = thread;
        }
        // Asked again at once: behind the call still waiting, this reach
        // answers as soon as the program does.
        if (known.browser && known.browser->Broken()) known.browser.reset();
        if (known.reach) {
            ComPtr<IStream> marshalled;
            std::optional<std::int32_t> handle;
            HostProgramRef program;
            {
                const std::lock_guard lock(known.reach->mutex);
                if (!known.reach->ended) continue;  // still being reached: passed over
                marshalled = std::move(known.reach->browser);
                handle = known.reach->handle;
                program = known.reach->program;
            }
            known.reach.reset();
            ComPtr<IWebBrowser2> here;
            if (marshalled && SUCCEEDED(::CoUnmarshalInterface(marshalled.get(), IID_IWebBrowser2, here.put_void())) &&
                here) {
                known.browser = std::make_shared<HostedBrowser>(known.lane, std::move(here), handle,
                                                                std::move(program), callLimit_, parking_);
            } else {
                // What could not be taken is undone on the worker: letting
                // go of it may call the other program.
                if (marshalled) {
                    known.lane->Post([marshalled = std::move(marshalled)](LaneObjects&) {
                        (void)::CoReleaseMarshalData(marshalled.get());
                    });
                }
                known.retryAt = now + static_cast<ULONGLONG>(retry_.count());
            }
        } else if (!known.browser && now >= known.retryAt) {
            if (!known.lane) known.lane = std::make_shared<ContentLane>();
            known.reach = std::make_shared<ContentReach>();
            if (!Asks::Send(message_, {window, known.reach, known.lane, programs_, news_}, *known.reach)) {
                EndReach(*known.reach, *news_);
            }
        }
        if (known.browser) browsers.push_back(known.browser);
    }
    return browsers;
}

}  // namespace zemla::win
