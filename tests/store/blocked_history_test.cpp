#include <gtest/gtest.h>

#include <climits>

#include "fake_registry.h"
#include "store/blocked_history.h"
#include "store/registry.h"

namespace zemla::test {
namespace {

BlockedEntry Entry(int i, std::string destination = "") {
    return {1700000000 + i, "http://page" + std::to_string(i) + ".example/", std::move(destination), "default"};
}

TEST(BlockedHistoryTest, KeepsTheLastThousandNewestFirstAcrossInstances) {
    FakeRegistry fake;
    {
        BlockedHistory history{fake};
        std::vector<BlockedEntry> batch;
        for (int i = 0; i < 1005; ++i) batch.push_back(Entry(i, i % 2 ? "http://dest.example/\tx" : ""));
        EXPECT_EQ(history.Add(batch), RegStatus::Ok);
    }
    BlockedHistory reopened{fake};  // as after a restart
    auto rows = reopened.Load();
    ASSERT_EQ(rows.size(), 1000u);
    EXPECT_EQ(rows.front(), Entry(1004));
    EXPECT_EQ(rows.back(), Entry(5, "http://dest.example/%09x")) << "a tab is stored as a URL writes it";
    reopened.Add({Entry(2000)});
    rows = reopened.Load();
    ASSERT_EQ(rows.size(), 1000u);
    EXPECT_EQ(rows.front(), Entry(2000));
    EXPECT_EQ(rows.back(), Entry(6));
}

TEST(BlockedHistoryTest, ARecordDamagedByHandIsSkippedAndTheRestShown) {
    FakeRegistry fake;
    BlockedHistory history{fake};
    history.Add({Entry(1), Entry(2), Entry(3)});
    const char* damaged[] = {"", "1\tnot a time\thttp://x/\t\tdefault", "2\t5\thttp://x/\t\tdefault",
                             "1\t5\thttp://x/\r\n\t\tdefault", "1\t5\thttp://x/", "1\t5\thttp://x/\t\tdefault\textra",
                             "2\t5\thttp://x/\t\tdefault\tc:\\a.exe", "2\t5\thttp://x/\t\tdefault\t\tA",
                             "1\t5\thttp://x/\t\tdefault\tc:\\a.exe\tA", "3\t5\thttp://x/\t\tdefault\tc:\\a.exe\tA"};
    int n = 100;
    for (const char* text : damaged) {
        fake.SetValue(Root::CurrentUser, kHistoryKey, "0000000000" + std::to_string(n++), StringData(text), false);
    }
    fake.SetValue(Root::CurrentUser, kHistoryKey, "000000000200", DwordData(7), false);
    fake.SetValue(Root::CurrentUser, kHistoryKey, "Next", StringData("1\t5\thttp://x/\t\tdefault"), false);
    const auto rows = BlockedHistory{fake}.Load();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], Entry(3));
    EXPECT_EQ(rows[2], Entry(1));

    EXPECT_EQ(history.Clear(), RegStatus::Ok);
    EXPECT_TRUE(history.Load().empty());
    history.Add({Entry(9)});
    EXPECT_EQ(history.Load(), std::vector<BlockedEntry>{Entry(9)});
}

std::vector<std::string> ValueNames(FakeRegistry& fake) {
    std::vector<std::string> names;
    for (std::uint32_t i = 0; auto value = fake.EnumValue(Root::CurrentUser, kHistoryKey, i, 1 << 20); ++i) {
        names.push_back(value->name);
    }
    return names;
}

