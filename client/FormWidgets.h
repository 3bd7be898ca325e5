// The two small component classes of the main window: a panel that reports its resizes, and the
// status bar of eight fixed panels.
#pragma once

#include <QStatusBar>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;

// A panel whose resize is an event of the window (HomeDirPanelResize ...).
class TPanel : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    std::function<void()> OnResize;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// StatusBar1: eight panels side by side (the progress bar lies over panel 4); the last one takes
// whatever width the bar has beyond the others. A design width is the least width: a panel is
// as wide as the longest text it shows at the font in use.
class TStatusBar : public QStatusBar {
    Q_OBJECT
public:
    static constexpr int PanelCount = 8;
    static constexpr int PanelWidths[PanelCount] = {120, 180, 100, 90, 130, 40, 160, 120};

    explicit TStatusBar(QWidget* parent = nullptr);
    void SetPanelText(int index, const QString& text);
    QString PanelText(int index) const;
    QLabel* Panel(int index) const { return FPanels[index]; }
    // The longest texts a panel shows (none for the file name, the progress bar's panel and the
    // queue summary, whose texts have no bound).
    static QStringList LongestTexts(int index);
    // The width a panel needs to show text whole.
    int WidthFor(int index, const QString& text) const;
    int PanelLeft(int index) const;
    int PanelWidth(int index) const;
    // The panels were laid out again (a font change): the progress bar follows panel 4.
    std::function<void()> OnLayout;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FitPanels();
    QLabel* FPanels[PanelCount] = {};
    int FWidths[PanelCount] = {};
};
