#pragma once
// The record of blocked pop-ups: the last thousand, newest first, kept for
// the user across restarts under the key below (in HKEY_CURRENT_USER), one
// text value per block named by a running number. A record that
// does not read as one (edited by hand, say) is skipped; the rest stay.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/registry_port.h"

namespace zemla {

inline constexpr std::string_view kHistoryKey = "Software\\Zemla Pop-Ups\\History";

struct BlockedEntry {
    std::int64_t time = 0;    // seconds since 1970-01-01, UTC
    std::string page;         // the page that asked
    std::string destination;  // where the window would have gone; empty when unknown
    std::string reason;       // why it was blocked, as the verdict says it
    // The program the browser ran in, when not Internet Explorer: its path
    // and the name it is shown by.
    std::string program;
    std::string programName;
    friend bool operator==(const BlockedEntry&, const BlockedEntry&) = default;
};

// One record as it is stored, and back; nothing when it does not read. A
// block in Internet Explorer is stored as every earlier version wrote it
// (version 1: time, page, destination, reason); one in another program
// carries the program's path and name after them (version 2), which an
// earlier version passes over.
std::string HistoryRecordText(const BlockedEntry& entry);
std::optional<BlockedEntry> ParseHistoryRecord(std::string_view text);

class BlockedHistory {
public:
    static constexpr std::size_t kLimit = 1000;

    explicit BlockedHistory(IRegistry& registry) : registry_(registry) {}

    // The records, newest first, at most kLimit of them.
    std::vector<BlockedEntry> Load() const;
    // Appends blocks (oldest first) and lets the oldest records go beyond
    // kLimit.
    RegStatus Add(const std::vector<BlockedEntry>& entries);
    RegStatus Clear();

private:
    // The stored records' names, oldest first, read once.
    void ReadNames();
    // The records under the names 000000000001 on, oldest first.
    bool Renumber();

    IRegistry& registry_;
    bool namesRead_ = false;
    std::deque<std::string> names_;
    std::uint64_t next_ = 1;
};

}  // namespace zemla
