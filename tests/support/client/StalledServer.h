// Servers that hold a run where Stop must still end it: one that lists one file, slow.bin, takes
// its RETR and then sends nothing for 30 s; and listings (LIST, NLST) that answer 150 and then
// send nothing, or trickle a line a second, until the client gives up.
#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <string>

#include "FakeFtpServer.h"
#include "model/ClientState.h"

namespace clienttest {

// The greeting, the login and the first listing's commands up to its 150, in active mode.
inline void ScriptLoginUpToTheListing(quendtest::FakeFtpServer& fake)
{
    fake.Reply("220 stop test")
        .Expect("USER u", "331 pw")
        .Expect("PASS p", "230 in")
        .Expect("TYPE I", "200 ok")
        .Expect("SYST", "215 UNIX Type: L8")
        .Expect("CWD /", "250 ok")
        .Expect("PWD", "257 \"/\"")
        .ExpectPort()
        .Expect("LIST", "150 here");
}

// The greeting, the login and the first listing of "/" (its lines as given), in active mode.
inline void ScriptLogin(quendtest::FakeFtpServer& fake, const std::string& rootLines)
{
    ScriptLoginUpToTheListing(fake);
    fake.DataOpen().DataSend(rootLines).DataClose().Reply("226 done");
}

// A run's own refresh of "/" (its lines as given), in active mode, on a session already logged in.
inline void ScriptRootRefresh(quendtest::FakeFtpServer& fake, const std::string& rootLines)
{
    fake.Expect("CWD /", "250 ok").Expect("PWD", "257 \"/\"").ExpectPort().Expect("LIST", "150 here");
    fake.DataOpen().DataSend(rootLines).DataClose().Reply("226 done");
}

// Answers nothing more, reading what comes, until the client cuts the connection (30 s at most).
inline void HoldUntilTheClientCloses(quendtest::FakeFtpServer& fake)
{
    fake.Then([](quendtest::FakeFtpServer::Session& s) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        char buf[4096];
        while (s.ctrl >= 0 && std::chrono::steady_clock::now() < until) {
            pollfd p{s.ctrl, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0 && ::recv(s.ctrl, buf, sizeof buf, 0) <= 0)
                return;   // the client cut the connection
        }
    });
}

// Sends `chunk` on the data connection every periodMs (600 times at most) until a command comes
// (the client's ABOR, or its close) or the data connection is gone.
inline void TrickleUntilACommand(quendtest::FakeFtpServer& fake, const std::string& chunk, int periodMs)
{
    fake.Then([chunk, periodMs](quendtest::FakeFtpServer::Session& s) {
        for (int i = 0; i < 600; ++i) {
            if (s.data < 0 || ::send(s.data, chunk.data(), chunk.size(), MSG_NOSIGNAL) < 0)
                return;
            pollfd p{s.ctrl, POLLIN, 0};
            if (::poll(&p, 1, periodMs) != 0)
                return;   // the ABOR (or the close)
        }
    });
}

enum class TListingStall {
    Silent,    // 150, the data connection, then nothing: ABOR is not answered either
    Trickle,   // 150, then one line a second on the data connection for as long as it is read
};

// The listing command (already expected) answered 150, then the stall. A trickle ends when a
// command comes (the client's ABOR), which is answered as servers do (426, then 226). A silent
// server takes the ABOR and answers nothing until the client closes the connection.
inline void ScriptStalledListing(quendtest::FakeFtpServer& fake, TListingStall stall, const std::string& line)
{
    fake.Reply("150 here").DataOpen();
    if (stall == TListingStall::Trickle) {
        TrickleUntilACommand(fake, line + "\r\n", 1000);
        fake.Expect("ABOR", "426 Connection closed; transfer aborted.").Reply("226 ABOR successful").DataClose();
        return;
    }
    fake.Expect("ABOR");
    HoldUntilTheClientCloses(fake);
}

inline void ScriptStalledDownload(quendtest::FakeFtpServer& fake)
{
    ScriptLogin(fake, "-rw-r--r-- 1 u g 1000000 Dec 15 12:00 slow.bin\r\n");
    fake.ExpectPort()
        .Expect("RETR /slow.bin", "150 coming")
        .DataOpen()
        .Pause(30000);
}

// The only site of the list, on that server, tried once.
inline void UseStalledSite(TClientState& st, int port)
{
    st.LastSiteIndex = 0;
    st.FTPSites[0] = NewSiteRecord(st);
    st.FTPSites[0].Label = "stall";
    st.FTPSites[0].Host = "127.0.0.1";
    st.FTPSites[0].Port = port;
    st.FTPSites[0].UserName = "u";
    st.FTPSites[0].Password = "p";
    st.FTPSites[0].Retries = 1;
    st.QueueStores[0].Name = "stall";
}

}  // namespace clienttest
