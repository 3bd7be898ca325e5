#include "FormWidgets.h"

#include <QLabel>

#include <algorithm>

void TPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (OnResize)
        OnResize();
}

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    setFixedHeight(22);
    for (int i = 0; i < PanelCount; ++i) {
        auto* panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setGeometry(PanelLeft(i), 0, PanelWidths[i], 22);
        panel->setAlignment((i == 5 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
        panel->setIndent(3);
        FPanels[i] = panel;
    }
}

void TStatusBar::resizeEvent(QResizeEvent* event)
{
    QStatusBar::resizeEvent(event);
    const int last = PanelCount - 1;
    FPanels[last]->resize(std::max(PanelWidths[last], width() - PanelLeft(last)), FPanels[last]->height());
}

int TStatusBar::PanelLeft(int index)
{
    int left = 0;
    for (int i = 0; i < index; ++i)
        left += PanelWidths[i];
    return left;
}

void TStatusBar::SetPanelText(int index, const QString& text)
{
    if (index >= 0 && index < PanelCount)
        FPanels[index]->setText(text);
}

QString TStatusBar::PanelText(int index) const
{
    return (index >= 0 && index < PanelCount) ? FPanels[index]->text() : QString();
}
