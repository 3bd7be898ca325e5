/*
 * The About box: a fixed-size dialog with a picture, a line of text, the home page address as a
 * link, and an OK button. Every way out (OK, Esc through reject, a close event) goes through
 * Button1Click, which enables the host's main window again before hiding the box. A double click
 * on the link calls OpenWebPage. It looks up the program registered for "HTM" through
 * FClassesRoot. If that program's name matches one of two known browsers, it tries a two-step
 * open-and-activate conversation with it. Otherwise, or when that conversation fails, it hands the
 * address to Browser::OpenAddress.
 */
#include "dialogs/About.h"
#include "dialogs/DialogWindow.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include "Images.h"

TAboutForm* AboutForm = nullptr;

void TLinkLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Only a left double click emits the signal, but the base handler still runs for every button.
    if (event->button() == Qt::LeftButton)
        emit DoubleClicked();
    QLabel::mouseDoubleClickEvent(event);
}

QString HomePageAddress()
{
    // The settings are read again on each call. The label keeps the address it had when the box
    // was built, while a double click opens whatever the setting holds at that moment.
    const QSettings settings(QStringLiteral("QuendFtp"), QStringLiteral("QuendFtp"));
    return settings.value(QStringLiteral("homepage"), QStringLiteral("https://quendftp.example.org/")).toString();
}

// Example: the command "C:\P\b.exe" -x "%1" (with the first quote) is cut at the % to "C:\P\b.exe"
// -x ", loses its leading quote, and is then cut at the next quote to C:\P\b.exe. An unquoted
// C:\b.exe -x %1 becomes C:\b.exe -x once the trailing blank is chopped, so its arguments stay.
QString CutOpenCommand(const QString& command)
{
    QString result = command;
    const auto percent = result.indexOf(QLatin1Char('%'));
    if (percent >= 0)
        result.truncate(percent);
    if (result.startsWith(QLatin1Char('"')))
        result.remove(0, 1);
    const auto quote = result.indexOf(QLatin1Char('"'));
    if (quote >= 0)
        result.truncate(quote);
    while (result.endsWith(QLatin1Char(' ')))
        result.chop(1);
    return result;
}

// First the extension key's own open command is tried. Failing that, the extension key's default
// value names a file type, and that type's open command is looked up; if the type has none, the
// type name itself is what gets cut. With no key at all the result is empty, and cutting an empty
// text leaves it empty.
QString GetAssociatedProgram(const QString& extension, const TClassesRoot& root)
{
    const QString extKey = QLatin1Char('.') + extension;
    const QString openCommand = QStringLiteral("\\shell\\open\\command");
    QString result;
    if (const auto own = root.DefaultValue(extKey + openCommand)) {
        result = *own;
    } else if (const auto fileType = root.DefaultValue(extKey)) {
        result = *fileType;
        if (!result.isEmpty())
            if (const auto command = root.DefaultValue(result + openCommand))
                result = *command;
    }
    return CutOpenCommand(result);
}

// The host may be null. Both lookups start with desktop and no-conversation implementations, which
// the setters replace.
TAboutForm::TAboutForm(IAboutHost* host, QWidget* parent)
    : QDialog(parent, NoButtonsDialogFlags),
      FHost(host),
      FClassesRoot(std::make_unique<TDesktopClassesRoot>()),
      FConversation(std::make_unique<TNoBrowserConversation>())
{
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("About QuendFtp 1.0"));
    setModal(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    auto* bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bevel->setLineWidth(2);
    auto* bevelLayout = new QVBoxLayout(bevel);
    bevelLayout->setContentsMargins(2, 2, 2, 2);
    Image1 = new QLabel(bevel);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(300, 120);
    Image1->setPixmap(Images::AboutPicture());
    bevelLayout->addWidget(Image1);
    layout->addWidget(bevel, 0, Qt::AlignHCenter);

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Bevel2"));
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    auto* frameLayout = new QVBoxLayout(frame);
    Label3 = new QLabel(QStringLiteral("For more informations about software and for downloading "), frame);
    Label3->setObjectName(QStringLiteral("Label3"));
    frameLayout->addWidget(Label3);
    auto* line = new QHBoxLayout;
    Label4 = new QLabel(QStringLiteral("wallpapers go to :"), frame);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label1 = new TLinkLabel(HomePageAddress(), frame);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label1->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255);"));
    Label1->setCursor(Qt::PointingHandCursor);
    // Plain text, so the address from the settings file is shown as written and never read as
    // markup.
    Label1->setTextFormat(Qt::PlainText);
    line->addWidget(Label4);
    line->addWidget(Label1);
    line->addStretch(1);
    frameLayout->addLayout(line);
    layout->addWidget(frame);

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    QFont big = Button1->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    big.setItalic(true);
    Button1->setFont(big);
    Button1->setMinimumSize(110, 40);
    Button1->setAutoDefault(false);
    layout->addWidget(Button1, 0, Qt::AlignHCenter);

    connect(Button1, &QPushButton::clicked, this, &TAboutForm::Button1Click);
    connect(Label1, &TLinkLabel::DoubleClicked, this, &TAboutForm::Label1DblClick);

    // A fixed-size constraint makes the dialog take its layout's size hint and keeps the user from
    // resizing it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
}

TAboutForm::~TAboutForm() = default;

void TAboutForm::Button1Click()
{
    // With no host, the box only hides.
    if (FHost != nullptr)
        FHost->SetMainWindowEnabled(true);
    hide();
}

// Escape or a window-manager close must not leave the main window disabled behind a hidden box.
void TAboutForm::reject()
{
    Button1Click();
}

void TAboutForm::closeEvent(QCloseEvent* event)
{
    Button1Click();
    event->accept();
}

void TAboutForm::Label1DblClick()
{
    OpenWebPage(HomePageAddress());
}

// Each Open is followed by its Request, and any failed step ends the attempt with false. The
// caller releases the conversation afterwards, whatever the outcome.
bool TAboutForm::TryConversation(const QString& service, const QString& program, const QString& openItem,
                                 const QString& activateItem)
{
    if (!FConversation->Open(service, QStringLiteral("WWW_OpenURL"), program))
        return false;
    if (!FConversation->Request(openItem))
        return false;
    if (!FConversation->Open(service, QStringLiteral("WWW_Activate"), program))
        return false;
    return FConversation->Request(activateItem).has_value();
}

void TAboutForm::OpenWebPage(const QString& address)
{
    QString browser = GetAssociatedProgram(QStringLiteral("HTM"), *FClassesRoot);
    // The name is matched against an uppercase copy taken before the cut. Example:
    // C:\X\IEXPLORE.EXE still matches, while the program passed on becomes C:\X\IEXPLORE.
    const QString upper = browser.toUpper();
    const auto exe = browser.indexOf(QLatin1String(".EXE"), 0, Qt::CaseInsensitive);
    if (exe >= 0)
        browser.truncate(exe);
    bool opened = false;
    if (upper.contains(QLatin1String("NETSCAPE.EXE")))
        opened = TryConversation(QStringLiteral("NETSCAPE"), browser, address + QStringLiteral(",,0x0,0x0"),
                                 QStringLiteral("0xFFFFFFFF,0x0"));
    else if (upper.contains(QLatin1String("IEXPLORE.EXE")))
        opened = TryConversation(QStringLiteral("iexplore"), browser, address + QStringLiteral(",,0"),
                                 QStringLiteral("0,0"));
    // Released even when no conversation was tried.
    FConversation->Release();
    if (!opened)
        Browser::OpenAddress(address);
}
