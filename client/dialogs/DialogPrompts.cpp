#include "dialogs/DialogPrompts.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <exception>

#include "dialogs/AllExists.h"
#include "dialogs/ErrorReport.h"
#include "dialogs/Rename.h"

void TDialogPrompts::ShowMessage(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), text, QMessageBox::Ok, FParent);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.exec();
}

void TDialogPrompts::ShowErrorReport(const QString& text)
{
    ::ShowErrorReport(text, FParent);
}

bool TDialogPrompts::Confirm(const QString& text)
{
    QMessageBox box(QMessageBox::Question, ApplicationTitle(), text,
                    QMessageBox::Yes | QMessageBox::No, FParent);
    box.setObjectName(QStringLiteral("Confirmation"));
    // Enter must not delete or close by accident.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

int32_t TDialogPrompts::AskExists(const TExistsQuestion& question)
{
    FExists->Label4->setText(question.FileName);
    FExists->Label6->setText(question.ExistingSize);
    FExists->Label7->setText(question.IncomingSize);
    FExists->Button3->setEnabled(question.ResumeEnabled);
    FExists->exec();
    return FExists->LastAnswer();
}

QString TDialogPrompts::AskNewName(const QString& name)
{
    FRename->Edit1->setText(name);
    FRename->exec();
    return FRename->Edit1->text();
}