TEST(BlockedHistoryTest, NamesOfAnyWidthAreRecordsInTheirOrderAndNewOnesStayTwelveDigits) {
    struct Case {
        const char* name;
        std::vector<std::string> stored;  // oldest first by value
    };
    const Case cases[] = {
        {"the last twelve-digit name", {"000000000007", "999999999999"}},
        {"one short of the last", {"999999999998"}},
        {"thirteen digits from an earlier version", {"999999999999", "1000000000000", "1000000000001"}},
        {"written by hand without zeros", {"5", "000000000006", "12"}},
        {"the same value twice", {"000000000003", "3"}},
        {"wider than 64 bits", {"000000000002", "99999999999999999999999"}},
        {"zeros before a small value", {"0000000000000000000000000000009"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRegistry fake;
        std::vector<BlockedEntry> expected;
        for (std::size_t i = 0; i < c.stored.size(); ++i) {
            const auto entry = Entry(static_cast<int>(i));
            fake.SetValue(Root::CurrentUser, kHistoryKey, c.stored[i], StringData(HistoryRecordText(entry)), false);
            expected.insert(expected.begin(), entry);
        }
        EXPECT_EQ(BlockedHistory{fake}.Load(), expected) << "every stored record shown, newest first";

        BlockedHistory history{fake};  // as after a restart
        ASSERT_EQ(history.Add({Entry(100), Entry(101)}), RegStatus::Ok);
        expected.insert(expected.begin(), {Entry(101), Entry(100)});
        EXPECT_EQ(history.Load(), expected);
        EXPECT_EQ(BlockedHistory{fake}.Load(), expected);
        for (const auto& name : ValueNames(fake)) {
            EXPECT_EQ(name.size(), 12u) << name;
        }

        // And trimmed like any other: only the newest thousand stay.
        std::vector<BlockedEntry> many;
        for (int i = 0; i < 1000; ++i) many.push_back(Entry(200 + i));
        ASSERT_EQ(BlockedHistory{fake}.Add(many), RegStatus::Ok);
        EXPECT_EQ(ValueNames(fake).size(), 1000u);
        const auto rows = BlockedHistory{fake}.Load();
        ASSERT_EQ(rows.size(), 1000u);
        EXPECT_EQ(rows.front(), Entry(1199));
        EXPECT_EQ(rows.back(), Entry(200));
    }
}

TEST(BlockedHistoryTest, WhatIsWrittenIsWhatIsRead) {
    const std::string longPage = "http://page.example/" + std::string(9000, 'p');
    struct Case {
        const char* name;
        BlockedEntry written;
        BlockedEntry read;
    };
    const Case cases[] = {
        {"a clock before 1970", {-86400, "http://a.example/", "", "default"}, {-86400, "http://a.example/", "", "default"}},
        {"the earliest time", {INT64_MIN, "http://a.example/", "", "rule"}, {INT64_MIN, "http://a.example/", "", "rule"}},
        {"the latest time", {INT64_MAX, "http://a.example/", "", "rule"}, {INT64_MAX, "http://a.example/", "", "rule"}},
        {"no page address", {5, "", "http://d.example/", "default"}, {5, "", "http://d.example/", "default"}},
        {"control characters as a URL writes them",
         {5, "http://a.example/\r\n", "http://d.example/\x01\x7F", "de\tfault"},
         {5, "http://a.example/%0D%0A", "http://d.example/%01%7F", "de%09fault"}},
        {"addresses too long to read back", {5, longPage, longPage, "default"}, {5, "", "", "default"}},
        {"a destination too long beside a page that fits",
         {5, "http://a.example/", longPage, "default"}, {5, "http://a.example/", "", "default"}},
        {"the program a browser ran in",
         {5, "http://a.example/", "", "program rule", "C:\\Apps\\Viewer.exe", "Report Viewer"},
         {5, "http://a.example/", "", "program rule", "C:\\Apps\\Viewer.exe", "Report Viewer"}},
        {"a program's name with a tab",
         {5, "http://a.example/", "", "default", "c:\\v.exe", "Re\tport"},
         {5, "http://a.example/", "", "default", "c:\\v.exe", "Re%09port"}},
        {"a program's record too long keeps the program",
         {5, longPage, "", "default", "c:\\v.exe", "Viewer"}, {5, "", "", "default", "c:\\v.exe", "Viewer"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRegistry fake;
        ASSERT_EQ(BlockedHistory{fake}.Add({c.written}), RegStatus::Ok);
        EXPECT_EQ(BlockedHistory{fake}.Load(), std::vector<BlockedEntry>{c.read});
    }
}

// A block in Internet Explorer is stored as earlier versions wrote it, so
// that they still list it; only a program's record takes the newer form.
TEST(BlockedHistoryTest, OnlyAProgramsRecordTakesTheNewerForm) {
    const BlockedEntry explorer{5, "http://a.example/", "http://d.example/", "default"};
    EXPECT_EQ(HistoryRecordText(explorer), "1\t5\thttp://a.example/\thttp://d.example/\tdefault");
    BlockedEntry hosted = explorer;
    hosted.program = "c:\\apps\\viewer.exe";
    hosted.programName = "Viewer";
    EXPECT_EQ(HistoryRecordText(hosted),
              "2\t5\thttp://a.example/\thttp://d.example/\tdefault\tc:\\apps\\viewer.exe\tViewer");
    EXPECT_EQ(ParseHistoryRecord("1\t5\thttp://a.example/\thttp://d.example/\tdefault"), explorer)
        << "a record stored before reads as it did";
}

TEST(BlockedHistoryTest, TheParserTakesExactlyWhatTheWriterWrites) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> time;
    };
    const Case cases[] = {
        {"1\t-5\thttp://x/\t\tdefault", -5},
        {"1\t-9223372036854775808\thttp://x/\t\tdefault", INT64_MIN},
        {"1\t9223372036854775807\thttp://x/\t\tdefault", INT64_MAX},
        {"1\t0\t\t\tdefault", 0},
        {"1\t9223372036854775808\thttp://x/\t\tdefault", std::nullopt},
        {"1\t--5\thttp://x/\t\tdefault", std::nullopt},
        {"1\t-\thttp://x/\t\tdefault", std::nullopt},
        {"1\t+5\thttp://x/\t\tdefault", std::nullopt},
        {"1\t 5\thttp://x/\t\tdefault", std::nullopt},
        {"1\t5-\thttp://x/\t\tdefault", std::nullopt},
        {"1\t5\thttp://x/\n\t\tdefault", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto entry = ParseHistoryRecord(c.text);
        EXPECT_EQ(entry ? std::optional(entry->time) : std::nullopt, c.time) << c.text;
        if (entry) {
            EXPECT_EQ(ParseHistoryRecord(HistoryRecordText(*entry)), entry) << c.text;
        }
    }
}

}  // namespace
}  // namespace zemla::test
