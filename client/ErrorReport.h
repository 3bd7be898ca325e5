#pragma once

#include <QApplication>
#include <QString>

// The default error report: an exception no handler caught, shown as its text in a message
// box (objectName "ErrorReport", so tests can find and answer it).
void ShowErrorReport(const QString& text);

// The application object of the client: an exception that leaves an event handler ends in the
// error report instead of ending the program.
class TQuendApplication : public QApplication {
    Q_OBJECT
public:
    TQuendApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};
