// The program's life: the real zemla.exe in a process of its own, started,
// used, ended politely, killed and started again over the data it left,
// while scripted browsers in processes of their own open, navigate, raise
// new-window requests and close; some carry the browser helper, which
// decides their requests inside them whether or not the program runs, and
// tells the program what it blocked (or nobody, while it is away). Every step is drawn from a seeded random
// source; a small model (life_model.h) predicts every answer and, after
// every end, everything stored.
//
// After every step: the program runs unless the step ended it, its window
// answers within a second, every request was answered within a second (a
// prompt waits for the user) and its Cancel is the model's; after every end
// the rules, counts and record in the registry are the model's.
//
// ZEMLA_LIFE_SEED=S replays a run (a failure prints its seed and steps),
// ZEMLA_LIFE_STEPS=N sets its length (else 300 steps or 150 s, whichever
// ends first); scripts/soak.sh runs many.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app_probe.h"
#include "engine/popup_decision.h"
#include "life_model.h"
#include "platform/win32/wide.h"
#include "program_process.h"
#include "store/site_store.h"

namespace zemla::test::life {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kPages[] = {"http://a.example/1", "http://a.example/2", "http://b.example/",
                                  "https://c.example:8443/p?q=1", "http://d.example/news"};
// NewWindow3's flags: none, the first window of a click, one the user asked
// for, and a click's window as the page goes away.
constexpr std::uint32_t kFlags[] = {0, 0x2 | 0x4, 0x80, 0x1 | 0x2 | 0x4};

// Options as the main window's boxes number them.
constexpr int kOptionAction = 1, kOptionSound = 2, kOptionLog = 3, kOptionClicks = 6;
constexpr int kFirstOption = 100, kActivateButton = 121;
constexpr int kPromptAllow = 201, kPromptBlock = 202, kPromptRemember = 203, kPromptForSite = 206,
              kPromptForProgram = 208;
constexpr int kMainBlocked = 127, kMainAlertsPicture = 130;
constexpr int kAlertsList = 301, kAlertsAllow = 302, kAlertsBlock = 303, kAlertsRemove = 304, kLogWipe = 307;
constexpr int kMainLogPicture = 131;
constexpr int kBlockedList = 401, kBlockedOpenOnce = 402, kBlockedAllowPage = 403, kBlockedBlockPage = 404, kBlockedAllowSite = 405,
              kBlockedClear = 407, kBlockedAllowProgram = 409;

std::uint64_t EnvNumber(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

// ---- what the registry holds --------------------------------------------

std::vector<std::wstring> SubKeys(HKEY root, const std::wstring& path) {
    std::vector<std::wstring> names;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
    wchar_t name[512];
    for (DWORD i = 0;; ++i) {
        DWORD n = 512;
        if (::RegEnumKeyExW(key, i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, n);
    }
    ::RegCloseKey(key);
    return names;
}

// Every value of a key as text (a number as its digits), by name.
std::map<std::wstring, std::wstring> Values(HKEY root, const std::wstring& path) {
    std::map<std::wstring, std::wstring> values;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return values;
    wchar_t name[1024];
    std::vector<BYTE> data(65536);
    for (DWORD i = 0;; ++i) {
        DWORD n = 1024, size = static_cast<DWORD>(data.size()), type = 0;
        if (::RegEnumValueW(key, i, name, &n, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) break;
        if (type == REG_DWORD && size == 4) {
            values[std::wstring(name, n)] = std::to_wstring(*reinterpret_cast<const DWORD*>(data.data()));
        } else {
            std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
            while (!text.empty() && text.back() == L'\0') text.pop_back();
            values[std::wstring(name, n)] = text;
        }
    }
    ::RegCloseKey(key);
    return values;
}

int RuleOf(HKEY root, const std::wstring& key) {
    const auto values = Values(root, key);
    const auto it = values.find(L"BlockStatus");
    return it == values.end() ? 0 : std::stoi(it->second);
}

Stored ReadStored() {
    Stored s;
    const std::wstring home = L"Software\\Fendrel";
    for (const auto& page : SubKeys(HKEY_CURRENT_USER, home)) {
        if (page == L"Log") continue;
        if (const int rule = RuleOf(HKEY_CURRENT_USER, home + L"\\" + page)) s.pageRules[win::Narrow(page)] = rule;
    }
    const std::wstring sites = L"Software\\Zemla Pop-Ups\\Sites";
    for (const auto& host : SubKeys(HKEY_CURRENT_USER, sites)) {
        if (const int rule = RuleOf(HKEY_CURRENT_USER, sites + L"\\" + host)) s.siteRules[win::Narrow(host)] = rule;
    }
    for (const auto& [program, rule] : Values(HKEY_CURRENT_USER, L"Software\\Zemla Pop-Ups\\Programs")) {
        s.programRules[win::Narrow(program)] = std::stoi(rule);
    }
    for (const auto& [page, count] : Values(HKEY_CURRENT_USER, home + L"\\Log")) {
        s.counts[win::Narrow(page)] = std::stoll(count);
    }
    s.dated = Values(HKEY_CURRENT_USER, home).count(L"Date") > 0;
    // Named by a running number: in name order, oldest first.
    for (const auto& [name, text] : Values(HKEY_CURRENT_USER, L"Software\\Zemla Pop-Ups\\History")) {
        std::vector<std::string> fields;
        std::stringstream in(win::Narrow(text));
        for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
        while (fields.size() < 7) fields.emplace_back();
        // The newer form names the program a browser inside another program ran in.
        s.record.push_back({fields[2], fields[3], fields[4], fields[0] == "2" ? ProgramRuleName(fields[5]) : ""});
    }
    return s;
}

// The first record where the two differ, when they do.
std::string FirstRecordDifference(const Stored& model, const Stored& found) {
    const std::size_t n = std::max(model.record.size(), found.record.size());
    for (std::size_t i = 0; i < n; ++i) {
        const Record none{"-", "-", "-", "-"};
        const Record& m = i < model.record.size() ? model.record[i] : none;
        const Record& f = i < found.record.size() ? found.record[i] : none;
        if (m == f) continue;
        return "\n    first record that differs, #" + std::to_string(i + 1) + ": model (" + m.page + " | " +
               m.destination + " | " + m.reason + " | " + m.program + "), found (" + f.page + " | " + f.destination +
               " | " + f.reason + " | " + f.program + ")";
    }
    return {};
}

std::string Describe(const Stored& s) {
    std::ostringstream out;
    out << "page rules {";
    for (const auto& [k, v] : s.pageRules) out << " " << k << "=" << v;
    out << " } site rules {";
    for (const auto& [k, v] : s.siteRules) out << " " << k << "=" << v;
    out << " } program rules {";
    for (const auto& [k, v] : s.programRules) out << " " << k << "=" << v;
    out << " } counts {";
    for (const auto& [k, v] : s.counts) out << " " << k << "=" << v;
    out << " } dated " << s.dated << " record " << s.record.size() << " [";
    const std::size_t from = s.record.size() > 4 ? s.record.size() - 4 : 0;
    for (std::size_t i = from; i < s.record.size(); ++i) {
        out << " (" << s.record[i].page << " | " << s.record[i].destination << " | " << s.record[i].reason << ")";
    }
    out << " ]";
    return out.str();
}

// ---- the program's windows, driven from this process ----------------------

// The program's top-level window of `cls`, visible.
HWND WindowOf(DWORD process, const wchar_t* cls) {
    HWND w = nullptr;
    while ((w = ::FindWindowExW(nullptr, w, cls, nullptr)) != nullptr) {
        DWORD owner = 0;
        ::GetWindowThreadProcessId(w, &owner);
        if (owner == process && ::IsWindowVisible(w)) return w;
    }
    return nullptr;
}

LRESULT SendTo(HWND window, UINT message, WPARAM wp = 0, LPARAM lp = 0) {
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(window, message, wp, lp, SMTO_ABORTIFHUNG, 5000, &result);
    return static_cast<LRESULT>(result);
}

// A list view's row selected as a click selects it: the item the message
// points at lives in the program's memory.
bool SelectRemoteRow(HWND list, int row) {
    DWORD id = 0;
    ::GetWindowThreadProcessId(list, &id);
    const HANDLE process = ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, id);
    if (!process) return false;
    void* remote = ::VirtualAllocEx(process, nullptr, sizeof(LVITEMW), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    const bool written = remote && ::WriteProcessMemory(process, remote, &item, sizeof item, nullptr);
    const bool selected = written && SendTo(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                                            reinterpret_cast<LPARAM>(remote)) != 0;
    if (remote) ::VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    ::CloseHandle(process);
    return selected;
}

// A list view's cell, read into the program's memory and back.
std::string RemoteCell(HWND list, int row, int column) {
    DWORD id = 0;
    ::GetWindowThreadProcessId(list, &id);
    const HANDLE process = ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE | PROCESS_VM_READ, FALSE, id);
    if (!process) return {};
    constexpr int kChars = 1024;
    auto* remote = static_cast<BYTE*>(::VirtualAllocEx(process, nullptr, sizeof(LVITEMW) + kChars * sizeof(wchar_t),
                                                       MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    std::wstring text;
    if (remote) {
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = reinterpret_cast<wchar_t*>(remote + sizeof(LVITEMW));
        item.cchTextMax = kChars;
        std::vector<wchar_t> buffer(kChars, L'\0');
        if (::WriteProcessMemory(process, remote, &item, sizeof item, nullptr)) {
            const auto n = SendTo(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(remote));
            if (n > 0 && ::ReadProcessMemory(process, remote + sizeof(LVITEMW), buffer.data(), kChars * sizeof(wchar_t),
                                             nullptr)) {
                text.assign(buffer.data(), std::min<std::size_t>(static_cast<std::size_t>(n), kChars - 1));
            }
        }
        ::VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    ::CloseHandle(process);
    return win::Narrow(text);
}

// Waits for a list to show `rows`; when it does not within 5 s, says what
// it showed instead: whether its window answered at all, and whether the
// rows came later (slow) or not in 20 s more (lost).
std::optional<std::string> RowsMissing(HWND list, int rows) {
    // The count may come before the rows do (a list shows its length first,
    // with empty rows until they are read): the last row must say something.
    if (PumpUntil([&] { return SendTo(list, LVM_GETITEMCOUNT) == rows && (rows == 0 || !RemoteCell(list, rows - 1, 0).empty()); },
                  5000)) {
        return std::nullopt;
    }
    DWORD_PTR shown = 0;
    const DWORD before = ::GetTickCount();
    if (!::SendMessageTimeoutW(list, LVM_GETITEMCOUNT, 0, 0, SMTO_ABORTIFHUNG, 1000, &shown)) {
        std::string why = "no answer from its window";
        if (PumpUntil([&] { return SendTo(list, LVM_GETITEMCOUNT) == rows; }, 20000)) {
            why += ", then the rows " + std::to_string(::GetTickCount() - before) + " ms later";
        }
        return why;
    }
    std::string why = std::to_string(shown);
    if (PumpUntil([&] { return SendTo(list, LVM_GETITEMCOUNT) == rows; }, 20000)) {
        why += ", the rows " + std::to_string(::GetTickCount() - before) + " ms later";
    } else {
        why += ", still " + std::to_string(SendTo(list, LVM_GETITEMCOUNT)) + " 20 s later";
    }
    return why;
}

// ---- the run ------------------------------------------------------------

enum class Event { None, NW2, NW3 };

struct Browser {
    std::unique_ptr<ChildProcess> process;
    std::string url;
    std::string program;  // the rule name of the program it runs in; empty for Internet Explorer
    // It carries the helper, which decides its requests inside it, by the
    // organisation's policies as they stand.
    bool helper = false;
    int advised = 0;  // how often a program connected to it, as last seen
    // The last request's event left waiting for its other half, and when.
    Event lone = Event::None;
    Clock::time_point loneAt{};
    // A program that stopped serving anything: until it says it goes on,
    // or for good. The program may have started meanwhile without reaching
    // it: it is to be watched once it goes on.
    bool hanging = false, hungForGood = false, unwatched = false;
    bool Serving() const { return !hanging && !hungForGood; }
};

class Life {
public:
    Life(ShellHarness& harness, std::uint64_t seed, std::chrono::seconds budget)
        : harness_(harness), seed_(seed), random_(seed), budget_(budget) {}

    // Runs `steps` steps, or as many as the time allows; false at the first
    // divergence.
    bool Run(int steps) {
        const auto start = Clock::now();
        for (int i = 0; i < steps && failure_.empty() && Clock::now() - start < budget_; ++i) {
            const auto before = Clock::now();
            Step();
            if (!log_.empty()) {
                log_.back() += "  (" +
                               std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  Clock::now() - before).count()) +
                               " ms)";
            }
        }
        if (failure_.empty() && model_.running) EndPolitely();
        for (auto& b : browsers_) {
            if (b.Serving()) b.process->Ask("quit", 5000);
            else b.process->Kill();
        }
        browsers_.clear();
        if (program_) program_->Kill();
        seconds_ = std::chrono::duration<double>(Clock::now() - start).count();
        return failure_.empty();
    }

    std::string Summary() const {
        char line[320];
        std::snprintf(line, sizeof line,
                      "life: seed %llu steps %zu restarts %d requests %d in %.1f s (%.2f steps/s); "
                      "policy changes %d, blocks by policy %d, rules files %d, browsers in programs %d, "
                      "program rules made %d, hangs %d, opened once %d, browsers carrying the helper %d",
                      static_cast<unsigned long long>(seed_), log_.size(), starts_, requests_, seconds_,
                      seconds_ > 0 ? static_cast<double>(log_.size()) / seconds_ : 0.0, policyChanges_,
                      policyBlocks_, rulesFiles_, hostedBrowsers_, programRulesMade_, hangs_, openedOnce_,
                      helperBrowsers_);
        return line;
    }
    std::string Failure() const {
        std::ostringstream out;
        out << "DIVERGENCE (replay: ZEMLA_LIFE_SEED=" << seed_ << " ZEMLA_LIFE_STEPS=" << log_.size()
            << "): " << failure_ << "\nsteps:\n";
        for (std::size_t i = 0; i < log_.size(); ++i) out << "  " << i + 1 << ". " << log_[i] << "\n";
        return out.str();
    }

private:
    int Below(int n) { return static_cast<int>(random_() % static_cast<std::uint64_t>(n)); }
    bool Chance(int percent) { return Below(100) < percent; }
    void Diverged(const std::string& what) {
        if (!failure_.empty()) return;
        failure_ = what;
        // A program that stopped answering may be on its way out (a crash
        // takes a while to end a process): its end is part of the story.
        DWORD_PTR ignored = 0;
        if (program_ && program_->Running() &&
            !::SendMessageTimeoutW(Main(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &ignored)) {
            failure_ += " [the program does not answer]";
            PumpUntil([&] { return !program_->Running(); }, 20000);
        }
        if (program_ && !program_->Running()) {
            DWORD code = 0;
            ::GetExitCodeProcess(program_->Child().Process(), &code);
            char hex[64];
            std::snprintf(hex, sizeof hex, " [the program has ended, exit code 0x%08lx]", code);
            failure_ += hex;
        }
    }

    void Step() {
        // The draw depends on the model alone, so that a seed replays.
        const bool running = model_.running;
        const int roll = Below(100);
        if (!running) {
            if (roll < 70) return Start();
            if (roll < 80) return OpenBrowser();
            return Requests();
        }
        if (roll < 3) return EndPolitely();
        if (roll < 6) return Kill();
        if (roll < 13) return browsers_.size() < 3 ? OpenBrowser() : CloseBrowser();
        if (roll < 16) return CloseBrowser();
        if (roll < 22) return Navigate();
        if (roll < 30) return SwitchOption();
        if (roll < 34) return SwitchActive();
        if (roll < 38) return BlockedWindow();
        if (roll < 41) return AlertPreferences();
        if (roll < 43) return LoggingList();
        if (roll < 45) return SetPolicy();
        if (roll < 47) return Chance(50) ? ImportRules() : ExportRules();
        if (roll < 50) return HangProgram();
        return Requests();
    }

    void Note(std::string what) { log_.push_back(std::move(what)); }

    // ---- the program ----

    void Start() {
        Note("start");
        program_ = std::make_unique<ProgramProcess>(TestFolder() + L"\\..\\zemla.exe");
        ++starts_;
        if (!program_->Main()) return Diverged("no main window after the start");
        // The start-up has ended once the window shows: until then the
        // options are still being read.
        if (!PumpUntil([&] { return ::IsWindowVisible(program_->Main()); }, 20000)) {
            return Diverged("the main window did not show after the start");
        }
        model_.running = true;
        model_.active = true;
        // A helper pairs its tab's events itself, across the program's restarts.
        for (auto& b : browsers_) {
            if (!b.helper) b.lone = Event::None;
        }
        // Ready once it watches every browser open that serves; a hung
        // program's once it goes on. A browser carrying the helper is
        // listed, never connected to.
        for (auto& b : browsers_) {
            b.unwatched = !b.Serving();
            if (b.unwatched || b.helper) continue;
            const int before = b.advised;
            if (!PumpUntil([&] { return Advised(b) > before; }, 10000)) {
                return Diverged("browser " + b.url + " not watched after the start");
            }
        }
    }

    void EndPolitely() {
        const bool hung = std::any_of(browsers_.begin(), browsers_.end(), [](const Browser& b) { return !b.Serving(); });
        Note(hung ? "end politely while a program hangs" : "end politely");
        const auto before = Clock::now();
        const auto code = program_->EndPolitely();
        const double seconds = std::chrono::duration<double>(Clock::now() - before).count();
        model_.running = false;
        TabsCatchUp();
        if (code != std::optional<DWORD>(0)) {
            return Diverged("the polite end gave " + (code ? std::to_string(*code) : std::string("no end")));
        }
        // Another program's hang holds up no end: a few seconds at most
        // (the test command's own check of it is stricter, on a quiet run).
        if (hung && seconds > 5.0) Diverged("the end took " + std::to_string(seconds) + " s while a program hung");
        CompareStored("after the polite end");
    }

    void Kill() {
        Note("kill");
        // What a block leaves to write is written a moment later (a lone
        // NewWindow2's record once its NewWindow3 can no longer come): a
        // kill after that loses nothing.
        Pump(static_cast<int>((PopupDecision::kPairWindow + 2 * PopupDecision::kRecordDelay).count()));
        program_->Kill();
        model_.running = false;
        TabsCatchUp();
        CompareStored("after the kill");
    }

    void CompareStored(const std::string& when) {
        const Stored found = ReadStored();
        if (!(found == model_.stored)) {
            Diverged("stored data " + when + "\n    model: " + Describe(model_.stored) + "\n    found: " +
                     Describe(found) + FirstRecordDifference(model_.stored, found));
        }
    }

    HWND Main() { return program_ ? program_->Main(2000) : nullptr; }

    // What a list that did not show its rows had to show, and whether the
    // same window opened again shows them: for the divergence's story.
    std::string ListStory(HWND window, const wchar_t* cls, int button, int listId, int rows) {
        std::string story = "\n    in the registry: " + Describe(ReadStored());
        ::PostMessageW(window, WM_CLOSE, 0, 0);
        PumpUntil([&] { return !::IsWindow(window); }, 5000);
        const HWND main = Main();
        ::PostMessageW(main, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(main, button)));
        HWND again = nullptr;
        if (!PumpUntil([&] { return (again = WindowOf(program_->Id(), cls)) != nullptr; }, 5000)) {
            return story + "\n    opened again: no window";
        }
        const HWND list = ::GetDlgItem(again, listId);
        PumpUntil([&] { return SendTo(list, LVM_GETITEMCOUNT) == rows; }, 5000);
        return story + "\n    opened again: " + std::to_string(SendTo(list, LVM_GETITEMCOUNT)) + " rows";
    }

    // A click on one of the main window's buttons, from this process.
    bool Click(int id) {
        const HWND control = ::GetDlgItem(Main(), id);
        if (!control) return false;
        DWORD_PTR ignored = 0;
        return ::SendMessageTimeoutW(control, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored) != 0;
    }
    bool Checked(int id) {
        DWORD_PTR state = 0;
        ::SendMessageTimeoutW(::GetDlgItem(Main(), id), BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &state);
        return state == BST_CHECKED;
    }

    void SwitchOption() {
        const int which = Below(4);
        const int option = which == 0 ? kOptionAction : which == 1 ? kOptionLog : which == 2 ? kOptionClicks
                                                                                         : kOptionSound;
        bool* flag = option == kOptionAction ? &model_.options.ask
                     : option == kOptionLog  ? &model_.options.log
                     : option == kOptionClicks ? &model_.options.clicks
                                               : &sound_;
        // A box the organisation set refuses the click and shows its value.
        std::optional<bool> locked;
        if (option == kOptionAction) locked = model_.policy.ask;
        if (option == kOptionLog) locked = model_.policy.log;
        if (!locked) *flag = !*flag;
        Note(std::string("option ") + std::to_string(option) +
             (locked ? " (locked " + std::string(*locked ? "on" : "off") + ")" : *flag ? " on" : " off"));
        if (!Click(kFirstOption + option)) return Diverged("the option's box was not found");
        if (Checked(kFirstOption + option) != locked.value_or(*flag)) {
            Diverged("the option's box did not show " + std::string(locked ? "the organisation's value" : "the click"));
        }
        // The tabs carrying the helper read the options again once the
        // registry tells them of the change.
        TabsCatchUp();
    }

    void SwitchActive() {
        // Kept on by the organisation: the switch refuses.
        if (!model_.policy.keepActive) model_.active = !model_.active;
        Note(model_.policy.keepActive ? "deactivate (kept on)" : model_.active ? "activate" : "deactivate");
        if (!Click(kActivateButton)) Diverged("the activation button was not found");
        TabsCatchUp();
    }

    // A tab carrying the helper reads the program's switch, and whether the
    // program runs, at most a tenth of a second late.
    void TabsCatchUp() { Pump(200); }

    // An administrator changes the user's policies while the program runs:
    // none at all, or a few patterns and a setting for the other pages.
    void SetPolicy() {
        static constexpr const char* kPatterns[] = {"a.example", "[*.]a.example", "b.example",
                                                    "[*.]example", "*",         "d.example"};
        Policy next;
        if (!Chance(35)) {
            const int n = Below(3);
            for (int i = 0; i < n; ++i) {
                const char* text = kPatterns[Below(static_cast<int>(std::size(kPatterns)))];
                next.patterns.push_back({text, Chance(50)});
            }
            next.defaultSetting = Below(4);
            if (Chance(25)) next.ask = Chance(50);
            if (Chance(25)) next.log = Chance(50);
            next.keepActive = Chance(20);
        }
        std::string what = "policy:";
        for (const auto& p : next.patterns) what += std::string(p.block ? " block " : " allow ") + p.text;
        if (next.ask) what += std::string(" ask ") + (*next.ask ? "on" : "off");
        if (next.log) what += std::string(" log ") + (*next.log ? "on" : "off");
        if (next.keepActive) what += " kept active";
        Note(what + (next.patterns.empty() && next.defaultSetting == 0 ? " none" : "") + " default " +
             std::to_string(next.defaultSetting));
        const std::wstring key = L"Software\\Policies\\Fendrel\\Zemla Pop-Ups";
        ::RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
        int allowed = 0, blocked = 0;
        for (const auto& p : next.patterns) {
            const std::wstring list = key + (p.block ? L"\\PopupsBlockedForUrls" : L"\\PopupsAllowedForUrls");
            const std::wstring name = std::to_wstring(p.block ? ++blocked : ++allowed);
            const std::wstring text = win::Widen(p.text);
            ::RegSetKeyValueW(HKEY_CURRENT_USER, list.c_str(), name.c_str(), REG_SZ, text.c_str(),
                              static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        }
        auto setFlag = [&](const wchar_t* name, DWORD value) {
            ::RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name, REG_DWORD, &value, sizeof value);
        };
        if (next.defaultSetting != 0) setFlag(L"DefaultPopupsSetting", static_cast<DWORD>(next.defaultSetting));
        if (next.ask) setFlag(L"AskBeforeBlocking", *next.ask ? 1 : 0);
        if (next.log) setFlag(L"LogPopups", *next.log ? 1 : 0);
        if (next.keepActive) setFlag(L"AllowDeactivate", 0);
        model_.policy = next;
        // Blocking switched off comes back on when the organisation keeps it on.
        if (next.keepActive) model_.active = true;
        ++policyChanges_;
        // A change applies within two seconds.
        Pump(2000);
        CheckAlive();
    }

    // The Blocked Pop-Ups window: a rule made from a row, or the record
    // cleared.
    void BlockedWindow() {
        const auto& record = model_.stored.record;
        // allow page, block page, allow site, clear, allow the program, open once
        int action = Below(6);
        const int rows = static_cast<int>(std::min<std::size_t>(record.size(), 1000));
        int row = rows ? Below(rows) : 0;
        if (action == 5) {
            // The newest window asked for on a page that browsers serving
            // now show, and none that hangs.
            row = -1;
            for (int i = 0; i < rows && row < 0; ++i) {
                const Record& entry = record[record.size() - 1 - static_cast<std::size_t>(i)];
                bool shown = false, hung = false;
                for (const Browser& b : browsers_) {
                    if (b.url != entry.page) continue;
                    (b.Serving() ? shown : hung) = true;
                }
                if (!entry.destination.empty() && shown && !hung) row = i;
            }
            if (row < 0) {
                row = 0;
                action = 0;
            }
        }
        if (action == 4) {
            // Most rows are Internet Explorer's: take the newest of a program's, where there is one.
            for (int i = 0; i < rows; ++i) {
                if (!record[record.size() - 1 - static_cast<std::size_t>(i)].program.empty()) {
                    row = i;
                    break;
                }
            }
        }
        if (rows == 0) {
            Note("Blocked Pop-Ups: nothing recorded, opened and closed");
        } else if (action == 3) {
            Note("Blocked Pop-Ups: clear");
        } else {
            const Record& entry = record[record.size() - 1 - static_cast<std::size_t>(row)];
            Note("Blocked Pop-Ups: row " + std::to_string(row) + " (" + entry.page + "): " +
                 (action == 5   ? "open " + entry.destination + " once"
                  : action == 0 ? "allow the page"
                  : action == 1 ? "block the page"
                  : action == 2 ? "allow the site"
                                : "allow the program" + (entry.program.empty() ? std::string(" (none)") : "")));
        }
        // What the blocks left to write is written a moment later.
        Pump(450);
        const HWND main = Main();
        ::PostMessageW(main, WM_COMMAND, MAKEWPARAM(kMainBlocked, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(main, kMainBlocked)));
        HWND window = nullptr;
        if (!PumpUntil([&] { return (window = WindowOf(program_->Id(), L"ZemlaBlocked")) != nullptr; }, 5000)) {
            return Diverged("the Blocked Pop-Ups window did not open");
        }
        const HWND list = ::GetDlgItem(window, kBlockedList);
        if (const auto missing = RowsMissing(list, rows)) {
            Diverged("the Blocked Pop-Ups window shows " + *missing + " rows, the model " + std::to_string(rows));
        } else if (rows > 0 && action == 3) {
            ::PostMessageW(::GetDlgItem(window, kBlockedClear), BM_CLICK, 0, 0);
            HWND question = nullptr;
            if (!PumpUntil([&] { return (question = WindowOf(program_->Id(), L"#32770")) != nullptr; }, 5000)) {
                Diverged("no question before the record was cleared");
            } else {
                SendTo(question, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(question, IDYES)));
                model_.stored.record.clear();
                PumpUntil([&] { return SendTo(list, LVM_GETITEMCOUNT) == 0; }, 5000);
            }
        } else if (rows > 0 && action == 5) {
            OpenOnce(list, window, row);
        } else if (rows > 0) {
            const Record entry = record[record.size() - 1 - static_cast<std::size_t>(row)];
            if (!SelectRemoteRow(list, row)) Diverged("a row of the Blocked Pop-Ups window could not be selected");
            const int button = action == 0   ? kBlockedAllowPage
                               : action == 1 ? kBlockedBlockPage
                               : action == 2 ? kBlockedAllowSite
                                             : kBlockedAllowProgram;
            SendTo(::GetDlgItem(window, button), BM_CLICK);
            if (action == 4) {
                // Internet Explorer's own rows make no program rule.
                if (!entry.program.empty()) {
                    model_.stored.programRules[entry.program] = static_cast<int>(Rule::Allow);
                    ++programRulesMade_;
                }
            } else if (action == 2) {
                model_.stored.siteRules[HostOf(entry.page)] = static_cast<int>(Rule::Allow);
            } else {
                model_.stored.pageRules[entry.page] = static_cast<int>(action == 0 ? Rule::Allow : Rule::Block);
            }
        }
        ::PostMessageW(window, WM_CLOSE, 0, 0);
        PumpUntil([&] { return !::IsWindow(window); }, 5000);
        CheckAlive();
    }

    // "Open once" on a row: the browser showing its page, in Internet
    // Explorer or inside a program, with or without the helper, asks for the
    // window once, and that request goes through, neither blocked nor
    // recorded; no other browser opens it.
    void OpenOnce(HWND list, HWND window, int row) {
        const Record entry = model_.stored.record[model_.stored.record.size() - 1 - static_cast<std::size_t>(row)];
        ++openedOnce_;
        std::vector<std::pair<std::size_t, int>> before;  // browser, its Navigate2 calls
        for (std::size_t i = 0; i < browsers_.size(); ++i) {
            Browser& b = browsers_[i];
            if (b.url != entry.page) continue;
            // The window's NewWindow2 soon after a lone NewWindow3 would be
            // read as that request's other half.
            if (b.lone == Event::NW3) {
                const auto ready = b.loneAt + std::chrono::milliseconds(1200);
                if (Clock::now() < ready) {
                    Pump(static_cast<int>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(ready - Clock::now()).count() + 1));
                }
            }
            before.emplace_back(i, Navigations(b));
        }
        if (!SelectRemoteRow(list, row)) return Diverged("a row of the Blocked Pop-Ups window could not be selected");
        ::PostMessageW(::GetDlgItem(window, kBlockedOpenOnce), BM_CLICK, 0, 0);
        std::vector<std::size_t> asked;
        PumpUntil([&] {
            asked.clear();
            for (const auto& [i, calls] : before) {
                if (Navigations(browsers_[i]) > calls) asked.push_back(i);
            }
            return !asked.empty();
        }, 5000);
        // A second browser asked, or the default browser, would be asked by
        // now (a program that answers late is waited for a second).
        bool defaultBrowser = false;
        const auto until = Clock::now() + std::chrono::milliseconds(2000);
        while (Clock::now() < until && !defaultBrowser) {
            Pump(20);
            defaultBrowser = ProcessRuns(L"winebrowser.exe");
        }
        if (defaultBrowser) return Diverged("Open once asked the default browser too");
        asked.clear();
        for (const auto& [i, calls] : before) {
            if (Navigations(browsers_[i]) != calls) asked.push_back(i);
        }
        if (asked.size() != 1) {
            return Diverged("Open once asked " + std::to_string(asked.size()) + " browsers for the window");
        }
        Browser& b = browsers_[asked.front()];
        const std::string navigated = b.process->Ask("navigated", 5000);
        const std::string expected = "navigated " + entry.destination + " ";
        if (navigated.rfind(expected, 0) != 0 || navigated.size() < 11 ||
            navigated.compare(navigated.size() - 11, 11, " cancels 00") != 0) {
            Diverged("Open once: the browser heard \"" + navigated + "\", the model expects " + entry.destination +
                     " let through");
        }
        // Its two events were one request.
        b.lone = Event::None;
    }

    static bool ProcessRuns(const wchar_t* name) {
        const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        if (snapshot == INVALID_HANDLE_VALUE) return false;
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        bool found = false;
        for (BOOL more = ::Process32FirstW(snapshot, &entry); more && !found; more = ::Process32NextW(snapshot, &entry)) {
            found = ::lstrcmpiW(entry.szExeFile, name) == 0;
        }
        ::CloseHandle(snapshot);
        return found;
    }

    int Navigations(Browser& b) {
        std::istringstream in(b.process->Ask("navigations", 5000));
        std::string word;
        int calls = -1;
        in >> word >> calls;
        return calls;
    }

    // The Popup Logging List: looked at, or its counts wiped.
    void LoggingList() {
        const bool wipe = Chance(50);
        Note(wipe ? "Popup Logging List: wipe" : "Popup Logging List: looked at");
        // What the blocks left to count is counted a moment later.
        Pump(450);
        const HWND main = Main();
        ::PostMessageW(main, WM_COMMAND, MAKEWPARAM(kMainLogPicture, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(main, kMainLogPicture)));
        HWND window = nullptr;
        if (!PumpUntil([&] { return (window = WindowOf(program_->Id(), L"ZemlaLogList")) != nullptr; }, 5000)) {
            return Diverged("the Popup Logging List did not open");
        }
        // Counting runs from the day the list was first looked at.
        model_.stored.dated = true;
        const HWND list = ::GetDlgItem(window, kAlertsList);
        const int rows = static_cast<int>(model_.stored.counts.size());
        if (const auto missing = RowsMissing(list, rows)) {
            Diverged("the Popup Logging List shows " + *missing + " pages, the model " + std::to_string(rows) +
                     ListStory(window, L"ZemlaLogList", kMainLogPicture, kAlertsList, rows));
        } else if (wipe) {
            ::PostMessageW(::GetDlgItem(window, kLogWipe), BM_CLICK, 0, 0);
            HWND question = nullptr;
            if (!PumpUntil([&] { return (question = WindowOf(program_->Id(), L"#32770")) != nullptr; }, 5000)) {
                Diverged("no question before the log was wiped");
            } else {
                SendTo(question, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(question, IDYES)));
                model_.stored.counts.clear();
                PumpUntil([&] { return SendTo(list, LVM_GETITEMCOUNT) == 0; }, 5000);
            }
        }
        ::PostMessageW(window, WM_CLOSE, 0, 0);
        PumpUntil([&] { return !::IsWindow(window); }, 5000);
        CheckAlive();
    }

    // Alert Preferences: a page's or a site's rule switched, or removed.
    void AlertPreferences() {
        // The organisation's rules come first, locked; the user's follow.
        const int policyRows = static_cast<int>(model_.policy.patterns.size());
        const int userRows = static_cast<int>(model_.stored.pageRules.size() + model_.stored.siteRules.size() +
                                              model_.stored.programRules.size());
        const int rows = policyRows + userRows;
        const int row = userRows ? policyRows + Below(userRows) : 0;
        const int action = Below(3);  // allow, block, remove
        Note("Alert Preferences: " + (userRows == 0 ? std::string("no rules of the user's, opened and closed")
                                                : "row " + std::to_string(row) + ": " +
                                                      (action == 0 ? "allow" : action == 1 ? "block" : "remove")));
        const HWND main = Main();
        ::PostMessageW(main, WM_COMMAND, MAKEWPARAM(kMainAlertsPicture, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(main, kMainAlertsPicture)));
        HWND window = nullptr;
        if (!PumpUntil([&] { return (window = WindowOf(program_->Id(), L"ZemlaAlerts")) != nullptr; }, 5000)) {
            return Diverged("the Alert Preferences window did not open");
        }
        const HWND list = ::GetDlgItem(window, kAlertsList);
        if (const auto missing = RowsMissing(list, rows)) {
            Diverged("Alert Preferences shows " + *missing + " rules, the model " + std::to_string(rows) +
                     ListStory(window, L"ZemlaAlerts", kMainAlertsPicture, kAlertsList, rows));
        } else if (userRows > 0) {
            // The row's order is the registry's: the row says what it is.
            const std::string subject = RemoteCell(list, row, 0);
            const std::string scope = RemoteCell(list, row, 1);
            auto& rules = scope == "Site"      ? model_.stored.siteRules
                          : scope == "Program" ? model_.stored.programRules
                                               : model_.stored.pageRules;
            log_.back() += " (" + subject + ", " + scope + ")";
            if (!rules.count(subject)) {
                Diverged("Alert Preferences shows a rule the model does not have: " + subject);
            } else if (!SelectRemoteRow(list, row)) {
                Diverged("a row of Alert Preferences could not be selected");
            } else if (action < 2) {
                SendTo(::GetDlgItem(window, action == 0 ? kAlertsAllow : kAlertsBlock), BM_CLICK);
                rules[subject] = static_cast<int>(action == 0 ? Rule::Allow : Rule::Block);
            } else {
                ::PostMessageW(::GetDlgItem(window, kAlertsRemove), BM_CLICK, 0, 0);
                HWND question = nullptr;
                if (!PumpUntil([&] { return (question = WindowOf(program_->Id(), L"#32770")) != nullptr; }, 5000)) {
                    Diverged("no question before the rule was removed");
                } else {
                    SendTo(question, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED),
                           reinterpret_cast<LPARAM>(::GetDlgItem(question, IDYES)));
                    rules.erase(subject);
                    PumpUntil([&] { return SendTo(list, LVM_GETITEMCOUNT) == rows - 1; }, 5000);
                }
            }
        }
        ::PostMessageW(window, WM_CLOSE, 0, 0);
        PumpUntil([&] { return !::IsWindow(window); }, 5000);
        CheckAlive();
    }

