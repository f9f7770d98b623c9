// The history collection against the tests' own in-process store.
#include <gtest/gtest.h>
#include <windows.h>

#include "fake_url_history.h"
#include "privacy/win32/url_history.h"

namespace zemla::test {
namespace {

using win::ComPtr;

// Tests CURLHistory over a FakeStore that is given a counting free function, so every string the
// store hands out can be tracked until it is freed. SetUp resets the global counters and loads
// three entries, the second one without a title. Open builds a fresh CURLHistory over that same
// store each time it is called. Items are numbered from 1, and Refresh is what reloads the cached
// list from the store.
class UrlHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_live.clear();
        g_handedOut = g_freed = g_badFrees = 0;
        store_ = ComPtr<FakeStore>::Attach(new FakeStore);
        store_->entries = {{L"http://a.example/", L"Alpha", Utc(2026, 1, 2)},
                           {L"http://b.example/", std::nullopt, Utc(2026, 3, 4)},
                           {L"https://c.example/", L"Gamma", Utc(2026, 5, 6)}};
    }
    std::unique_ptr<win::CURLHistory> Open() {
        return std::make_unique<win::CURLHistory>(ComPtr<IUrlHistoryStg2>(store_.get()), &CountingFree);
    }
    win::ComApartment com_;
    ComPtr<FakeStore> store_;
};

TEST_F(UrlHistoryTest, EnumeratesInOrderWithNullTitlesAndStableDates) {
    auto history = Open();
    // Valid indices run from 1 to Count, so 0 and 4 throw below.
    ASSERT_EQ(history->Count(), 3);
    EXPECT_EQ(history->Item(1)->URL(), "http://a.example/");
    EXPECT_EQ(history->Item(1)->Title(), "Alpha");
    EXPECT_EQ(history->Item(2)->Title(), "") << "a null title reads as empty";
    EXPECT_EQ(history->Item(2)->URL(), "http://b.example/");
    const double first = history->Item(3)->LastVisited();
    EXPECT_EQ(history->Item(3)->LastVisited(), first);
    EXPECT_NEAR(first, 46148.5, 1.0) << "6 May 2026, in local time";
    std::vector<std::string> urls;
    for (const auto& item : *history) urls.push_back(item->URL());
    EXPECT_EQ(urls.size(), 3u);
    EXPECT_THROW(history->Item(4), HistoryError);
    EXPECT_THROW(history->Item(0), HistoryError);
}

TEST_F(UrlHistoryTest, FilterAddRemoveAndClear) {
    auto history = Open();
    history->Refresh(std::string("http://"));
    EXPECT_EQ(history->Count(), 2);
    history->Refresh();
    EXPECT_EQ(history->Count(), 3);

    history->AddURL("http://new.example/", "New", 0);
    EXPECT_EQ(history->Count(), 3) << "no refresh until asked";

    history->Refresh();
    // After AddURL the refreshed list holds four entries, so removing a.example leaves three, and
    // b.example moves to position 1.
    history->Remove(1);
    EXPECT_EQ(store_->deleted, std::vector<std::wstring>{L"http://a.example/"});
    ASSERT_EQ(history->Count(), 3);
    EXPECT_EQ(history->Item(1)->URL(), "http://b.example/");
    EXPECT_EQ(history->Item(2)->URL(), "https://c.example/");

    history->Clear();
    EXPECT_EQ(history->Count(), 0);
}

TEST_F(UrlHistoryTest, EveryTextIsFreedExactlyOnce) {
    {
        auto history = Open();
        auto kept = history->Item(1);  // a caller may hold an item past a refresh
        history->Refresh();
        history->Remove(2);
        EXPECT_EQ(kept->URL(), "http://a.example/");
    }
    // Two enumerations each hand out 3 URLs and 2 titles: 2 × (3 + 2) = 10.
    EXPECT_EQ(g_handedOut, 10) << "two enumerations of three, one null title each";
    EXPECT_EQ(g_freed, g_handedOut);
    EXPECT_EQ(g_badFrees, 0);
    EXPECT_TRUE(g_live.empty());
}

TEST_F(UrlHistoryTest, FailuresReachTheCaller) {
    // The store is already reached during construction, so the failure throws out of Open.
    store_->failNext = true;
    EXPECT_THROW(Open(), HistoryError);
    store_->failNext = false;
    auto history = Open();
    store_->failEnum = true;
    EXPECT_THROW(history->Refresh(), HistoryError);
    history.reset();
    EXPECT_TRUE(g_live.empty()) << "what was fetched before a failure is freed too";
    EXPECT_EQ(g_badFrees, 0);
}

}  // namespace
}  // namespace zemla::test
