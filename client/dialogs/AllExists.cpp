/*
 * The question of what to do with a transfer target that already exists: four answer buttons and
 * an "apply to all" box. Each button, and Esc through reject, goes through Answer. Answer writes
 * the code into the shared TClientState::ExistsAnswer before accepting, so the caller can read it
 * once the modal showing returns. The box is cleared on each showing by the program, so an "all"
 * choice never carries over to the next question.
 */
#include "dialogs/AllExists.h"
#include "dialogs/DialogWindow.h"

#include <QCheckBox>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TAllExistsForm* AllExistsForm = nullptr;

namespace {

// A sunken horizontal separator line.
QFrame* Line(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QLabel* NamedLabel(QWidget* parent, const QString& name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    return label;
}

}  // namespace

// Example: a single code of 12 gives 12 unticked and 16 ticked.
int32_t ExistsAnswerFor(int32_t singleCode, bool applyToAll)
{
    return applyToAll ? singleCode + 4 : singleCode;
}

// FState is held by reference, so the client state must outlive the dialog.
TAllExistsForm::TAllExistsForm(TClientState& st, QWidget* parent)
    : QDialog(parent, NoButtonsDialogFlags), FState(st)
{
    setObjectName(QStringLiteral("AllExistsForm"));
    setWindowTitle(QStringLiteral("File allready exists."));
    resize(484, 157);

    auto* top = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("File allerady exists:"), this));
    Label4 = NamedLabel(this, QStringLiteral("Label4"));
    left->addWidget(Label4);
    left->addWidget(Line(this));
    left->addWidget(new QLabel(QStringLiteral("Original file filesize:"), this));
    Label6 = NamedLabel(this, QStringLiteral("Label6"));
    left->addWidget(Label6);
    left->addWidget(Line(this));
    left->addWidget(new QLabel(QStringLiteral("New file filesize:"), this));
    Label7 = NamedLabel(this, QStringLiteral("Label7"));
    left->addWidget(Label7);
    top->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    auto* select = new QLabel(QStringLiteral("Select action:"), this);
    QFont bold = select->font();
    bold.setBold(true);
    select->setFont(bold);
    right->addWidget(select);
    right->addWidget(Line(this));
    auto* grid = new QGridLayout;
    auto button = [this](const QString& name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        // No default button: Enter must not pick an answer by accident.
        b->setAutoDefault(false);
        b->setDefault(false);
        return b;
    };
    Button1 = button(QStringLiteral("Button1"), QStringLiteral("Over&write"));
    Button3 = button(QStringLiteral("Button3"), QStringLiteral("&Resume"));
    Button2 = button(QStringLiteral("Button2"), QStringLiteral("Re&name"));
    Button4 = button(QStringLiteral("Button4"), QStringLiteral("&Skip"));
    grid->addWidget(Button1, 0, 0);
    grid->addWidget(Button3, 0, 1);
    grid->addWidget(Button2, 1, 0);
    grid->addWidget(Button4, 1, 1);
    right->addLayout(grid);
    right->addWidget(Line(this));
    CheckBox1 = new QCheckBox(QStringLiteral("Apply command to &all files"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    right->addWidget(CheckBox1);
    top->addLayout(right, 1);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
}

void TAllExistsForm::FormShow()
{
    CheckBox1->setChecked(false);
}

// Only a showing made by the program resets the box. A window-system show, such as restoring from
// minimized, keeps the user's tick.
void TAllExistsForm::showEvent(QShowEvent* event)
{
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TAllExistsForm::Answer(int32_t singleCode)
{
    // The box is read at the moment of the click, so ticking it just before pressing a button
    // still counts.
    FState.ExistsAnswer = ExistsAnswerFor(singleCode, CheckBox1->isChecked());
    // The answer is stored before accept ends a modal exec, so it is ready when the caller
    // resumes.
    accept();
}

void TAllExistsForm::Button1Click() { Answer(eaOverwrite); }
void TAllExistsForm::Button3Click() { Answer(eaResume); }
void TAllExistsForm::Button2Click() { Answer(eaRename); }
void TAllExistsForm::Button4Click() { Answer(eaSkip); }

// Esc honours the tick box as well: with it ticked, Esc gives the skip-all code.
void TAllExistsForm::reject()
{
    Button4Click();
}