    // ---- browsers ----

    int Advised(Browser& b) {
        // "advise A sinks S forward F url L"
        std::istringstream in(b.process->Ask("stats", 5000));
        std::string word;
        int advised = -1;
        in >> word >> advised;
        if (advised > b.advised) b.advised = advised;
        return advised;
    }

    // ---- the rules as a file, from the command line ----

    // zemla.exe with `arguments`, to its end: its exit code.
    std::optional<DWORD> RunCommand(const std::wstring& arguments) {
        const std::wstring program = TestFolder() + L"\\..\\zemla.exe";
        std::wstring line = L"\"" + program + L"\" " + arguments;
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            return std::nullopt;
        }
        ::CloseHandle(pi.hThread);
        std::optional<DWORD> code;
        if (PumpUntil([&] { return ::WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; }, 20000)) {
            DWORD exit = 0;
            ::GetExitCodeProcess(pi.hProcess, &exit);
            code = exit;
        } else {
            ::TerminateProcess(pi.hProcess, 1);
        }
        ::CloseHandle(pi.hProcess);
        return code;
    }

    static std::wstring RulesFilePath() {
        wchar_t folder[MAX_PATH];
        ::GetTempPathW(MAX_PATH, folder);
        return std::wstring(folder) + L"zemla-life-rules.txt";
    }

    // A few rules from a file the user brings along, imported whether or not
    // the program runs (a running copy decides by them at once).
    void ImportRules() {
        std::string file = "Zemla Pop-Ups rules 1\r\n# from the old computer\r\n";
        std::string what = "import:";
        const int n = 1 + Below(3);
        for (int i = 0; i < n; ++i) {
            const bool allow = Chance(50), site = Chance(40);
            const std::string page = kPages[Below(std::size(kPages))];
            const std::string target = site ? HostOf(page) : page;
            file += std::string(allow ? "allow" : "block") + "\t" + (site ? "site" : "page") + "\t" + target + "\r\n";
            what += std::string(" ") + (allow ? "allow " : "block ") + (site ? "site " : "page ") + target;
            (site ? model_.stored.siteRules : model_.stored.pageRules)[target] =
                static_cast<int>(allow ? Rule::Allow : Rule::Block);
        }
        Note(what);
        ++rulesFiles_;
        const std::wstring path = RulesFilePath();
        const HANDLE out = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        ::WriteFile(out, file.data(), static_cast<DWORD>(file.size()), &written, nullptr);
        ::CloseHandle(out);
        const auto code = RunCommand(L"/import \"" + path + L"\"");
        ::DeleteFileW(path.c_str());
        if (code != std::optional<DWORD>(0)) {
            Diverged("the import ended with " + (code ? std::to_string(*code) : std::string("no end")));
        }
        CheckAlive();
    }

    // The user's rules written to a file: exactly the model's.
    void ExportRules() {
        Note("export");
        ++rulesFiles_;
        const std::wstring path = RulesFilePath();
        const auto code = RunCommand(L"/export \"" + path + L"\"");
        if (code != std::optional<DWORD>(0)) {
            ::DeleteFileW(path.c_str());
            return Diverged("the export ended with " + (code ? std::to_string(*code) : std::string("no end")));
        }
        std::string text;
        const HANDLE in = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        char buffer[4096];
        DWORD read = 0;
        while (in != INVALID_HANDLE_VALUE && ::ReadFile(in, buffer, sizeof buffer, &read, nullptr) && read > 0) {
            text.append(buffer, read);
        }
        if (in != INVALID_HANDLE_VALUE) ::CloseHandle(in);
        ::DeleteFileW(path.c_str());
        std::map<std::string, int> pages, sites, programs;
        std::istringstream lines(text);
        std::string line;
        bool first = true;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (std::exchange(first, false) || line.empty() || line[0] == '#') continue;
            const auto a = line.find('\t'), b = line.find('\t', a + 1);
            if (a == std::string::npos || b == std::string::npos) return Diverged("the export holds \"" + line + "\"");
            const int rule = static_cast<int>(line.substr(0, a) == "allow" ? Rule::Allow : Rule::Block);
            const std::string scope = line.substr(a + 1, b - a - 1);
            (scope == "site" ? sites : scope == "program" ? programs : pages)[line.substr(b + 1)] = rule;
        }
        if (pages != model_.stored.pageRules || sites != model_.stored.siteRules ||
            programs != model_.stored.programRules) {
            Diverged("the export differs from the model:\n" + text + "\n    model: " + Describe(model_.stored));
        }
        CheckAlive();
    }

    // The rule name of the program the hosted browsers run in.
    static std::string HostedProgram() { return ProgramRuleName(win::Narrow(TestFolder() + L"\\scripted_host.exe")); }

    void OpenBrowser() {
        if (browsers_.size() >= 3) return Requests();
        Browser b;
        b.url = kPages[Below(std::size(kPages))];
        // Now and then the engine inside another program, found through its
        // content window, not the shell's list.
        const bool hosted = Chance(30);
        // Internet Explorer's own windows carry the helper now and then.
        b.helper = !hosted && Chance(40);
        Note("browser " + std::to_string(browsers_.size()) + " opens " + b.url +
             (hosted ? " inside a program" : b.helper ? " carrying the helper" : ""));
        if (hosted) {
            ++hostedBrowsers_;
            b.program = HostedProgram();
            b.process = harness_.Browser(b.url, false, L"scripted_host.exe");
            if (b.process->Ask("content", 5000) != "content made") {
                browsers_.push_back(std::move(b));
                return Diverged("the program's content window was not made");
            }
            // Some programs answer a window asked for only after the
            // program's wait for it has ended.
            if (Chance(40)) {
                log_.back() += ", answering Navigate2 late";
                b.process->Ask("late 1500", 5000);
            }
        } else if (b.helper) {
            // As a tab starts: the helper loads, then the window is listed.
            ++helperBrowsers_;
            b.process = harness_.Browser(b.url, false);
            if (b.process->Ask("helper", 5000) != "helper 1" ||
                b.process->Ask("register", 5000).rfind("registered", 0) != 0) {
                browsers_.push_back(std::move(b));
                return Diverged("the helper did not load into the browser");
            }
            browsers_.push_back(std::move(b));
            return;
        } else {
            b.process = harness_.Browser(b.url);
        }
        if (model_.running && !PumpUntil([&] { return Advised(b) > 0; }, 10000)) {
            browsers_.push_back(std::move(b));
            return Diverged("a new browser was not watched");
        }
        browsers_.push_back(std::move(b));
    }

    void CloseBrowser() {
        if (browsers_.empty()) return OpenBrowser();
        const auto at = static_cast<std::size_t>(Below(static_cast<int>(browsers_.size())));
        if (!browsers_[at].Serving()) {
            // The user ends a program that hangs.
            Note("browser " + std::to_string(at) + " is ended, its program hanging");
            browsers_[at].process->Kill();
        } else {
            Note("browser " + std::to_string(at) + " closes");
            if (browsers_[at].process->Ask("quit", 5000) != "bye") Diverged("a browser did not close");
        }
        browsers_.erase(browsers_.begin() + static_cast<std::ptrdiff_t>(at));
    }

    void Navigate() {
        if (browsers_.empty()) return OpenBrowser();
        const auto at = static_cast<std::size_t>(Below(static_cast<int>(browsers_.size())));
        Browser& b = browsers_[at];
        if (!Serves(b, at)) return;
        const std::string to = kPages[Below(std::size(kPages))];
        // A frame of the page navigates now and then: the page stays what it was.
        if (Below(4) == 0) {
            Note("browser " + std::to_string(at) + " (" + b.url + "): a frame navigates to " + to);
            if (b.process->Ask("go frame " + to, 5000).rfind("went", 0) != 0) Diverged("a frame did not navigate");
            return;
        }
        b.url = to;
        Note("browser " + std::to_string(at) + " navigates to " + b.url);
        // As a browser does: BeforeNavigate2, then NavigateComplete2 for itself.
        const std::string went = b.process->Ask("go top " + b.url, 5000);
        if (went != "went cancel 0") Diverged("a navigation was not let through: the browser heard \"" + went + "\"");
    }

    // ---- requests ----

    static std::string Cancels(const std::string& answer) {
        // "cancels 0101 us 1234"
        std::istringstream in(answer);
        std::string word, cancels;
        in >> word >> cancels;
        return word == "cancels" ? cancels : "<" + answer + ">";
    }
    static long long Micros(const std::string& answer) {
        const auto at = answer.rfind(' ');
        return at == std::string::npos ? -1 : std::atoll(answer.c_str() + at + 1);
    }

    // The prompt of process `id`: the program's, or a helper's in its browser.
    static HWND FindPrompt(DWORD id, const wchar_t* cls = L"ZemlaPrompt") {
        HWND prompt = nullptr;
        while ((prompt = ::FindWindowExW(nullptr, prompt, cls, nullptr)) != nullptr) {
            DWORD owner = 0;
            ::GetWindowThreadProcessId(prompt, &owner);
            if (owner == id && ::IsWindowVisible(prompt)) return prompt;
        }
        return nullptr;
    }

    void Requests() {
        if (browsers_.empty()) return OpenBrowser();
        RequestsOf(static_cast<std::size_t>(Below(static_cast<int>(browsers_.size()))));
    }

    // Whether browser `at` can be asked now. One whose program hangs for a
    // while is waited for: it says so as it goes on, and a program started
    // meanwhile watches it from then on. One hanging for good cannot be.
    bool Serves(Browser& b, std::size_t at) {
        if (b.hungForGood) {
            Note("browser " + std::to_string(at) + " (" + b.url + "): its program hangs for good, nothing asked");
            return false;
        }
        if (!b.hanging) return true;
        b.hanging = false;
        if (b.process->Line(20000).value_or("<none>") != "resumed") {
            Diverged("browser " + std::to_string(at) + "'s program did not go on after its hang");
            return false;
        }
        if (model_.running && std::exchange(b.unwatched, false)) {
            // Within a few looks (one every 2 s) of its going on: the
            // program's first ask is answered then.
            const int before = b.advised;
            if (!PumpUntil([&] { return Advised(b) > before; }, 8000)) {
                Diverged("browser " + std::to_string(at) + " not watched once its program went on");
                return false;
            }
        }
        return true;
    }

    // A program that hosts the engine stops serving anything: for a moment,
    // for seconds, or for good. Meanwhile the other browsers are decided and
    // the window answers.
    void HangProgram() {
        std::vector<std::size_t> hosted;
        for (std::size_t i = 0; i < browsers_.size(); ++i) {
            if (!browsers_[i].program.empty() && browsers_[i].Serving()) hosted.push_back(i);
        }
        if (hosted.empty()) return OpenBrowser();
        const std::size_t at = hosted[static_cast<std::size_t>(Below(static_cast<int>(hosted.size())))];
        Browser& b = browsers_[at];
        const int kind = Below(10);
        const int ms = kind < 4 ? 300 + Below(500) : kind < 8 ? 1500 + Below(2000) : 0;
        Note("browser " + std::to_string(at) + " (" + b.url + "): its program hangs " +
             (ms ? "for " + std::to_string(ms) + " ms" : std::string("for good")));
        ++hangs_;
        if (b.process->Ask("hang " + std::to_string(ms), 5000) != "hung") return Diverged("the program did not hang");
        b.hanging = ms > 0;
        b.hungForGood = ms == 0;
        for (std::size_t i = 0; i < browsers_.size(); ++i) {
            if (browsers_[i].Serving()) {
                RequestsOf(i);
                break;
            }
        }
        CheckAlive();
    }

    void RequestsOf(std::size_t at) {
        Browser& b = browsers_[at];
        if (!Serves(b, at)) return;
        // nw2 | nw3 | pair 23 | pair 32
        const int kind = Below(4);
        // Whether the prompt comes up depends on the page alone (a click's
        // flags can only let the window through without asking).
        const auto decide = [&](const Request& request) {
            return b.helper ? model_.DecideInTab(request) : model_.Decide(request);
        };
        const bool asking = decide({b.url, std::nullopt, std::nullopt, b.program}).asks;
        const int count = asking ? 1 : 1 + Below(Chance(20) ? 6 : 3);
        const std::uint32_t flags = kFlags[Below(std::size(kFlags))];
        const Event first = kind == 0 || kind == 2 ? Event::NW2 : Event::NW3;
        const bool withDestination = kind != 0;
        std::string command = kind == 0   ? "nw2 " + std::to_string(count)
                              : kind == 1 ? "nw3 " + std::to_string(count) + " " + std::to_string(flags)
                              : kind == 2 ? "pair 23 " + std::to_string(count) + " " + std::to_string(flags)
                                          : "pair 32 " + std::to_string(count) + " " + std::to_string(flags);
        // The prompt's answer, drawn now whether or not it comes up.
        const bool answerBlock = Chance(50), remember = Chance(50), forSite = Chance(40);
        // A browser inside a program is offered that program as a scope too.
        const bool forProgram = !b.program.empty() && Chance(40);
        // Only the program's own prompt holds up another browser's request,
        // and only a browser the program decides for is held up.
        const bool otherWhilePrompt = Chance(30) && browsers_.size() > 1 &&
                                      browsers_[(at + 1) % browsers_.size()].Serving() && !b.helper &&
                                      !browsers_[(at + 1) % browsers_.size()].helper;
        Note("browser " + std::to_string(at) + " (" + b.url + "): " + command +
             (asking ? std::string(" [answer ") + (answerBlock ? "block" : "allow") +
                           (remember ? (forProgram ? ", remember for the program"
                                        : forSite  ? ", remember for the site"
                                                   : ", remember for the page")
                                     : "") +
                           (otherWhilePrompt ? ", another browser asks meanwhile" : "") + "]"
                     : ""));

        // A request is one request: its two events are its only pair. One
        // event of the other kind soon after a lone one would be read as
        // its other half, so it waits for the pairing time to pass.
        if (b.lone != Event::None && b.lone != first) {
            const auto ready = b.loneAt + std::chrono::milliseconds(1200);
            if (Clock::now() < ready) {
                Pump(static_cast<int>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(ready - Clock::now()).count() + 1));
            }
        }

        std::string expected;
        ++requests_;
        // A prompted request (never more than one a step) is decided, and its
        // answer remembered, only once the user has answered: another
        // browser's request meanwhile comes first.
        std::optional<Request> prompted;
        for (int i = 0; i < count; ++i) {
            Request request{b.url, std::nullopt, std::nullopt, b.program};
            if (withDestination) request.destination = "http://popup.example/" + std::to_string(i);
            if (first == Event::NW3) request.flags = flags;
            Verdict verdict = decide(request);
            if (verdict.asks) {
                prompted = request;
                verdict.block = answerBlock;
            } else if (verdict.block) {
                model_.Blocked(request, verdict.reason);
                if (verdict.reason == "policy") ++policyBlocks_;
            }
            const char c = verdict.block ? '1' : '0';
            expected += c;
            if (kind >= 2) expected += c;
        }

        std::string answer;
        if (!prompted) {
            answer = b.process->Ask(command, 5000);
            const long long us = Micros(answer);
            const int events = count * (kind >= 2 ? 2 : 1);
            if (us < 0 || us > 1000000LL * events) {
                Diverged("answered in " + std::to_string(us) + " us, more than a second a request: " + answer);
            }
        } else {
            b.process->Send(command);
            const DWORD asker = b.helper ? ::GetProcessId(b.process->Process()) : program_->Id();
            HWND prompt = nullptr;
            if (!PumpUntil([&] { return (prompt = FindPrompt(asker)) != nullptr; }, 5000)) {
                return Diverged("the model expected a prompt; none came, and the browser heard " +
                                b.process->Line(3000).value_or("<no answer>"));
            }
            if (otherWhilePrompt) OtherRequestWhilePrompt(at);
            // A helper's answer is remembered by the program; with nobody
            // to hand it to, the helper says it was not.
            const bool notRemembered = remember && b.helper && !model_.running;
            if (remember && !notRemembered) {
                const int rule = static_cast<int>(answerBlock ? Rule::Block : Rule::Allow);
                if (forProgram) {
                    model_.stored.programRules[prompted->program] = rule;
                    ++programRulesMade_;
                } else if (forSite) {
                    model_.stored.siteRules[HostOf(prompted->page)] = rule;
                } else {
                    model_.stored.pageRules[prompted->page] = rule;
                }
            }
            if (answerBlock) model_.Blocked(*prompted, "asked");
            DWORD_PTR ignored = 0;
            if (remember) {
                const int scope = forProgram ? kPromptForProgram : forSite ? kPromptForSite : kPromptRemember;
                ::SendMessageTimeoutW(::GetDlgItem(prompt, scope), BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
            }
            ::SendMessageTimeoutW(::GetDlgItem(prompt, answerBlock ? kPromptBlock : kPromptAllow), BM_CLICK, 0, 0,
                                  SMTO_ABORTIFHUNG, 5000, &ignored);
            answer = b.process->Line(5000).value_or("<no answer>");
            if (notRemembered) {
                HWND told = nullptr;
                if (!PumpUntil([&] { return (told = FindPrompt(asker, L"#32770")) != nullptr; }, 5000)) {
                    Diverged("the helper did not say that the answer was not remembered");
                } else {
                    SendTo(told, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(told, IDOK)));
                    PumpUntil([&] { return !::IsWindow(told); }, 5000);
                }
            }
        }
        if (Cancels(answer) != expected) {
            Diverged("Cancel " + Cancels(answer) + ", the model says " + expected);
        }
        // What the helper tells the program goes once the browser has its
        // answer: the browser's next answer comes after it.
        if (b.helper) b.process->Ask("props", 5000);
        if (model_.running || b.helper) {
            b.lone = kind == 0 ? Event::NW2 : kind == 1 ? Event::NW3 : Event::None;
            b.loneAt = Clock::now();
        }
        CheckAlive();
    }

    // While the prompt is up for one browser, another browser's request.
    void OtherRequestWhilePrompt(std::size_t asking) {
        const std::size_t at = (asking + 1) % browsers_.size();
        Browser& other = browsers_[at];
        if (other.lone == Event::NW3) {
            // Its NewWindow2 must not be the other half of an earlier one.
            const auto ready = other.loneAt + std::chrono::milliseconds(1200);
            if (Clock::now() < ready) Pump(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                ready - Clock::now()).count() + 1));
        }
        const Request request{other.url, std::nullopt, std::nullopt, other.program};
        const Verdict verdict = model_.Decide(request, true);
        if (verdict.block) model_.Blocked(request, verdict.reason);
        const std::string answer = other.process->Ask("nw2 1", 5000);
        ++requests_;
        if (Cancels(answer) != (verdict.block ? "1" : "0")) {
            Diverged("while the prompt was up, browser " + std::to_string(at) + "'s Cancel " + Cancels(answer) +
                     ", the model says " + (verdict.block ? "1" : "0"));
        }
        if (Micros(answer) > 1000000) Diverged("while the prompt was up, an answer took " + answer);
        other.lone = Event::NW2;
        other.loneAt = Clock::now();
    }

    void CheckAlive() {
        if (!model_.running) return;
        if (!program_->Running()) {
            DWORD code = 0;
            ::GetExitCodeProcess(program_->Child().Process(), &code);
            char hex[16];
            std::snprintf(hex, sizeof hex, "%08lx", code);
            model_.running = false;
            return Diverged(std::string("the program ended by itself (exit code 0x") + hex + ")");
        }
        DWORD_PTR ignored = 0;
        const auto before = Clock::now();
        if (!::SendMessageTimeoutW(Main(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &ignored) ||
            Clock::now() - before > std::chrono::seconds(1)) {
            Diverged("the main window did not answer within a second");
        }
    }

    ShellHarness& harness_;
    std::uint64_t seed_;
    std::mt19937_64 random_;
    std::chrono::seconds budget_;
    Model model_;
    bool sound_ = false;
    std::unique_ptr<ProgramProcess> program_;
    std::vector<Browser> browsers_;
    std::vector<std::string> log_;
    std::string failure_;
    int starts_ = 0, requests_ = 0, policyChanges_ = 0, policyBlocks_ = 0, rulesFiles_ = 0;
    int hostedBrowsers_ = 0, programRulesMade_ = 0, hangs_ = 0, openedOnce_ = 0, helperBrowsers_ = 0;
    double seconds_ = 0;
};

