#pragma once
// Small fakes shared by the portable tests. Each records into members the
// test reads.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/popup_ports.h"
#include "engine/tray_switch.h"
#include "platform/jobs.h"
#include "platform/ui_queue.h"
#include "platform/clock.h"
#include "services/os_info.h"
#include "ui/message_box.h"

namespace zemla::test {

class FakeClock : public IClock {
public:
    CivilDate today{2026, 12, 12};
    CivilDate Today() override { return today; }
    // A day-first format, so that a test can tell it from ISO order.
    std::string ShortDate(const CivilDate& d) override {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d.day, d.month, d.year);
        return buf;
    }
};

class FakeKeyboard : public IKeyboard {
public:
    std::map<int, std::uint16_t> state;
    std::uint16_t AsyncKeyState(int vk) override {
        auto it = state.find(vk);
        return it == state.end() ? 0 : it->second;
    }
};

class FakeSound : public ISound {
public:
    std::vector<std::string> played;
    void PlayAsync(const std::string& path) override { played.push_back(path); }
};

// The main window's side of a decision: options as set, the prompt's
// answer from `onPrompt`.
class FakePopupHost : public IPopupHost {
public:
    bool blocking = true, ask = false, log = false, sound = false;
    std::string webUrl;
    bool shouldBlock = false;
    int prompts = 0, flashes = 0;
    std::function<void(FakePopupHost&)> onPrompt = [](FakePopupHost&) {};

    bool BlockingActive() const override { return blocking; }
    bool AskOption() const override { return ask; }
    bool LogOption() const override { return log; }
    bool SoundOption() const override { return sound; }
    bool clicks = false;
    std::string destination;
    std::uint64_t shownCount = 0;
    bool ClickOption() const override { return clicks; }
    const std::string& Destination() const override { return destination; }
    void SetDestination(const std::string& url) override { destination = url; }
    void ShowBlockedCount(std::uint64_t blocked) override { shownCount = blocked; }
    const std::string& WebUrl() const override { return webUrl; }
    void SetWebUrl(const std::string& url) override { webUrl = url; }
    bool ShouldBlock() const override { return shouldBlock; }
    void SetShouldBlock(bool b) override { shouldBlock = b; }
    void ShowPrompt() override {
        ++prompts;
        onPrompt(*this);
    }
    void EnableFlash() override { ++flashes; }
};

// Time that moves when the test says.
// The tray program, running or not, as the test says.
class FakeTrayPresence : public ITrayPresence {
public:
    bool running = false;
    bool Running() override { return running; }
};

class FakeTicker : public ITicker {
public:
    std::chrono::milliseconds now{1'000'000};
    std::chrono::milliseconds Now() override { return now; }
    std::int64_t UnixSeconds() override { return 1'700'000'000 + now.count() / 1000; }
};

// Work posted for later; the test says when it runs. Time stands still
// until RunAll, which runs the work in the order the real queue would:
// everything posted, then delayed work by when it falls due.
class ManualQueue : public IUiQueue {
public:
    void Post(std::function<void()> work) override { Add(std::chrono::milliseconds(0), std::move(work)); }
    void PostAfter(std::chrono::milliseconds delay, std::function<void()> work) override {
        Add(delay, std::move(work));
    }
    // Runs what is posted, and what that posts, until nothing is left.
    void RunAll() {
        while (RunNextDueBy(std::chrono::milliseconds::max())) {
        }
    }
    // Lets `by` pass: runs what falls due meanwhile, and what that posts
    // to fall due meanwhile, in the order it falls due.
    void Advance(std::chrono::milliseconds by) {
        const auto until = now_ + by;
        while (RunNextDueBy(until)) {
        }
        now_ = until;
    }

    // How many pieces wait, delayed ones included.
    std::size_t Pending() const { return posted_.size(); }

private:
    // Runs the piece that falls due first, if it falls due by `until`.
    bool RunNextDueBy(std::chrono::milliseconds until) {
        const auto next = std::min_element(due_.begin(), due_.end());
        if (next == due_.end() || *next > until) return false;
        const auto at = next - due_.begin();
        now_ = std::max(now_, *next);
        auto work = std::move(posted_[at]);
        posted_.erase(posted_.begin() + at);
        due_.erase(due_.begin() + at);
        work();
        return true;
    }

    void Add(std::chrono::milliseconds delay, std::function<void()> work) {
        posted_.push_back(std::move(work));
        due_.push_back(now_ + delay);
    }
    std::vector<std::function<void()>> posted_;  // in posting order, delayed work too
    std::vector<std::chrono::milliseconds> due_;  // beside `posted_`
    std::chrono::milliseconds now_{0};
};

// Runs each job at once on the calling thread: what it hands back waits in
// the test's queue.
class InlineJobRunner : public IJobRunner {
public:
    int started = 0;
    std::unique_ptr<IJob> Start(std::function<void()> job) override {
        ++started;
        job();
        return std::make_unique<IJob>();
    }
};

// Windows XP on the NT family unless the test says otherwise.
class FakeVersionSource : public IVersionSource {
public:
    std::uint32_t platform = 2;
    bool ReadVersion(VersionRecord& r) override {
        r.majorVersion = 5;
        r.minorVersion = 1;
        r.platformId = platform;
        return true;
    }
};

// Answers questions from a script (No once it runs out) and records them.
class ScriptedMessages : public IMessageBox {
public:
    std::vector<bool> answers;
    std::vector<std::string> asked;
    std::vector<std::string> informed;
    bool AskYesNo(std::string_view text, std::string_view title, MessageIcon) override {
        asked.push_back(std::string(title) + ": " + std::string(text));
        if (answers.empty()) return false;
        const bool a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    void Inform(std::string_view text, std::string_view title, MessageIcon) override {
        informed.push_back(std::string(title) + ": " + std::string(text));
    }
};

}  // namespace zemla::test
