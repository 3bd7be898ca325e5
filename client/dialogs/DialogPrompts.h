#pragma once

#include "work/Prompts.h"

class QWidget;
class TAllExistsForm;
class TRenameBox;

// The prompts on the program's own boxes and dialogs, over the main window.
class TDialogPrompts final : public IPrompts {
public:
    // The new-name prompt says through these prompts why it stays open.
    TDialogPrompts(QWidget* parent, TAllExistsForm* existsForm, TRenameBox* renameBox);

    void ShowMessage(const QString& text) override;
    void ShowErrorReport(const QString& text) override;
    bool Confirm(const QString& text) override;
    int32_t AskExists(const TExistsQuestion& question) override;
    QString AskNewName(const QString& name) override;

private:
    // The window a box goes over: the one that raised it, else the main window.
    QWidget* BoxParent() const;
    QWidget* FParent;
    TAllExistsForm* FExists;
    TRenameBox* FRename;
};
