/*
 * Rename dialog. At show time it records the offered name in RenameOldName. OK closes only when
 * RenameAccepts finds a non-empty name that differs from that name beyond a to z case. Cancel and
 * the title bar's close empty the field and call QDialog::reject directly, because the class's own
 * reject does nothing. A name refused as the offered one is reported through OnOfferedNameKept,
 * and the dialog stays open.
 */
#include "dialogs/Rename.h"
#include "dialogs/DialogWindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

QString RenameOldName;
TRenameBox* RenameBox = nullptr;

QString UpperCaseAscii(const QString& text)
{
    QString out = text;
    // Only a to z change, so "café" and "CAFÉ" stay different names.
    for (QChar& c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

bool RenameAccepts(const QString& newName, const QString& oldName)
{
    // With the old name "readme.txt", "README.TXT" is refused and "readme2.txt" is accepted.
    return !newName.isEmpty() && UpperCaseAscii(newName) != UpperCaseAscii(oldName);
}

TRenameBox::TRenameBox(QWidget* parent) : QDialog(parent, NoButtonsDialogFlags)
{
    setObjectName(QStringLiteral("RenameBox"));
    setWindowTitle(QStringLiteral("Rename"));
    resize(195, 120);
    auto* top = new QVBoxLayout(this);
    top->addWidget(new QLabel(QStringLiteral("Enter new file name :"), this));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    top->addWidget(Edit1);
    auto* buttons = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("&OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("&Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    // No button is default, so Return closes nothing.
    for (QPushButton* b : {Button1, Button2}) {
        b->setAutoDefault(false);
        b->setDefault(false);
        buttons->addWidget(b);
    }
    top->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

void TRenameBox::FormShow()
{
    RenameOldName = Edit1->text();
}

void TRenameBox::showEvent(QShowEvent* event)
{
    // A spontaneous show comes from the window system, such as a restore, and does not re-read the
    // offered name.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TRenameBox::closeEvent(QCloseEvent* event)
{
    // QDialog's own close goes through reject(), which does nothing here.
    if (isVisible())
        Button2Click();
    event->accept();
}

void TRenameBox::Button1Click()
{
    if (RenameAccepts(Edit1->text(), RenameOldName))
        accept();
    else if (!Edit1->text().isEmpty() && OnOfferedNameKept)
        OnOfferedNameKept(RenameOldName);
}

void TRenameBox::Button2Click()
{
    Edit1->clear();
    // QDialog::reject is called by name, past the empty override, so the dialog closes as
    // Rejected.
    QDialog::reject();
}
