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

    const Commands exampleWalk = {"PWD",          "CWD /pub/",        "CWD /pub/a",  "LIST -a",      "PWD",
                                  "DELE /pub/a/f1", "CWD /pub/a/b",   "LIST -a",        "PWD",       "DELE /pub/a/b/f2",
                                  "RMD /pub/a/b", "RMD /pub/a",       "CWD /pub/",   "PWD",       "LIST"};
};

TEST_F(RemoteDeleteTest, TheExampleTreeGoesBreadthFirstFilesAtOnceDirectoriesLastFoundFirst)
{
    Select("a");
    remoteDelete->DeleteSelected();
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
    remoteDelete->DeleteSelected();
    EXPECT_EQ(engine.Commands, (Commands{"PWD", "DELE /pub/other.txt", "PWD", "LIST"}));
    EXPECT_EQ(view.Names(), QStringList({"a", "zz.txt"}));

    // Refused: the message, and no refresh.
    view.Selected = {1};
    engine.Commands.clear();
    engine.FailOn = "DELE";
    remoteDelete->DeleteSelected();
    EXPECT_EQ(engine.Commands, (Commands{"PWD", "DELE /pub/zz.txt"}));
    EXPECT_EQ(prompts.Messages(), QStringList({CannotDelete()}));

    // No: nothing after the first PWD.
    engine.FailOn.clear();
    engine.Commands.clear();
    prompts.ConfirmAnswers = {false};
    remoteDelete->DeleteSelected();
    EXPECT_EQ(engine.Commands, (Commands{"PWD"}));

    // No row: nothing at all.
    view.Selected.clear();
    engine.Commands.clear();
    remoteDelete->DeleteSelected();
    EXPECT_TRUE(engine.Commands.empty());
}

TEST_F(RemoteDeleteTest, DotsTotalsAndLinksAreNeitherWalkedNorLeftBehind)
{
    engine.Dirs["/pub/a"] = {"total 12", UnixLine('d', 4096, "."), UnixLine('d', 4096, ".."),
                             "lrwxrwxrwx    1 ftp      ftp            6 Dec 15 12:00 up -> /pub"};
    engine.Dirs["/pub/a/b"].clear();
    Select("a");
    remoteDelete->DeleteSelected();
    EXPECT_EQ(engine.Commands, (Commands{"PWD", "CWD /pub/", "CWD /pub/a", "LIST -a", "PWD", "DELE /pub/a/up",
                                         "RMD /pub/a", "CWD /pub/", "PWD", "LIST"}));
    EXPECT_TRUE(prompts.Messages().isEmpty());

    // An empty directory: CWD base, CWD it, LIST, PWD, RMD, CWD base, refresh.
    engine.Dirs["/pub/e"] = {};
    engine.Dirs["/pub"].push_back(UnixLine('d', 4096, "e"));
    Select("e");
    remoteDelete->DeleteSelected();
    EXPECT_EQ(engine.Commands,
              (Commands{"PWD", "CWD /pub/", "CWD /pub/e", "LIST -a", "PWD", "RMD /pub/e", "CWD /pub/", "PWD", "LIST"}));

    // A directory that holds links only, one of them a dotfile, on a server whose "LIST -a" has
    // no "." lines (as pyftpdlib's) and whose plain LIST hides dotfiles: the link lines are its
    // listing. It is listed once, each link goes as a link, and what they name stays.
    engine.HideDotfiles = true;
    engine.ListAll = clienttest::TScriptedFtpEngine::TListAll::ShowsWithoutDots;
    engine.Dirs["/pub/kept"] = {UnixLine('-', 1, "f1")};
    engine.Dirs["/pub/links"] = {UnixLine('l', 12, "to-file -> ../other.txt"), UnixLine('l', 12, ".dot -> ../other.txt"),
                                 UnixLine('l', 7, "to-dir -> ../kept")};
    engine.Dirs["/pub"].push_back(UnixLine('d', 4096, "kept"));
    engine.Dirs["/pub"].push_back(UnixLine('d', 4096, "links"));
    Select("links");
    remoteDelete->DeleteSelected();
    EXPECT_EQ(engine.Commands, (Commands{"PWD", "CWD /pub/", "CWD /pub/links", "LIST -a", "PWD", "DELE /pub/links/to-file",
                                         "DELE /pub/links/.dot", "DELE /pub/links/to-dir", "RMD /pub/links", "CWD /pub/",
                                         "PWD", "LIST"}));
    EXPECT_TRUE(prompts.Messages().isEmpty());
    EXPECT_EQ(view.Names(), QStringList({"kept", "other.txt"}));
    EXPECT_EQ(engine.Dirs["/pub/kept"].size(), 1u);
}

