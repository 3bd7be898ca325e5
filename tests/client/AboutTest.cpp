// The About box and the web-page opener: the open command's cutting, the browser choice and the
// last step, which hands only http(s) addresses to the desktop.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <map>

#include "dialogs/About.h"
#include "ClientTestUtil.h"
#include "FTPMain.h"
#include "TestEnv.h"

namespace {

// Answers from a map. A key not in the map has no default value, which differs from a key mapped
// to an empty string.
class TFakeRoot : public TClassesRoot {
public:
    std::map<QString, QString> keys;
    std::optional<QString> DefaultValue(const QString& key) const override
    {
        const auto it = keys.find(key);
        if (it == keys.end())
            return std::nullopt;
        return it->second;
    }
};

// Logs each call as one line. With answer false, Open fails and Request gives no reply.
class TFakeConversation : public TBrowserConversation {
public:
    QStringList log;
    bool answer = true;
    bool Open(const QString& service, const QString& topic, const QString& program) override
    {
        log << "open " + service + " " + topic + " " + program;
        return answer;
    }
    std::optional<QString> Request(const QString& item) override
    {
        log << "request " + item;
        return answer ? std::optional<QString>("ok") : std::nullopt;
    }
    void Release() override { log << "release"; }
};

TEST(GetAssociatedProgramTest, CutsTheOpenCommandDownToTheProgram)
{
    // Each pair is a command and the program expected from it. A quoted program ends at its
    // closing quote. An unquoted command is cut at the space before its "%" argument, so a switch
    // such as -nohome stays. A command with neither is kept whole.
    const std::pair<const char*, const char*> cuts[] = {
        {"\"C:\\Program Files\\Netscape\\netscape.exe\" -h \"%1\"", "C:\\Program Files\\Netscape\\netscape.exe"},
        {"C:\\PROGRA~1\\IEXPLORE.EXE %1", "C:\\PROGRA~1\\IEXPLORE.EXE"},
        {"/usr/lib/firefox-esr/firefox-esr %u", "/usr/lib/firefox-esr/firefox-esr"},
        {"C:\\browser.exe -nohome %1", "C:\\browser.exe -nohome"},
        {"\"C:\\b.exe\"", "C:\\b.exe"},
        {"htmlfile", "htmlfile"},
        {"", ""},
    };
    for (const auto& [command, program] : cuts)
        EXPECT_EQ(CutOpenCommand(command).toStdString(), program) << command;
}

TEST(GetAssociatedProgramTest, PrefersTheExtensionsOwnCommandThenTheFileType)
{
    TFakeRoot root;
    EXPECT_EQ(GetAssociatedProgram("HTM", root), "");  // nothing registered

    root.keys[".HTM"] = "htmlfile";
    EXPECT_EQ(GetAssociatedProgram("HTM", root), "htmlfile");  // type without an open command

    root.keys["htmlfile\\shell\\open\\command"] = "\"C:\\IE\\iexplore.exe\" -nohome";
    EXPECT_EQ(GetAssociatedProgram("HTM", root), "C:\\IE\\iexplore.exe");

    // The extension's own open command wins: once it exists, the htmlfile command no longer
    // decides.
    root.keys[".HTM\\shell\\open\\command"] = "C:\\NS\\NETSCAPE.EXE %1";
    EXPECT_EQ(GetAssociatedProgram("HTM", root), "C:\\NS\\NETSCAPE.EXE");

    // With the extension's command gone and the type named by an empty string, no program is
    // found.
    root.keys.erase(".HTM\\shell\\open\\command");
    root.keys[".HTM"] = "";
    EXPECT_EQ(GetAssociatedProgram("HTM", root), "");
}

class OpenWebPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        opened.clear();
        // Every address the box would hand to the desktop is recorded instead of opened, and the
        // opener reports success.
        Browser::SetOpenerForTesting([this](const QString& url) {
            opened << url;
            return true;
        });
        auto r = std::make_unique<TFakeRoot>();
        auto c = std::make_unique<TFakeConversation>();
        root = r.get();
        conversation = c.get();
        // The box takes ownership of both fakes; the raw pointers stay usable because the box is a
        // member living as long as the fixture.
        box.SetClassesRoot(std::move(r));
        box.SetConversation(std::move(c));
    }
    // The opener captures this fixture, so it is cleared before the fixture goes away.
    void TearDown() override { Browser::SetOpenerForTesting({}); }

    QStringList opened;
    TAboutForm box;
    TFakeRoot* root = nullptr;
    TFakeConversation* conversation = nullptr;
};

