// Every question and message the program puts to the user goes through IPrompts: a plain
// message, the error report, a Yes/No confirmation, the target-exists question and the new-name
// prompt. TDialogPrompts (dialogs/DialogPrompts.h) shows them in the program's own boxes and
// dialogs; tests answer them through a scripted implementation.
//
// Each call is modal: it returns once the user has answered, and the window's events run
// meanwhile (timers included), so a caller re-checks its state afterwards.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

// What the target-exists question shows: the file's name, the sizes of the target that exists
// and of the incoming file, and whether "&Resume" may be chosen.
struct TExistsQuestion {
    QString FileName;
    QString ExistingSize;   // "<n> bytes"
    QString IncomingSize;   // "<n> bytes"
    bool ResumeEnabled = false;
};

class IPrompts {
public:
    virtual ~IPrompts() = default;
    // A plain message box with OK.
    virtual void ShowMessage(const QString& text) = 0;
    // The report of a failure that no handler dealt with: its text in an error box.
    virtual void ShowErrorReport(const QString& text) = 0;
    // A confirmation with Yes and No; true for Yes.
    virtual bool Confirm(const QString& text) = 0;
    // The answer code (eaOverwrite 11 to eaSkipAll 18).
    virtual int32_t AskExists(const TExistsQuestion& question) = 0;
    // A new name for a target that exists, offered `name`; empty when the user cancelled.
    virtual QString AskNewName(const QString& name) = 0;
};

// The boundary of an event handler that calls the engine or the files: a failure that nothing
// below dealt with ends in the error report here, so no exception travels through Qt's event
// dispatch.
void RunGuarded(IPrompts& prompts, const std::function<void()>& handler);
