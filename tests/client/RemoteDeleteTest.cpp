// The remote recursive delete on the scripted engine: the walk's exact commands, its failures,
// the names and PWD answers it refuses, its bounds, and what may run while it waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "RemotePaneRecorder.h"
#include "ScriptedFtpEngine.h"
#include "ScriptedPrompts.h"
#include "StateTestRecorders.h"
#include "platform/ShellIcons.h"
#include "work/RemoteDelete.h"
#include "work/RemotePane.h"
#include "work/StatusLog.h"

namespace {

using clienttest::UnixLine;
using Commands = std::vector<std::string>;
using clienttest::TViewRecorder;

class RemoteDeleteTest : public ::testing::Test {
protected:
    RemoteDeleteTest()
    {
        engine.Up = true;
        // The example tree: a in /pub holding f1 and b, b holding f2.
        engine.Dirs["/"] = {UnixLine('d', 4096, "pub")};
        engine.Dirs["/pub"] = {UnixLine('d', 4096, "a"), UnixLine('-', 3, "other.txt")};
        engine.Dirs["/pub/a"] = {UnixLine('-', 1, "f1"), UnixLine('d', 4096, "b")};
        engine.Dirs["/pub/a/b"] = {UnixLine('-', 2, "f2")};
        engine.Cwd = "/pub";
        prompts.ConfirmDefault = true;
        pane = std::make_unique<TRemotePane>(*st, engine, view, prompts, view, sequence, log);
        remoteDelete = std::make_unique<TRemoteDelete>(engine, engine, *pane, prompts, log, sequence);
    }

    // The pane lists /pub and the row of name is selected; the commands start afresh.
    void Select(const QString& name)
    {
        pane->RefreshRemoteDir();
        const QStringList names = view.Names();
        ASSERT_TRUE(names.contains(name)) << names.join(",").toStdString();
        view.Selected = {static_cast<int>(names.indexOf(name))};
        engine.Commands.clear();
    }
    // Every DELE, RMD and CWD of the walk stays in the selected tree (or goes back to /pub/).
    void ExpectOnlyInside(const std::string& root) const
    {
        for (const std::string& c : engine.Commands) {
            if (c.starts_with("DELE ") || c.starts_with("RMD ")) {
                EXPECT_TRUE(c.substr(c.find(' ') + 1).starts_with(root)) << c;
            }
            if (c.starts_with("CWD ")) {
                EXPECT_TRUE(c == "CWD /pub/" || c.substr(4).starts_with(root)) << c;
            }
        }
    }
    int Count(const std::string& prefix) const
    {
        return static_cast<int>(std::count_if(engine.Commands.begin(), engine.Commands.end(),
                                              [&](const std::string& c) { return c.starts_with(prefix); }));
    }
    static QString CannotDelete() { return QStringLiteral("Can not delete file or directory!"); }

    std::unique_ptr<TClientState> st = NewState();
    clienttest::TScriptedFtpEngine engine;
    TViewRecorder view;
    clienttest::TScriptedPrompts prompts;
    TStatusLog log{*st, view};
    TRemoteSequence sequence;
    std::unique_ptr<TRemotePane> pane;
    std::unique_ptr<TRemoteDelete> remoteDelete;