TEST_F(RemoteDeleteTest, ARefusedRemoveEndsWithTheMessageAndLeavesTheRest)
{
    // b still holds an entry its listing does not show.
    engine.FailCommands = {"RMD /pub/a/b"};
    Select("a");
    remoteDelete->DeleteSelected();
    Commands upToTheRefusal(exampleWalk.begin(), exampleWalk.begin() + 11);
    // Then the way back to the folder the pane shows, not left where the walk had gone.
    upToTheRefusal.push_back("CWD /pub/");
    EXPECT_EQ(engine.Commands, upToTheRefusal);
    EXPECT_EQ(prompts.Messages(), QStringList({CannotDelete()}));
    EXPECT_EQ(engine.Cwd, "/pub");
    EXPECT_FALSE(sequence.Running());

    // A listing that fails counts as empty: what it holds stays, and its RMD tells.
    engine.FailCommands.clear();
    engine.Dirs["/pub/a"] = {UnixLine('-', 1, "kept")};
    engine.Cwd = "/pub";
    Select("a");
    prompts.Asked.clear();
    engine.FailOn = "LIST";
    remoteDelete->DeleteSelected();
    EXPECT_EQ(engine.Commands,
              (Commands{"PWD", "CWD /pub/", "CWD /pub/a", "LIST -a", "PWD", "RMD /pub/a", "CWD /pub/"}));
    EXPECT_EQ(prompts.Messages(), QStringList({CannotDelete()}));
    EXPECT_FALSE(view.Log.filter("Delete: could not list /pub/a").isEmpty()) << view.Log.join("\n").toStdString();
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
    remoteDelete->DeleteSelected();
    ExpectOnlyInside("/pub/a");
    EXPECT_EQ(Count("DELE "), 2);  // f1 and b's f2
    EXPECT_EQ(engine.LastCommand("DELE"), "DELE /pub/a/b/f2");
    // Neither refused directory is listed through, nor removed; a keeps them, so its RMD fails.
    EXPECT_EQ(engine.LastCommand("RMD"), "RMD /pub/a");
    EXPECT_EQ(engine.CountOf("RMD /pub/a/c") + engine.CountOf("RMD /pub/a/d"), 0);
    EXPECT_EQ(prompts.Messages(), QStringList({CannotDelete()}));
    EXPECT_EQ(view.Log.size(), 5) << view.Log.join("\n").toStdString();
    EXPECT_TRUE(view.Log.filter("not entered").size() == 2) << view.Log.join("\n").toStdString();

    // The selected directory itself answers a path outside the tree: nothing below it is
    // deleted, nor is it removed, and the message tells that it was not.
    engine.Cwd = "/pub";
    engine.Dirs["/pub"].push_back(UnixLine('d', 4096, "out"));
    engine.Dirs["/pub/out"] = {UnixLine('-', 1, "passwd")};
    engine.PwdFor["/pub/out"] = "/etc";
    Select("out");
    prompts.Asked.clear();
    remoteDelete->DeleteSelected();
    EXPECT_EQ(engine.Commands, (Commands{"PWD", "CWD /pub/", "CWD /pub/out", "LIST -a", "PWD", "CWD /pub/", "PWD", "LIST"}));
    EXPECT_EQ(prompts.Messages(), QStringList({CannotDelete()}));
    EXPECT_TRUE(view.Names().contains("out"));

    // A selected row whose name could reach elsewhere: nothing is sent at all.
    engine.Cwd = "/pub";
    engine.Dirs["/pub"].push_back(UnixLine('d', 4096, "up/../.."));
    Select("up/../..");
    prompts.Asked.clear();
    remoteDelete->DeleteSelected();
    EXPECT_TRUE(engine.Commands.empty());
    EXPECT_EQ(prompts.Messages(), QStringList({CannotDelete()}));
}

