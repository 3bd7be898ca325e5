// The question what to do with a transfer's target that already exists. Shown modally by the
// transfer runner, which fills the three labels and enables or disables "&Resume" first; after
// the showing ExistsAnswer holds the code of the button pressed (11 to 18).
#pragma once

#include <QDialog>

#include "model/ClientState.h"

class QCheckBox;
class QLabel;
class QPushButton;

// The code a button gives: its single code, or the "all" code (single + 4) when ticked.
int32_t ExistsAnswerFor(int32_t singleCode, bool applyToAll);

class TAllExistsForm : public QDialog {
    Q_OBJECT
public:
    explicit TAllExistsForm(TClientState& st, QWidget* parent = nullptr);

    void FormShow();
    void Button1Click();   // Over&write
    void Button3Click();   // &Resume
    void Button2Click();   // Re&name
    void Button4Click();   // &Skip
    // The code of the last answer given.
    int32_t LastAnswer() const { return FState.ExistsAnswer; }

    QLabel* Label4 = nullptr;   // the file name
    QLabel* Label6 = nullptr;   // size of the file that exists, "<n> bytes"
    QLabel* Label7 = nullptr;   // size of the incoming file
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    QCheckBox* CheckBox1 = nullptr;

public slots:
    // Esc presses "&Skip": the window has no close box, so every way out sets an answer.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Answer(int32_t singleCode);

    TClientState& FState;
};

extern TAllExistsForm* AllExistsForm;
