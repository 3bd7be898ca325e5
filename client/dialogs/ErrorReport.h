#pragma once

#include <QApplication>
#include <QString>

class QWidget;

// The application title: the caption of the program's message boxes ("Quend FTP client").
void SetApplicationTitle(const QString& title);
QString ApplicationTitle();

// The error report: a failure no handler dealt with, shown as its text in a message box
// (objectName "ErrorReport") over parent, or over the active window when none is given.
void ShowErrorReport(const QString& text, QWidget* parent = nullptr);

// The application object of the client. Handlers catch their own failures (RunGuarded); this is
// only the last net, so that an exception that still leaves an event handler ends in the error
// report instead of ending the program.
class TQuendApplication : public QApplication {
    Q_OBJECT
public:
    TQuendApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};
