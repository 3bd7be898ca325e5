/*
 * Provides two widgets for the main window: a panel that reports each of its resizes through a
 * callback, and a status bar of eight labels laid side by side. The status bar sets each label's
 * width to the larger of its design width and its widest known text at the current font, and
 * caches those widths in FWidths. PanelLeft and PanelWidth read that cache. FitPanels redoes the
 * whole layout at construction and on font or style changes, then calls OnLayout. A plain resize
 * only stretches the last panel.
 */
#include "FormWidgets.h"

#include <QEvent>
#include <QLabel>

#include <algorithm>

void TPanel::resizeEvent(QResizeEvent* event)
{
    // The base handler runs first. size() already holds the new size, so OnResize sees it. An
    // empty callback is skipped.
    QWidget::resizeEvent(event);
    if (OnResize)
        OnResize();
}

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    // Matches the height of 22 that FitPanels gives each panel, so the labels fill the bar
    // exactly.
    setFixedHeight(22);
    for (int i = 0; i < PanelCount; ++i) {
        auto* panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // Only panel 5, the percentage, is centred. Every other panel is left-aligned.
        panel->setAlignment((i == 5 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
        panel->setIndent(3);
        FPanels[i] = panel;
    }
    // Fills FWidths before anything can call PanelLeft or PanelWidth.
    FitPanels();
}

QStringList TStatusBar::LongestTexts(int index)
{
    // Indices 1, 4 and 7 fall through to the empty list, so those panels keep their design widths.
    switch (index) {
    case 0:
        return {QStringLiteral("Disconnected"), QStringLiteral("Connecting"), QStringLiteral("Opening directory"),
                QStringLiteral("Ready"), QStringLiteral("Downloading"), QStringLiteral("Uploading"),
                QStringLiteral("Listing failed")};
    case 2:
        return {QStringLiteral("00:00:00 Elapsed"), QStringLiteral("100:00:00 Elapsed")};
    case 3:
        return {QStringLiteral("100:00:00 Left"), QStringLiteral("00:00:-3 Left")};
    case 5:
        return {QStringLiteral("100 %")};
    case 6:
        return {QStringLiteral("Download speed 99999.99 KB/s"), QStringLiteral("Uploade speed 99999.99 KB/s")};
    default:
        return {};
    }
}

int TStatusBar::WidthFor(int index, const QString& text) const
{
    // Worked example: an advance of 80, a frame width of 1 and an indent of 3 give 80 + 2 + 6 + 2
    // = 90.
    const QLabel* panel = FPanels[index];
    // The frame on both sides, the indent on both (a centred text has it on neither, but the
    // margin does no harm) and a pixel of slack for rounding of the advance.
    return panel->fontMetrics().horizontalAdvance(text) + 2 * panel->frameWidth() + 2 * panel->indent() + 2;
}

void TStatusBar::FitPanels()
{
    int left = 0;
    // Each panel starts where the previous one ended, so left is the running sum of the widths
    // before panel i.
    for (int i = 0; i < PanelCount; ++i) {
        int w = PanelWidths[i];
        for (const QString& text : LongestTexts(i))
            w = std::max(w, WidthFor(i, text));
        FWidths[i] = w;
        FPanels[i]->setGeometry(left, 0, w, 22);
        left += w;
    }
    const int last = PanelCount - 1;
    // The last panel takes the rest of the bar but never less than its fitted width. With a bar
    // 1000 wide and panel 7 starting at 880, it gets max(120, 120) = 120; at 1100 it gets 220.
    FPanels[last]->resize(std::max(FWidths[last], width() - PanelLeft(last)), FPanels[last]->height());
    // Runs after every geometry is set, so the callback can read final values from PanelLeft and
    // PanelWidth.
    if (OnLayout)
        OnLayout();
}

void TStatusBar::resizeEvent(QResizeEvent* event)
{
    QStatusBar::resizeEvent(event);
    const int last = PanelCount - 1;
    // Only the last panel depends on the bar's width. The others depend only on the font, so they
    // are not refitted here.
    FPanels[last]->resize(std::max(FWidths[last], width() - PanelLeft(last)), FPanels[last]->height());
}

void TStatusBar::changeEvent(QEvent* event)
{
    QStatusBar::changeEvent(event);
    // A new font or style changes text advances and frame widths, so every width is computed
    // again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        FitPanels();
}

int TStatusBar::PanelLeft(int index) const
{
    int left = 0;
    // Counting stops at PanelCount, so an index past the end yields the total width of all panels.
    // A zero or negative index yields 0.
    for (int i = 0; i < index && i < PanelCount; ++i)
        left += FWidths[i];
    return left;
}

int TStatusBar::PanelWidth(int index) const
{
    // Out-of-range indices return 0 rather than reading past the array.
    return (index >= 0 && index < PanelCount) ? FWidths[index] : 0;
}

void TStatusBar::SetPanelText(int index, const QString& text)
{
    // Out-of-range indices are ignored.
    if (index >= 0 && index < PanelCount)
        FPanels[index]->setText(text);
}

QString TStatusBar::PanelText(int index) const
{
    // Out-of-range indices return an empty string.
    return (index >= 0 && index < PanelCount) ? FPanels[index]->text() : QString();
}
