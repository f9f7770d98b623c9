// The real request of "Tell my friend!" against a small HTTP server on
// 127.0.0.1 that the test runs itself.
#include <winsock2.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "app_fixture.h"
#include "friend/win32/tell_a_friend_dialog.h"
#include "platform/win32/wide.h"
#include "win_test_support.h"
#include "percent_decode.h"

namespace zemla::test {
namespace {

// Accepts connections on a loopback port and answers each with a short page,
// `delayMs` after the request arrived, keeping the request lines.
class LoopbackServer {
public:
    explicit LoopbackServer(int delayMs = 0) : delayMs_(delayMs) {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
        listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        int size = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        ::listen(listener_, 4);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackServer() {
        stop_ = true;
        ::closesocket(listener_);
        thread_.join();
        ::WSACleanup();
    }
    int Port() const { return port_; }
    std::vector<std::string> Requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void Serve() {
        while (!stop_) {
            const SOCKET client = ::accept(listener_, nullptr, nullptr);
            if (client == INVALID_SOCKET) return;
            std::string request;
            char buffer[2048];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const int n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(request.substr(0, request.find("\r\n")));
            }
            for (int waited = 0; waited < delayMs_ && !stop_; waited += 50) ::Sleep(50);
            const char reply[] = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok";
            ::send(client, reply, sizeof reply - 1, 0);
            ::closesocket(client);
        }
    }
    SOCKET listener_;
    int delayMs_;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
};

// Counts the scratch files left in the temporary folder.
int ScratchFiles() {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    WIN32_FIND_DATAW data;
    const HANDLE find = ::FindFirstFileW((std::wstring(temp) + L"zem*.tmp").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return 0;
    int n = 0;
    do ++n;
    while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return n;
}

class TellAFriendTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        StartApp();
    }
    HWND Open() {
        ::SendDlgItemMessageW(parts().Main().hwnd(), win::MainId::TellAFriend, BM_CLICK, 0, 0);
        Pump(20);
        return parts().FindDialog(Dialog::TellAFriend);
    }
    void Fill(HWND dialog, const wchar_t* a, const wchar_t* b, const wchar_t* c) {
        ::SetDlgItemTextW(dialog, win::FriendId::FirstText, a);
        ::SetDlgItemTextW(dialog, win::FriendId::FirstText + 1, b);
        ::SetDlgItemTextW(dialog, win::FriendId::FirstText + 2, c);
    }
};

TEST_F(TellAFriendTest, SendsTheFieldsAsTypedAndHidesOnSuccess) {
    LoopbackServer server;
    (void)parts().Settings().WriteSetting(Setting::MailerUrl,
                                  "http://127.0.0.1:" + std::to_string(server.Port()) + "/mailer.php");
    const int scratchBefore = ScratchFiles();
    const HWND dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Text(dialog), L"Tell A Friend");
    Fill(dialog, L"Ann Lee & Co", L"Bob=Builder", L"bob@example.com#x");
    ::SendDlgItemMessageW(dialog, win::FriendId::Tell, BM_CLICK, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return !messages_.informed.empty(); }, 20000));
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string line = server.Requests()[0];
    ASSERT_EQ(line.rfind("GET /mailer.php?from=", 0), 0u) << line;
    const std::string query = line.substr(line.find('?') + 1, line.rfind(' ') - line.find('?') - 1);
    std::vector<std::string> pairs;
    for (std::size_t start = 0; start <= query.size();) {
        const auto end = query.find('&', start);
        pairs.push_back(query.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    ASSERT_EQ(pairs.size(), 3u) << query;
    EXPECT_EQ(PercentDecode(pairs[0]), "from=Ann Lee & Co");
    EXPECT_EQ(PercentDecode(pairs[1]), "recipient=Bob=Builder");
    EXPECT_EQ(PercentDecode(pairs[2]), "email=bob@example.com#x");
    EXPECT_EQ(messages_.informed.back(), "Thank you!: Thank you for telling your friend about the Fendrel!");
    EXPECT_FALSE(::IsWindowVisible(dialog));
    EXPECT_EQ(ScratchFiles(), scratchBefore) << "no scratch file remains";

    EXPECT_EQ(Open(), dialog) << "the same dialog comes back";
    EXPECT_EQ(Text(::GetDlgItem(dialog, win::FriendId::FirstText)), L"Ann Lee & Co");
}

TEST_F(TellAFriendTest, AnUnreachableMailerGivesTheErrorAndLeavesNoScratchFile) {
    int port = 0;
    {
        LoopbackServer closed;  // a port that nobody listens on once it is gone
        port = closed.Port();
    }
    (void)parts().Settings().WriteSetting(Setting::MailerUrl, "http://127.0.0.1:" + std::to_string(port) + "/mailer.php");
    const int scratchBefore = ScratchFiles();
    const HWND dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Fill(dialog, L"", L"Bob", L"b@x");
    ::SendDlgItemMessageW(dialog, win::FriendId::Tell, BM_CLICK, 0, 0);
    ASSERT_EQ(messages_.informed.size(), 1u);
    EXPECT_EQ(messages_.informed.back(), "Error: Please enter your name");
    Fill(dialog, L"Ann", L"Bob", L"b@x");
    ::SendDlgItemMessageW(dialog, win::FriendId::Tell, BM_CLICK, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return messages_.informed.size() == 2; }, 20000));
    EXPECT_EQ(messages_.informed.back(),
              "Error: An error occurred whilst trying to tell your friend about us. Please try again.");
    EXPECT_TRUE(::IsWindowVisible(dialog));
    EXPECT_EQ(ScratchFiles(), scratchBefore);
}