TEST_F(RemoteDeleteTest, ASelfNestingServerEndsAtTheBounds)
{
    Select("a");
    // Every directory holds one more "a", without end.
    engine.ListingOf = [](const std::string&) { return std::vector<std::string>{UnixLine('d', 4096, "a")}; };
    remoteDelete->DeleteSelected();
    EXPECT_EQ(Count("CWD "), 1 + MaxWalkDepth + 1 + 1);   // and the way back
    EXPECT_EQ(engine.Commands.back(), "CWD /pub/");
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
    remoteDelete->DeleteSelected();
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
    remoteDelete->DeleteSelected();
    EXPECT_EQ(engine.Commands, (Commands{"PWD", "CWD /pub/", "CWD /pub/a", "LIST -a", "PWD", "CWD /pub/"}));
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
        remoteDelete->DeleteSelected();
        pane->GoUp();
        refused += sequence.Running() ? 1 : 0;
    };
    remoteDelete->DeleteSelected();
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
    remoteDelete->DeleteSelected();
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
    running->DeleteSelected();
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
    EXPECT_THROW(remoteDelete->DeleteSelected(), std::runtime_error);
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
    remoteDelete->DeleteSelected();
    EXPECT_EQ(engine.Commands, (Commands{"PWD", "DELE /pub/ lead", "PWD", "LIST"}));
    EXPECT_EQ(view.Names(), QStringList({"name with   many spaces", "lead"}));

    Select("name with   many spaces");
    remoteDelete->DeleteSelected();
    EXPECT_EQ(engine.Commands,
              (Commands{"PWD", "CWD /pub/", "CWD /pub/name with   many spaces", "LIST -a", "PWD",
                        "DELE /pub/name with   many spaces/  two", "RMD /pub/name with   many spaces", "CWD /pub/",
                        "PWD", "LIST"}));
    EXPECT_EQ(view.Names(), QStringList({"lead"}));
}

TEST_F(RemoteDeleteTest, DotfilesArePartOfTheTreeAndAPlainListStandsInWhereTheOptionFails)
{
    using TListAll = clienttest::TScriptedFtpEngine::TListAll;
    // The server hides dotfiles from a plain LIST, as vsftpd, pure-ftpd and proftpd do.
    engine.HideDotfiles = true;
    for (const TListAll listAll : {TListAll::Shows, TListAll::Refused, TListAll::ErrorText}) {
        SCOPED_TRACE(static_cast<int>(listAll));
        engine.ListAll = listAll;
        engine.Cwd = "/pub";
        engine.Dirs["/pub"] = {UnixLine('d', 4096, "t"), UnixLine('-', 1, "keep")};
        engine.Dirs["/pub/t"] = {UnixLine('-', 1, "seen"), UnixLine('-', 1, ".hidden"), UnixLine('d', 4096, ".hiddendir")};
        engine.Dirs["/pub/t/.hiddendir"] = {UnixLine('-', 1, "x")};
        Select("t");
        prompts.Asked.clear();
        remoteDelete->DeleteSelected();
        if (listAll == TListAll::Shows) {
            EXPECT_EQ(engine.Commands,
                      (Commands{"PWD", "CWD /pub/", "CWD /pub/t", "LIST -a", "PWD", "DELE /pub/t/seen",
                                "DELE /pub/t/.hidden", "CWD /pub/t/.hiddendir", "LIST -a", "PWD",
                                "DELE /pub/t/.hiddendir/x", "RMD /pub/t/.hiddendir", "RMD /pub/t", "CWD /pub/", "PWD",
                                "LIST"}));
            EXPECT_TRUE(prompts.Messages().isEmpty());
            EXPECT_EQ(engine.Dirs.count("/pub/t"), 0u);
        } else {
            // Asked again without the option; what that hides stays, and RMD tells.
            EXPECT_EQ(engine.Commands, (Commands{"PWD", "CWD /pub/", "CWD /pub/t", "LIST -a", "LIST", "PWD",
                                                 "DELE /pub/t/seen", "RMD /pub/t", "CWD /pub/"}));
            EXPECT_EQ(prompts.Messages(), QStringList({CannotDelete()}));
        }
        EXPECT_EQ(engine.Cwd, "/pub");
    }
}

