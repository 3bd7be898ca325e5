/*
 * Runs one handler and turns whatever it throws into the error report, using what() when there is
 * one.
 */
#include "work/Prompts.h"

#include <exception>

void RunGuarded(IPrompts& prompts, const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        prompts.ShowErrorReport(QString::fromUtf8(e.what()));
    } catch (...) {
        prompts.ShowErrorReport(QStringLiteral("Unknown error"));
    }
}
