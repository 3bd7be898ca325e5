// The prompts of a benchmark that drives the client's controllers: every question answered
// "yes" (a Skip for the exists question), messages only counted, since a run that met one is
// not a figure worth printing.
#pragma once

#include "model/ClientState.h"
#include "work/Prompts.h"

namespace benchsupport {

struct TYesPrompts final : IPrompts {
    int Messages = 0;
    void ShowMessage(const QString&) override { ++Messages; }
    void ShowErrorReport(const QString&) override { ++Messages; }
    bool Confirm(const QString&) override { return true; }
    int32_t AskExists(const TExistsQuestion&) override { return eaSkip; }
    QString AskNewName(const QString&) override { return {}; }
};

}  // namespace benchsupport
