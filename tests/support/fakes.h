#pragma once
// Small fakes shared by the portable tests. Each records into members the
// test reads.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/popup_ports.h"
#include "platform/clock.h"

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

}  // namespace zemla::test
