#pragma once

// Shared fixture pieces of the engine tests that talk to the scripted fake server.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "FakeFtpServer.h"
#include "NetFTP.h"
#include "NetSocket.h"

namespace enginetest {

// Sets the process-wide idle hook for one scope.
class ScopedIdleHook {
public:
    explicit ScopedIdleHook(std::function<void()> hook) { TNetAntiFreeze::SetOnIdle(std::move(hook)); }
    ~ScopedIdleHook() { TNetAntiFreeze::SetOnIdle(nullptr); }
    ScopedIdleHook(const ScopedIdleHook&) = delete;
    ScopedIdleHook& operator=(const ScopedIdleHook&) = delete;
};

// call raises the engine's exception of class cls with message, and does so within 5 s.
inline void ExpectEngineErrorSoon(const std::function<void()>& call, const char* cls, const std::string& message)
{
    const std::int64_t start = NetNowMs();
    try {
        call();
        ADD_FAILURE() << "no exception";
    } catch (const ENetException& e) {
        EXPECT_STREQ(cls, e.ClassName());
        EXPECT_EQ(message, e.what());
    }
    EXPECT_LT(NetNowMs() - start, 5000);
}

class FakeServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ftp.Host = "127.0.0.1";
        ftp.Port = srv.Port();
        ftp.Username = "bob";
        ftp.Password = "secret";
        ftp.OnStatus = [this](TNetComponent*, TNetStatus st, const std::string& text) {
            statuses.emplace_back(static_cast<int>(st), text);
        };
        ftp.OnDisconnected = [this](TNetComponent*) { ++disconnects; };
    }

    void TearDown() override
    {
        ftp.Disconnect();
        EXPECT_TRUE(srv.Join()) << "the fake server did not finish";
        const auto failures = srv.Failures();
        EXPECT_TRUE(failures.empty()) << (failures.empty() ? std::string() : failures.front());
    }

    // The script of a plain login: greeting, USER/PASS, TYPE I, SYST.
    void ScriptLogin(const char* systReply = "215 UNIX Type: L8")
    {
        srv.Reply("220 fake ready")
            .Expect("USER bob", "331 password please")
            .Expect("PASS secret", "230 logged in")
            .Expect("TYPE I", "200 type set")
            .Expect("SYST", systReply);
    }

    // Connects and logs in along a script that starts with ScriptLogin().
    void Login()
    {
        ftp.ConnectToServer(true, -1);
        statuses.clear();
    }

    std::vector<std::string> CommandsAfterLogin() const
    {
        auto all = srv.Commands();
        const std::size_t skip = std::min<std::size_t>(4, all.size());
        return std::vector<std::string>(all.begin() + static_cast<long>(skip), all.end());
    }

    // Status numbers of this test's reports (6, 7, 8 ...).
    std::vector<int> StatusNumbers(int from = 0) const
    {
        std::vector<int> out;
        for (const auto& s : statuses) {
            if (s.first >= from)
                out.push_back(s.first);
        }
        return out;
    }

    quendtest::FakeFtpServer srv;
    TNetFTP ftp;
    std::vector<std::pair<int, std::string>> statuses;
    int disconnects = 0;
};

}  // namespace enginetest