TEST_F(OpenWebPageTest, NamedBrowsersGetTheirConversationWithTheCutProgram)
{
    root->keys[".HTM\\shell\\open\\command"] = "\"C:\\Apps\\Netscape.Exe\" \"%1\"";
    box.OpenWebPage("http://h.example/");
    // Each named browser runs the same sequence: open WWW_OpenURL and request the address, then
    // open WWW_Activate and request the window, then release. The program given is the cut path
    // without its extension. The request texts differ between the two browsers: 0x0 and 0xFFFFFFFF
    // forms for NETSCAPE, plain zeros for iexplore.
    EXPECT_EQ(conversation->log,
              QStringList({"open NETSCAPE WWW_OpenURL C:\\Apps\\Netscape", "request http://h.example/,,0x0,0x0",
                           "open NETSCAPE WWW_Activate C:\\Apps\\Netscape", "request 0xFFFFFFFF,0x0", "release"}));
    // When the conversation succeeds, nothing is handed to the desktop.
    EXPECT_TRUE(opened.isEmpty());

    conversation->log.clear();
    root->keys[".HTM\\shell\\open\\command"] = "c:\\ie\\iexplore.exe %1";
    box.OpenWebPage("http://h.example/");
    EXPECT_EQ(conversation->log,
              QStringList({"open iexplore WWW_OpenURL c:\\ie\\iexplore", "request http://h.example/,,0",
                           "open iexplore WWW_Activate c:\\ie\\iexplore", "request 0,0", "release"}));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(OpenWebPageTest, AnyOtherCaseEndsInTheLastStep)
{
    // No browser registered; a file type without a command; another browser; a failed conversation.
    box.OpenWebPage("https://a.example/");
    root->keys[".HTM"] = "htmlfile";
    box.OpenWebPage("https://b.example/");
    root->keys[".HTM\\shell\\open\\command"] = "/usr/bin/firefox %u";
    box.OpenWebPage("https://c.example/");
    root->keys[".HTM\\shell\\open\\command"] = "C:\\NS\\netscape.exe";
    conversation->answer = false;
    box.OpenWebPage("https://d.example/");
    EXPECT_EQ(opened, QStringList({"https://a.example/", "https://b.example/", "https://c.example/", "https://d.example/"}));
    // Release is logged on every call, even where no conversation was opened; only the failing
    // netscape call opened one.
    EXPECT_EQ(conversation->log.count("release"), 4);
    EXPECT_EQ(conversation->log.filter("open").size(), 1);
}

TEST_F(OpenWebPageTest, OnlyWebAddressesAreHandedOn)
{
    // Schemes other than http(s), an http address without a host, and plain text never reach the
    // opener.
    for (const char* bad : {"file:///etc/passwd", "rm -rf ~", "javascript:alert(1)", "http://", "", "ftp://x.example/"})
        box.OpenWebPage(bad);
    EXPECT_TRUE(opened.isEmpty());
    // OpenAddress itself refuses a text that is not a web address and returns false.
    EXPECT_FALSE(Browser::OpenAddress("xterm -e sh"));
}

TEST_F(OpenWebPageTest, TheLinkOpensOnADoubleClickOnly)
{
    box.show();
    // A single click on the link label opens nothing. Only a double click hands over the home
    // page, and the label keeps showing that address.
    QTest::mouseClick(box.Label1, Qt::LeftButton);
    EXPECT_TRUE(opened.isEmpty());
    QTest::mouseDClick(box.Label1, Qt::LeftButton);
    EXPECT_EQ(opened, QStringList({HomePageAddress()}));
    EXPECT_EQ(box.Label1->text(), HomePageAddress());
}

TEST(AboutBoxTest, ShowsItsTextsAndPicture)
{
    TAboutForm box;
    EXPECT_EQ(box.windowTitle(), "About QuendFtp 1.0");
    EXPECT_EQ(box.Image1->size(), QSize(300, 120));
    // The pixmap is exactly the label's size.
    EXPECT_EQ(box.Image1->pixmap().size(), QSize(300, 120));
    EXPECT_EQ(box.Label3->text(), "For more informations about software and for downloading ");
    EXPECT_EQ(box.Label4->text(), "wallpapers go to :");
    EXPECT_TRUE(box.Label1->font().bold());
    EXPECT_EQ(box.Button1->text(), "OK");
    EXPECT_TRUE(box.Button1->font().bold());
    EXPECT_TRUE(box.Button1->font().italic());
    // The close button only: without it X11 window managers add minimise and maximise.
    EXPECT_TRUE(box.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(box.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
}

TEST(DesktopClassesRootTest, HtmlGoesToTheDefaultHandlersExecLine)
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString apps = qEnvironmentVariable("XDG_DATA_HOME") + "/applications";
    QDir().mkpath(apps);
    QDir().mkpath(config);
    {
        QFile list(config + "/mimeapps.list");
        ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Added Associations must not be taken for the default handler, and of the Default
        // Applications list only the first entry counts.
        list.write("[Added Associations]\ntext/html=other.desktop;\n[Default Applications]\ntext/html=quendtest-browser.desktop;x.desktop\n");
        QFile entry(apps + "/quendtest-browser.desktop");
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Only the main group's Exec counts, not the action's Exec=wrong, and the quoted program
        // keeps its space.
        entry.write("[Desktop Entry]\nType=Application\nName=B\nExec=\"/opt/my browser/bin\" --new %u\n[Desktop Action x]\nExec=wrong\n");
    }
    TDesktopClassesRoot root;
    EXPECT_EQ(root.DefaultValue(".htm"), "quendtest-browser.desktop");
    EXPECT_EQ(root.DefaultValue(".HTM"), "quendtest-browser.desktop");
    // A desktop entry has no command keyed under the extension, so GetAssociatedProgram falls back
    // to the type's Exec line.
    EXPECT_EQ(root.DefaultValue(".htm\\shell\\open\\command"), std::nullopt);
    EXPECT_EQ(GetAssociatedProgram("HTM", root), "/opt/my browser/bin");
    // A type name with a parent-folder step yields no value, so x.desktop is never read.
    EXPECT_EQ(root.DefaultValue("../x.desktop\\shell\\open\\command"), std::nullopt);
    // Removing the list keeps its default handler from reaching later tests.
    QFile::remove(config + "/mimeapps.list");
}

}  // namespace
