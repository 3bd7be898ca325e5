#include "dialogs/DialogPrompts.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <exception>

#include "dialogs/AllExists.h"
#include "dialogs/ErrorReport.h"
#include "dialogs/Rename.h"
#include "work/TransferSteps.h"

TDialogPrompts::TDialogPrompts(QWidget* parent, TAllExistsForm* existsForm, TRenameBox* renameBox)
    : FParent(parent), FExists(existsForm), FRename(renameBox)
{
    // The offered name is the target's, which exists: the same words as for another taken name.
    if (FRename != nullptr)
        FRename->OnOfferedNameKept = [this](const QString& offered) { ShowMessage(NameTakenText(offered)); };
}

QWidget* TDialogPrompts::BoxParent() const
{
    // Over the window that raised it: a box over the main window that a modeless dialog has
    // disabled would, once closed, hand the keyboard to the disabled window, and Enter and Esc
    // would do nothing until the user clicked the dialog.
    QWidget* raiser = QApplication::activeModalWidget();
    if (raiser == nullptr)
        raiser = QApplication::activeWindow();
    if (raiser != nullptr && raiser != FParent && raiser->isVisible())
        return raiser;
    if (FParent != nullptr && !FParent->isEnabled()) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top != FParent && top->isVisible() && top->isEnabled() && qobject_cast<QDialog*>(top) != nullptr)
                return top;
    }
    return FParent;
}

namespace {

// The keyboard goes back to the window the box was raised from; a window manager would hand it
// to the box's owner, but not every one does, and without one nothing is active afterwards.
void GiveBackTo(QWidget* raiser)
{
    if (raiser != nullptr && raiser->isVisible() && raiser->isEnabled())
        raiser->activateWindow();
}

}  // namespace

void TDialogPrompts::ShowMessage(const QString& text)
{
    QWidget* parent = BoxParent();
    QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.exec();
    GiveBackTo(parent);
}

void TDialogPrompts::ShowErrorReport(const QString& text)
{
    QWidget* parent = BoxParent();
    ::ShowErrorReport(text, parent);
    GiveBackTo(parent);
}

bool TDialogPrompts::Confirm(const QString& text)
{
    QWidget* parent = BoxParent();
    QMessageBox box(QMessageBox::Question, ApplicationTitle(), text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setObjectName(QStringLiteral("Confirmation"));
    // Enter must not delete or close by accident.
    box.setDefaultButton(QMessageBox::No);
    const bool yes = box.exec() == QMessageBox::Yes;
    GiveBackTo(parent);
    return yes;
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