TEST_F(RemoteDeleteTest, PathsComeFromThePanesFolderWhereverTheServerIs)
{
    // A namesake of the shown file in the folder a walk ended in.
    engine.Dirs["/pub/a/b"].push_back(UnixLine('-', 3, "other.txt"));
    Select("other.txt");
    engine.Cwd = "/pub/a/b";
    remoteDelete->DeleteSelected();
    EXPECT_EQ(engine.Commands, (Commands{"PWD", "CWD /pub/", "DELE /pub/other.txt", "PWD", "LIST"}));
    EXPECT_EQ(view.Names(), QStringList({"a"}));
    EXPECT_EQ(engine.Dirs["/pub/a/b"].size(), 2u);   // f2 and the namesake stay
    EXPECT_FALSE(view.Log.filter("the server answered /pub/a/b/, the pane shows /pub/").isEmpty())
        << view.Log.join("\n").toStdString();

    // A pane whose own PWD failed shows "/" over the rows of wherever the server was: those
    // rows are named from the server's answer, never as if they stood in "/".
    engine.Dirs["/pub"].push_back(UnixLine('-', 3, "third.txt"));
    engine.Dirs["/"].push_back(UnixLine('-', 3, "third.txt"));
    engine.Cwd = "/pub";
    engine.FailOn = "PWD";
    Select("third.txt");
    engine.FailOn.clear();
    remoteDelete->DeleteSelected();
    EXPECT_EQ(engine.Commands, (Commands{"PWD", "DELE /pub/third.txt", "PWD", "LIST"}));
}

TEST_F(RemoteDeleteTest, AWayBackThatFailsHasThePaneReadFromWhereTheServerIs)
{
    engine.FailCommands = {"RMD /pub/a/b"};
    engine.DuringCommand = [&](const std::string& command) {
        // The pane's own folder goes away under the walk.
        if (command == "RMD /pub/a/b")
            engine.FailCommands.insert("CWD /pub/");
    };
    Select("a");
    remoteDelete->DeleteSelected();
    engine.DuringCommand = nullptr;
    EXPECT_EQ(prompts.Messages(), QStringList({CannotDelete()}));
    const Commands tail(engine.Commands.end() - 3, engine.Commands.end());
    EXPECT_EQ(tail, (Commands{"CWD /pub/", "PWD", "LIST"}));
    // The pane shows b, emptied of f2, where the next command will act.
    EXPECT_EQ(st->CurrentRemoteDir, "/pub/a/b/");
    EXPECT_TRUE(view.Names().isEmpty());
}

TEST_F(RemoteDeleteTest, PwdAnswersOfAnotherFormNameTheSameTree)
{
    struct Case {
        const char* answer;   // PWD in /pub/a
        const char* prefix;   // how the paths below a are sent
    };
    const Case cases[] = {{"/pub/a/", "/pub/a/"}, {"/pub//a", "/pub//a/"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        engine.Dirs["/pub"] = {UnixLine('d', 4096, "a"), UnixLine('-', 3, "other.txt")};
        engine.Dirs["/pub/a"] = {UnixLine('-', 1, "f1"), UnixLine('d', 4096, "b")};
        engine.Dirs["/pub/a/b"] = {UnixLine('-', 2, "f2")};
        engine.PwdFor = {{"/pub/a", c.answer}};
        engine.Cwd = "/pub";
        Select("a");
        prompts.Asked.clear();
        remoteDelete->DeleteSelected();
        const std::string p = c.prefix;
        EXPECT_EQ(engine.Commands,
                  (Commands{"PWD", "CWD /pub/", "CWD /pub/a", "LIST -a", "PWD", "DELE " + p + "f1", "CWD " + p + "b",
                            "LIST -a", "PWD", "DELE /pub/a/b/f2", "RMD " + p + "b", "RMD /pub/a", "CWD /pub/", "PWD",
                            "LIST"}));
        EXPECT_TRUE(prompts.Messages().isEmpty());
        EXPECT_EQ(engine.Dirs.count("/pub/a"), 0u);
    }
}

}  // namespace
