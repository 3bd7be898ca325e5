/*
 * Builds the body shared by the prompts on a given dialog: a caption, one line edit, and an OK and
 * Cancel row. Each widget is a child of the dialog. The returned pointers let the caller connect
 * the buttons and read the field.
 */
#include "dialogs/PromptLayout.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TPromptWidgets BuildPromptBody(QDialog* dialog, const QString& caption)
{
    dialog->setModal(false);
    dialog->resize(235, 114);
    auto* top = new QVBoxLayout(dialog);
    TPromptWidgets w{};
    w.Caption = new QLabel(caption, dialog);
    top->addWidget(w.Caption);
    w.Edit1 = new QLineEdit(dialog);
    w.Edit1->setObjectName(QStringLiteral("Edit1"));
    top->addWidget(w.Edit1);
    auto* buttons = new QHBoxLayout;
    w.Button1 = new QPushButton(QStringLiteral("&OK"), dialog);
    w.Button1->setObjectName(QStringLiteral("Button1"));
    // OK is the default, so Return presses it. Cancel is not auto-default, so giving it focus does
    // not take Return over.
    w.Button1->setDefault(true);
    w.Button2 = new QPushButton(QStringLiteral("&Cancle"), dialog);
    w.Button2->setObjectName(QStringLiteral("Button2"));
    w.Button2->setAutoDefault(false);
    buttons->addWidget(w.Button1);
    buttons->addWidget(w.Button2);
    top->addLayout(buttons);
    return w;
}