    const Commands exampleWalk = {"PWD",          "CWD /pub/",        "CWD /pub/a",  "LIST",      "PWD",
                                  "DELE /pub/a/f1", "CWD /pub/a/b",   "LIST",        "PWD",       "DELE /pub/a/b/f2",
                                  "RMD /pub/a/b", "RMD /pub/a",       "CWD /pub/",   "PWD",       "LIST"};
};

TEST_F(RemoteDeleteTest, TheExampleTreeGoesBreadthFirstFilesAtOnceDirectoriesLastFoundFirst)
{
    Select("a");
    remoteDelete->Delete1Click();
    EXPECT_EQ(engine.Commands, exampleWalk);
    EXPECT_EQ(prompts.Confirms(), QStringList({"Are you sure want to delete: a"}));
    EXPECT_TRUE(prompts.Messages().isEmpty());
    EXPECT_EQ(view.Names(), QStringList({"other.txt"}));
    EXPECT_EQ(engine.Cwd, "/pub");
    EXPECT_FALSE(sequence.Running());
}

TEST_F(RemoteDeleteTest, AFileIsOneDeleteAndOnlyTheFirstSelectedRowCounts)
{
    engine.Dirs["/pub"].push_back(UnixLine('-', 4, "zz.txt"));
    Select("other.txt");
    view.Selected = {1, 2};
    remoteDelete->Delete1Click();
    EXPECT_EQ(engine.Commands, (Commands{"PWD", "DELE /pub/other.txt", "PWD", "LIST"}));
    EXPECT_EQ(view.Names(), QStringList({"a", "zz.txt"}));

    // Refused: the message, and no refresh.
    view.Selected = {1};
    engine.Commands.clear();
    engine.FailOn = "DELE";
    remoteDelete->Delete1Click();
    EXPECT_EQ(engine.Commands, (Commands{"PWD", "DELE /pub/zz.txt"}));
    EXPECT_EQ(prompts.Messages(), QStringList({CannotDelete()}));

    // No: nothing after the first PWD.
    engine.FailOn.clear();
    engine.Commands.clear();
    prompts.ConfirmAnswers = {false};
    remoteDelete->Delete1Click();
    EXPECT_EQ(engine.Commands, (Commands{"PWD"}));

    // No row: nothing at all.
    view.Selected.clear();
    engine.Commands.clear();
    remoteDelete->Delete1Click();
    EXPECT_TRUE(engine.Commands.empty());
}

TEST_F(RemoteDeleteTest, DotsTotalsAndLinksAreNeitherWalkedNorLeftBehind)
{
    engine.Dirs["/pub/a"] = {"total 12", UnixLine('d', 4096, "."), UnixLine('d', 4096, ".."),
                             "lrwxrwxrwx    1 ftp      ftp            6 Dec 15 12:00 up -> /pub"};
    engine.Dirs["/pub/a/b"].clear();
    Select("a");
    remoteDelete->Delete1Click();
    EXPECT_EQ(engine.Commands, (Commands{"PWD", "CWD /pub/", "CWD /pub/a", "LIST", "PWD", "DELE /pub/a/up",
                                         "RMD /pub/a", "CWD /pub/", "PWD", "LIST"}));
    EXPECT_TRUE(prompts.Messages().isEmpty());

    // An empty directory: CWD base, CWD it, LIST, PWD, RMD, CWD base, refresh.
    engine.Dirs["/pub/e"] = {};
    engine.Dirs["/pub"].push_back(UnixLine('d', 4096, "e"));
    Select("e");
    remoteDelete->Delete1Click();
    EXPECT_EQ(engine.Commands,
              (Commands{"PWD", "CWD /pub/", "CWD /pub/e", "LIST", "PWD", "RMD /pub/e", "CWD /pub/", "PWD", "LIST"}));
}

TEST_F(RemoteDeleteTest, ARefusedRemoveEndsWithTheMessageAndLeavesTheRest)
{
    // b still holds an entry its listing does not show.
    engine.FailCommands = {"RMD /pub/a/b"};
    Select("a");
    remoteDelete->Delete1Click();
    const Commands upToTheRefusal(exampleWalk.begin(), exampleWalk.begin() + 11);
    EXPECT_EQ(engine.Commands, upToTheRefusal);
    EXPECT_EQ(prompts.Messages(), QStringList({CannotDelete()}));
    EXPECT_EQ(engine.Cwd, "/pub/a/b");  // where the walk had gone
    EXPECT_FALSE(sequence.Running());

    // A listing that fails counts as empty: what it holds stays, and its RMD tells.
    engine.FailCommands.clear();
    engine.Dirs["/pub/a"] = {UnixLine('-', 1, "kept")};
    engine.Cwd = "/pub";
    Select("a");
    prompts.Asked.clear();
    engine.FailOn = "LIST";
    remoteDelete->Delete1Click();
    EXPECT_EQ(engine.Commands, (Commands{"PWD", "CWD /pub/", "CWD /pub/a", "LIST", "PWD", "RMD /pub/a"}));
    EXPECT_EQ(prompts.Messages(), QStringList({CannotDelete()}));
}

TEST_F(RemoteDeleteTest, HostileNamesAndPwdAnswersSendNothingOutsideTheTree)
{
    engine.Dirs["/pub/a"] = {UnixLine('-', 1, "f1"), UnixLine('-', 1, "../../etc/passwd"), UnixLine('-', 1, "x/y"),
                             UnixLine('-', 1, "evil\rDELE /etc"), UnixLine('d', 4096, "b"), UnixLine('d', 4096, "c"),
                             UnixLine('d', 4096, "d")};
    engine.Dirs["/pub/a/c"] = {UnixLine('-', 1, "passwd")};
    engine.Dirs["/pub/a/d"] = {UnixLine('-', 1, "shadow")};
    // c answers a path outside the tree (as for a link to /etc), d one that climbs out of it.
    engine.PwdFor["/pub/a/c"] = "/etc";
    engine.PwdFor["/pub/a/d"] = "/pub/a/d/../../../etc";
    Select("a");
    remoteDelete->Delete1Click();
    ExpectOnlyInside("/pub/a");
    EXPECT_EQ(Count("DELE "), 2);  // f1 and b's f2
    EXPECT_EQ(engine.LastCommand("DELE"), "DELE /pub/a/b/f2");
    // Neither refused directory is listed through, nor removed; a keeps them, so its RMD fails.
    EXPECT_EQ(engine.LastCommand("RMD"), "RMD /pub/a");
    EXPECT_EQ(engine.CountOf("RMD /pub/a/c") + engine.CountOf("RMD /pub/a/d"), 0);
    EXPECT_EQ(prompts.Messages(), QStringList({CannotDelete()}));
    EXPECT_EQ(view.Log.size(), 5) << view.Log.join("\n").toStdString();
    EXPECT_TRUE(view.Log.filter("not entered").size() == 2) << view.Log.join("\n").toStdString();

    // A selected row whose name could reach elsewhere: nothing is sent at all.
    engine.Cwd = "/pub";
    engine.Dirs["/pub"].push_back(UnixLine('d', 4096, "up/../.."));
    Select("up/../..");
    prompts.Asked.clear();
    remoteDelete->Delete1Click();
    EXPECT_TRUE(engine.Commands.empty());
    EXPECT_EQ(prompts.Messages(), QStringList({CannotDelete()}));
}

TEST_F(RemoteDeleteTest, ASelfNestingServerEndsAtTheBounds)
{
    Select("a");
    // Every directory holds one more "a", without end.
    engine.ListingOf = [](const std::string&) { return std::vector<std::string>{UnixLine('d', 4096, "a")}; };
    remoteDelete->Delete1Click();
    EXPECT_EQ(Count("CWD "), 1 + MaxWalkDepth + 1);
    EXPECT_EQ(Count("RMD "), 0);
    EXPECT_EQ(prompts.Messages(), QStringList({CannotDelete()}));
    EXPECT_TRUE(view.Log.last().contains("deeper than 64")) << view.Log.last().toStdString();

    // One that answers the same directory for another: it is not entered twice.
    engine.Cwd = "/pub";
    engine.Commands.clear();
    prompts.Asked.clear();
    engine.PwdFor["/pub/a/a"] = "/pub/a";
    engine.ListingOf = [](const std::string& dir) {
        return dir == "/pub" || dir == "/pub/a" ? std::vector<std::string>{UnixLine('d', 4096, "a")}
                                                : std::vector<std::string>{};
    };
    remoteDelete->Delete1Click();
    EXPECT_EQ(Count("CWD "), 4);  // base, a, a/a, base
    EXPECT_EQ(engine.Commands[engine.Commands.size() - 4], "RMD /pub/a");
    EXPECT_EQ(prompts.Messages(), QStringList({CannotDelete()}));

    // A directory of more directories than the bound: the walk stops before entering them.
    engine.Cwd = "/pub";
    engine.Commands.clear();
    prompts.Asked.clear();
    engine.PwdFor.clear();
    engine.ListingOf = [](const std::string& dir) {
        std::vector<std::string> lines;
        if (dir == "/pub")
            lines.push_back(UnixLine('d', 4096, "a"));
        if (dir == "/pub/a")
            for (std::size_t i = 0; i < MaxWalkDirectories + 1; ++i)
                lines.push_back(UnixLine('d', 4096, "d" + std::to_string(i)));
        return lines;
    };
    remoteDelete->Delete1Click();
    EXPECT_EQ(engine.Commands, (Commands{"PWD", "CWD /pub/", "CWD /pub/a", "LIST", "PWD"}));
    EXPECT_EQ(prompts.Messages(), QStringList({CannotDelete()}));
}

TEST_F(RemoteDeleteTest, NoOtherSequenceStartsWhileTheDeleteWaits)
{
    Select("a");
    int refused = 0;
    engine.DuringCommand = [&](const std::string& command) {
        if (command != "DELE /pub/a/f1")
            return;
        // A refresh, another delete and DirUp pressed meanwhile.
        pane->RefreshRemoteDir();
        remoteDelete->Delete1Click();
        pane->RemoteDirUpButtonClick();
        refused += sequence.Running() ? 1 : 0;
    };
    remoteDelete->Delete1Click();
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(engine.Commands, exampleWalk);
}

TEST_F(RemoteDeleteTest, ItStopsAtTheNextCommandWhenTheConnectionOrTheWindowGoes)
{
    Select("a");
    engine.DuringCommand = [&](const std::string& command) {
        if (command == "DELE /pub/a/f1")
            engine.Disconnect();
    };
    remoteDelete->Delete1Click();
    EXPECT_EQ(engine.LastCommand(""), "DELE /pub/a/f1");
    EXPECT_EQ(prompts.Messages(), QStringList({CannotDelete()}));

    // The window goes inside a command: nothing more is sent, nothing is touched.
    engine.Up = true;
    engine.Dirs["/pub/a"] = {UnixLine('-', 1, "f1"), UnixLine('d', 4096, "b")};
    engine.Dirs["/pub/a/b"] = {UnixLine('-', 2, "f2")};
    engine.Cwd = "/pub";
    Select("a");
    prompts.Asked.clear();
    engine.DuringCommand = [&](const std::string& command) {
        if (command == "DELE /pub/a/f1")
            remoteDelete.reset();
    };
    TRemoteDelete* running = remoteDelete.get();
    running->Delete1Click();
    EXPECT_EQ(engine.LastCommand(""), "DELE /pub/a/f1");
    EXPECT_TRUE(prompts.Asked.size() == 1);  // the question only
    EXPECT_FALSE(sequence.Running());
}

TEST_F(RemoteDeleteTest, TheRoutedDeleteRefreshesOnceMoreAndPassesFailuresOver)
{
    Select("other.txt");
    remoteDelete->DeleteAndRefresh();
    EXPECT_EQ(engine.Commands, (Commands{"PWD", "DELE /pub/other.txt", "PWD", "LIST", "PWD", "LIST"}));

    // The first PWD fails: the pop-up's delete raises it to the error report, the routed one
    // passes it over and does not refresh.
    Select("a");
    engine.FailOn = "PWD";
    EXPECT_THROW(remoteDelete->Delete1Click(), std::runtime_error);
    engine.Commands.clear();
    remoteDelete->DeleteAndRefresh();
    EXPECT_EQ(engine.Commands, (Commands{"PWD"}));
    EXPECT_FALSE(sequence.Running());
}

TEST_F(RemoteDeleteTest, NamesThatDifferOnlyInBlanksAreDifferentEntries)
{
    engine.Dirs["/pub"] = {UnixLine('-', 1, " lead"), UnixLine('-', 1, "lead"),
                           UnixLine('d', 4096, "name with   many spaces")};
    engine.Dirs["/pub/name with   many spaces"] = {UnixLine('-', 1, "  two")};
    Select(" lead");
    remoteDelete->Delete1Click();
    EXPECT_EQ(engine.Commands, (Commands{"PWD", "DELE /pub/ lead", "PWD", "LIST"}));
    EXPECT_EQ(view.Names(), QStringList({"name with   many spaces", "lead"}));

    Select("name with   many spaces");
    remoteDelete->Delete1Click();
    EXPECT_EQ(engine.Commands,
              (Commands{"PWD", "CWD /pub/", "CWD /pub/name with   many spaces", "LIST", "PWD",
                        "DELE /pub/name with   many spaces/  two", "RMD /pub/name with   many spaces", "CWD /pub/",
                        "PWD", "LIST"}));
    EXPECT_EQ(view.Names(), QStringList({"lead"}));
}

}  // namespace
