#include "store/blocked_history.h"

#include <algorithm>
#include <cstdio>

#include "store/registry.h"

namespace zemla {
namespace {

constexpr std::string_view kVersion = "1";
constexpr std::size_t kNameDigits = 12;
constexpr std::size_t kRecordBytes = 16 * 1024;

// A tab would end a field early: it is written as a URL writes it.
std::string Escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\t') {
            out += "%09";
        } else if (c == '\r' || c == '\n') {
            out += c == '\r' ? "%0D" : "%0A";
        } else {
            out += c;
        }
    }
    return out;
}

bool IsRecordName(std::string_view name) {
    return name.size() == kNameDigits &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string RecordName(std::uint64_t number) {
    char text[32];
    std::snprintf(text, sizeof text, "%012llu", static_cast<unsigned long long>(number));
    return text;
}

}  // namespace

std::string HistoryRecordText(const BlockedEntry& entry) {
    return std::string(kVersion) + '\t' + std::to_string(entry.time) + '\t' + Escaped(entry.page) + '\t' +
           Escaped(entry.destination) + '\t' + Escaped(entry.reason);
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
    if (fields.size() != 5 || fields[0] != kVersion || fields[2].empty()) return std::nullopt;
    const std::string_view time = fields[1];
    if (time.empty() || time.size() > 15 ||
        !std::all_of(time.begin(), time.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return BlockedEntry{std::stoll(std::string(time)), std::string(fields[2]), std::string(fields[3]),
                        std::string(fields[4])};
}

std::vector<BlockedEntry> BlockedHistory::Load() const {
    std::vector<std::pair<std::string, BlockedEntry>> named;
    if (const auto key = registry_.OpenToRead(Root::CurrentUser, kHistoryKey)) {
        for (std::uint32_t i = 0;; ++i) {
            const auto value = key->EnumValue(i, kRecordBytes);
            if (!value) break;
            if (!IsRecordName(value->name) || !value->read || (*value->read).type != RegType::Sz) continue;
            if (auto entry = ParseHistoryRecord(RegDataText(*value->read, false))) {
                named.emplace_back(value->name, std::move(*entry));
            }
        }
    }
    // Newest first: the running numbers are written with their zeros.
    std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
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
        for (std::uint32_t i = 0;; ++i) {
            const auto value = key->EnumValue(i, 0);
            if (!value) break;
            if (IsRecordName(value->name)) names_.push_back(value->name);
        }
    }
    std::sort(names_.begin(), names_.end());
    if (!names_.empty()) next_ = std::stoull(names_.back()) + 1;
}

RegStatus BlockedHistory::Add(const std::vector<BlockedEntry>& entries) {
    ReadNames();
    RegStatus status = RegStatus::Ok;
    for (const auto& entry : entries) {
        const std::string name = RecordName(next_++);
        const RegStatus written =
            registry_.SetValue(Root::CurrentUser, kHistoryKey, name, StringData(HistoryRecordText(entry)), false);
        if (written != RegStatus::Ok) {
            status = written;
            continue;
        }
        names_.push_back(name);
    }
    while (names_.size() > kLimit) {
        (void)registry_.DeleteValue(Root::CurrentUser, kHistoryKey, names_.front());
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