TEST(LifeTest, AUsersWeekAcrossRestartsMatchesTheModel) {
    NoCrashDialog();
    CleanProgramRegistry();
    ShellHarness harness;
    ASSERT_TRUE(harness.Ready()) << "the stand-in shell window list did not start";
    // The browser helper registered as the installer registers it, for the
    // browsers that carry it.
    const HMODULE helper = ::LoadLibraryW((TestFolder() + L"\\..\\zemla_helper.dll").c_str());
    ASSERT_NE(helper, nullptr) << "zemla_helper.dll not found";
    using Entry = HRESULT(STDAPICALLTYPE*)();
    const auto entry = [&](const char* name) {
        return reinterpret_cast<Entry>(reinterpret_cast<void*>(::GetProcAddress(helper, name)));
    };
    ASSERT_EQ(entry("DllRegisterServer")(), S_OK);
    // One seed in the test command, so that its run is the same each time;
    // scripts/soak.sh draws a new one for each run.
    const std::uint64_t seed = EnvNumber("ZEMLA_LIFE_SEED", 20261213);
    // A short run in the test command: a few hundred steps, or what fits
    // in its time (the steps done replay it).
    const int steps = static_cast<int>(EnvNumber("ZEMLA_LIFE_STEPS", 300));
    const auto budget = std::chrono::seconds(EnvNumber("ZEMLA_LIFE_SECONDS", std::getenv("ZEMLA_LIFE_STEPS") ? 86400 : 150));
    Life life(harness, seed, budget);
    const bool same = life.Run(steps);
    std::printf("%s\n", life.Summary().c_str());
    std::fflush(stdout);
    EXPECT_TRUE(same) << life.Failure();
    (void)entry("DllUnregisterServer")();
    ::FreeLibrary(helper);
    CleanProgramRegistry();
}

}  // namespace
}  // namespace zemla::test::life
