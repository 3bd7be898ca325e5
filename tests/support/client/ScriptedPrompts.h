// The user's answers, scripted: every prompt is recorded with its kind and text, and answered
// from the queues (or the defaults once a queue is empty).
#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

#include "work/Prompts.h"
#include "model/ClientState.h"

namespace clienttest {

class TScriptedPrompts final : public IPrompts {
public:
    struct TAsked {
        QString Kind;   // "message", "error", "confirm", "exists", "rename"
        QString Text;
    };

    std::vector<TAsked> Asked;
    std::deque<bool> ConfirmAnswers;
    bool ConfirmDefault = false;
    std::deque<int32_t> ExistsAnswers;
    int32_t ExistsDefault = eaSkip;
    std::deque<QString> NewNames;
    std::vector<TExistsQuestion> ExistsQuestions;
    // Runs inside each prompt, while it would be up (the window's events run then).
    std::function<void()> WhileUp;

    QStringList Texts(const QString& kind) const
    {
        QStringList texts;
        for (const TAsked& a : Asked)
            if (a.Kind == kind)
                texts << a.Text;
        return texts;
    }
    QStringList Messages() const { return Texts(QStringLiteral("message")); }
    QStringList Errors() const { return Texts(QStringLiteral("error")); }
    QStringList Confirms() const { return Texts(QStringLiteral("confirm")); }

    void ShowMessage(const QString& text) override { Record(QStringLiteral("message"), text); }
    void ShowErrorReport(const QString& text) override { Record(QStringLiteral("error"), text); }
    bool Confirm(const QString& text) override
    {
        Record(QStringLiteral("confirm"), text);
        return Take(ConfirmAnswers, ConfirmDefault);
    }
    int32_t AskExists(const TExistsQuestion& question) override
    {
        ExistsQuestions.push_back(question);
        Record(QStringLiteral("exists"), question.FileName);
        return Take(ExistsAnswers, ExistsDefault);
    }
    QString AskNewName(const QString& name) override
    {
        Record(QStringLiteral("rename"), name);
        return Take(NewNames, QString());
    }

private:
    void Record(const QString& kind, const QString& text)
    {
        Asked.push_back({kind, text});
        if (WhileUp)
            WhileUp();
    }
    template <typename T>
    static T Take(std::deque<T>& queue, T fallback)
    {
        if (queue.empty())
            return fallback;
        T value = queue.front();
        queue.pop_front();
        return value;
    }
};

}  // namespace clienttest
