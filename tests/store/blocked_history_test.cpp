#include <gtest/gtest.h>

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
                             "1\t5\t\t\tdefault", "1\t5\thttp://x/", "1\t5\thttp://x/\t\tdefault\textra"};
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

}  // namespace
}  // namespace zemla::test
