/*
 * Provides a modeless dialog that asks for a local directory path. On OK the text is accepted only
 * if it names an existing directory: the host receives it and the dialog closes. Otherwise the
 * host is asked to show an error and the dialog stays open for correction. Cancel closes the
 * dialog without touching the host.
 */
#include "GotoDirForm.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Starts null. Nothing in this file assigns it.
TGotoDirectoryForm* GotoDirectoryForm = nullptr;

QString NoSuchDirectoryText(const QString& path)
{
    // The path is inserted exactly as typed, so an empty path leaves two spaces together.
    return QStringLiteral("Directory ") + path + QStringLiteral(" does not exists");
}

TGotoDirectoryForm::TGotoDirectoryForm(IGotoDirectoryHost* host, QWidget* parent) : QDialog(parent), FHost(host)
{
    setObjectName(QStringLiteral("GotoDirectoryForm"));
    setWindowTitle(QStringLiteral("Goto directory"));
    setModal(false);
    resize(235, 114);
    auto* top = new QVBoxLayout(this);
    top->addWidget(new QLabel(QStringLiteral("Goto directory:"), this));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    top->addWidget(Edit1);
    auto* buttons = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("&OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // As the default button, OK is triggered by Enter in the edit.
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("&Cancle"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    // Keeps Cancel from becoming the default when it takes focus, so Enter keeps meaning OK.
    Button2->setAutoDefault(false);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    top->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

void TGotoDirectoryForm::Button1Click()
{
    const QString path = Edit1->text();
    // A file of that name is no directory; an empty text is none either.
    if (!path.isEmpty() && QFileInfo(path).isDir()) {
        // With no host the path is dropped, but the dialog still closes as accepted.
        if (FHost)
            FHost->SetLocalFolder(path);
        accept();
        return;
    }
    // The dialog is not closed, so the text stays in the edit and can be corrected.
    if (FHost)
        FHost->ShowMessage(NoSuchDirectoryText(path));
}

void TGotoDirectoryForm::Button2Click()
{
    reject();
}
