// The two small component classes of the main window: a panel that reports its resizes, and the
// status bar of eight fixed panels.
#pragma once

#include <QStatusBar>
#include <QString>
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

// StatusBar1: eight panels side by side at their widths (the progress bar lies over panel 4); the
// last one takes whatever width the bar has beyond the others.
class TStatusBar : public QStatusBar {
    Q_OBJECT
public:
    static constexpr int PanelCount = 8;
    static constexpr int PanelWidths[PanelCount] = {120, 180, 100, 90, 130, 40, 160, 120};

    explicit TStatusBar(QWidget* parent = nullptr);
    void SetPanelText(int index, const QString& text);
    QString PanelText(int index) const;
    QLabel* Panel(int index) const { return FPanels[index]; }
    static int PanelLeft(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* FPanels[PanelCount] = {};
};
