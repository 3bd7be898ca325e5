// A server that lists one file, slow.bin, takes its RETR and then sends nothing for 30 s: what
// Stop must still end.
#pragma once

#include "FakeFtpServer.h"
#include "model/ClientState.h"

namespace clienttest {

inline void ScriptStalledDownload(quendtest::FakeFtpServer& fake)
{
    fake.Reply("220 stalled")
        .Expect("USER u", "331 pw")
        .Expect("PASS p", "230 in")
        .Expect("TYPE I", "200 ok")
        .Expect("SYST", "215 UNIX Type: L8")
        .Expect("CWD /", "250 ok")
        .Expect("PWD", "257 \"/\"")
        .ExpectPort()
        .Expect("LIST", "150 here")
        .DataOpen()
        .DataSend("-rw-r--r-- 1 u g 1000000 Dec 15 12:00 slow.bin\r\n")
        .DataClose()
        .Reply("226 done")
        .ExpectPort()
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
