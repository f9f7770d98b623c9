#include "store/blocked_history.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "store/registry.h"

namespace zemla {
namespace {

constexpr std::string_view kVersion = "1";
constexpr std::string_view kVersionWithProgram = "2";
constexpr std::size_t kNameDigits = 12;
constexpr std::uint64_t kLastNumber = 999'999'999'999;
// The room a record is read with; Add never writes more.
constexpr std::size_t kRecordBytes = 16 * 1024;

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// A tab would end a field early and a line break split a row: control
// characters are written as a URL writes them, so a record holds none but
// its four tabs.
std::string Escaped(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        if (IsControl(c)) {
            out += '%';
            out += kHex[static_cast<unsigned char>(c) >> 4];
            out += kHex[c & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

// A record's running number from its name. The program writes twelve
// digits, but the names are read back from where anyone may edit them:
// any run of digits is a record, ordered by its value, and a value past
// what twelve digits hold (or past what 64 bits do) sorts last.
std::optional<std::uint64_t> RecordNumber(std::string_view name) {
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    if (error != std::errc() || end != name.data() + name.size()) return UINT64_MAX;
    return number;
}

std::string RecordName(std::uint64_t number) {
    char text[32];
    std::snprintf(text, sizeof text, "%012llu", static_cast<unsigned long long>(number));
    return text;
}

// Oldest first; names of equal value (a hand-made "5" beside "000000000005")
// in a fixed order.
bool Older(const std::string& a, const std::string& b) {
    const auto na = RecordNumber(a).value_or(0), nb = RecordNumber(b).value_or(0);
    return na != nb ? na < nb : a < b;
}

// A record that could not be read back in the room Load gives it keeps its
// time and reason and loses the addresses that made it too large.
RegData RecordData(BlockedEntry entry) {
    RegData data = StringData(HistoryRecordText(entry));
    for (std::string* field : {&entry.destination, &entry.page, &entry.programName, &entry.reason}) {
        if (data.bytes.size() <= kRecordBytes) break;
        field->clear();
        data = StringData(HistoryRecordText(entry));
    }
    return data;
}

}  // namespace

std::string HistoryRecordText(const BlockedEntry& entry) {
    const bool program = !entry.program.empty();
    std::string text = std::string(program ? kVersionWithProgram : kVersion) + '\t' + std::to_string(entry.time) +
                       '\t' + Escaped(entry.page) + '\t' + Escaped(entry.destination) + '\t' + Escaped(entry.reason);
    if (program) text += '\t' + Escaped(entry.program) + '\t' + Escaped(entry.programName);
    return text;
}

std::optional<BlockedEntry> ParseHistoryRecord(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = text.find('\t', start);
        fields.push_back(text.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    const bool program = fields[0] == kVersionWithProgram;
    if (fields.size() != (program ? 7u : 5u) || (!program && fields[0] != kVersion)) return std::nullopt;
    // A program's record names the program.
    if (program && fields[5].empty()) return std::nullopt;
    // Nothing written holds a control character (Escaped), so a record
    // with one was not written by the program.
    for (const auto field : fields) {
        if (std::any_of(field.begin(), field.end(), IsControl)) return std::nullopt;
    }
    // The time as std::to_string writes any 64-bit value, a clock set
    // before 1970 included.
    const std::string_view time = fields[1];
    const bool negative = !time.empty() && time.front() == '-';
    const std::string_view digits = time.substr(negative ? 1 : 0);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::int64_t seconds = 0;
    const auto [end, error] = std::from_chars(time.data(), time.data() + time.size(), seconds);
    if (error != std::errc() || end != time.data() + time.size()) return std::nullopt;
    BlockedEntry entry{seconds, std::string(fields[2]), std::string(fields[3]), std::string(fields[4])};
    if (program) {
        entry.program = fields[5];
        entry.programName = fields[6];
    }
    return entry;
}

std::vector<BlockedEntry> BlockedHistory::Load() const {
    std::vector<std::pair<std::string, BlockedEntry>> named;
    if (const auto key = registry_.OpenToRead(Root::CurrentUser, kHistoryKey)) {
        for (std::uint32_t i = 0;; ++i) {
            const auto value = key->EnumValue(i, kRecordBytes);
            if (!value) break;
            if (!RecordNumber(value->name) || !value->read || (*value->read).type != RegType::Sz) continue;
            if (auto entry = ParseHistoryRecord(RegDataText(*value->read, false))) {
                named.emplace_back(value->name, std::move(*entry));
            }
        }
    }
    std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return Older(b.first, a.first); });
    if (named.size() > kLimit) named.resize(kLimit);
    std::vector<BlockedEntry> entries;
    entries.reserve(named.size());
    for (auto& [name, entry] : named) entries.push_back(std::move(entry));
    return entries;
}

void BlockedHistory::ReadNames() {
    if (namesRead_) return;
    namesRead_ = true;
    names_.clear();
    if (const auto key = registry_.OpenToRead(Root::CurrentUser, kHistoryKey)) {
        // The names alone: no room for data (every value then comes as
        // TooBig, with its name).
        for (std::uint32_t i = 0;; ++i) {
            const auto value = key->EnumValue(i, 0);
            if (!value) break;
            if (RecordNumber(value->name)) names_.push_back(value->name);
        }
    }
    std::sort(names_.begin(), names_.end(), Older);
    next_ = names_.empty() ? 1 : std::min(*RecordNumber(names_.back()), kLastNumber) + 1;
}

bool BlockedHistory::Renumber() {
    // Read everything first, then write every record under its new name,
    // then remove the names left over: a failure midway loses nothing.
    std::vector<std::pair<std::string, RegData>> records;
    if (const auto key = registry_.OpenToRead(Root::CurrentUser, kHistoryKey)) {
        for (std::uint32_t i = 0;; ++i) {
            const auto value = key->EnumValue(i, kRecordBytes);
            if (!value) break;
            // A record too large to read is one Load never shows.
            if (RecordNumber(value->name) && value->read) records.emplace_back(value->name, *value->read);
        }
    }
    std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return Older(a.first, b.first); });
    if (records.size() > kLimit) records.erase(records.begin(), records.end() - kLimit);
    std::deque<std::string> renamed;
    for (std::size_t i = 0; i < records.size(); ++i) {
        renamed.push_back(RecordName(i + 1));
        if (records[i].first == renamed.back()) continue;
        if (registry_.SetValue(Root::CurrentUser, kHistoryKey, renamed.back(), records[i].second, false) !=
            RegStatus::Ok) {
            return false;
        }
    }
    for (const auto& old : names_) {
        if (std::find(renamed.begin(), renamed.end(), old) == renamed.end()) {
            (void)registry_.DeleteValue(Root::CurrentUser, kHistoryKey, old);
        }
    }
    names_ = std::move(renamed);
    next_ = names_.size() + 1;
    return true;
}

RegStatus BlockedHistory::Add(const std::vector<BlockedEntry>& entries) {
    ReadNames();
    // Names stay twelve digits wide, in the order they sort: past the last
    // number, or with a name of another width read in, the records are
    // numbered again from one.
    const bool canonical = std::all_of(names_.begin(), names_.end(), [](const std::string& name) {
        return name.size() == kNameDigits;
    });
    if ((!canonical || next_ > kLastNumber || entries.size() > kLastNumber - next_ + 1) && !Renumber()) {
        return RegStatus::Failed;
    }
    // One key opened for the whole batch: a burst of blocks costs a call
    // per record written and one per record let go.
    const auto key = OpenOrPathKey(registry_, Root::CurrentUser, kHistoryKey);
    RegStatus status = RegStatus::Ok;
    for (const auto& entry : entries) {
        const std::string name = RecordName(next_++);
        const RegStatus written = key->SetValue("", name, RecordData(entry), false);
        if (written != RegStatus::Ok) {
            status = written;
            continue;
        }
        names_.push_back(name);
    }
    while (names_.size() > kLimit) {
        (void)key->DeleteValue("", names_.front());
        names_.pop_front();
    }
    return status;
}

RegStatus BlockedHistory::Clear() {
    names_.clear();
    namesRead_ = true;
    next_ = 1;
    const RegStatus deleted = registry_.DeleteTree(Root::CurrentUser, kHistoryKey);
    return deleted == RegStatus::Missing ? RegStatus::Ok : deleted;
}

}  // namespace zemla