class SlowMailerTest : public TellAFriendTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // A browser whose requests the program decides meanwhile.
        window_.reset(::CreateWindowExW(0, L"STATIC", L"browser", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                                        nullptr));
        browser_ = std::make_shared<FakeBrowser>();
        browser_->hwnd = static_cast<std::int32_t>(reinterpret_cast<LONG_PTR>(window_.get()));
        shell_.windows.push_back(browser_);
        StartApp();
    }
    win::UniqueWindow window_;
    std::shared_ptr<FakeBrowser> browser_;
};

TEST_F(SlowMailerTest, TheProgramGoesOnWhileTheRequestWaitsAndClosingMeanwhileIsSafe) {
    LoopbackServer server(5000);
    (void)parts().Settings().WriteSetting(Setting::MailerUrl,
                                          "http://127.0.0.1:" + std::to_string(server.Port()) + "/mailer.php");
    const int scratchBefore = ScratchFiles();
    const HWND dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Fill(dialog, L"Ann", L"Bob", L"b@x");
    ::SendDlgItemMessageW(dialog, win::FriendId::Tell, BM_CLICK, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return server.Requests().size() == 1; }, 10000));

    // The request is out: the button waits, the window says so and answers.
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dialog, win::FriendId::Tell)));
    EXPECT_EQ(Text(::GetDlgItem(dialog, win::FriendId::Status)), L"Sending your message\u2026");
    DWORD_PTR answer = 0;
    EXPECT_NE(::SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &answer), 0);

    // A pop-up request meanwhile is decided at once.
    const auto sink = win::ComPtr<win::DispatchSink>::Attach(
        win::NewBrowserEventSink(*parts().Tracker()->IE(WindowKey(*browser_->hwnd))));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(InvokeNewWindow2(sink.get()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));

    // The window closes before the answer comes: nothing breaks, nothing is
    // said, and no scratch file is left once the request ends.
    ::SendMessageW(dialog, WM_CLOSE, 0, 0);
    EXPECT_EQ(parts().FindDialog(Dialog::TellAFriend), nullptr);
    Pump(6000);
    EXPECT_TRUE(messages_.informed.empty());
    EXPECT_EQ(ScratchFiles(), scratchBefore);
}

}  // namespace
}  // namespace zemla::test
