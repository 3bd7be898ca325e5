/*
 * Keeps the caption of the message boxes, falling back to the application name while none is set,
 * and shows the critical error box. Exceptions that leave event delivery are turned into that box.
 */
#include "dialogs/ErrorReport.h"

#include <QMessageBox>
#include <exception>

namespace {

QString& applicationTitle()
{
    static QString title;
    return title;
}

}  // namespace

void SetApplicationTitle(const QString& title)
{
    applicationTitle() = title;
}

QString ApplicationTitle()
{
    return applicationTitle().isEmpty() ? QGuiApplication::applicationName() : applicationTitle();
}

void ShowErrorReport(const QString& text, QWidget* parent)
{
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), text, QMessageBox::Ok,
                    parent != nullptr ? parent : QApplication::activeWindow());
    box.setObjectName(QStringLiteral("ErrorReport"));
    box.exec();
}

bool TQuendApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowErrorReport(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowErrorReport(QStringLiteral("Unknown error"));
    }
    // A caught exception counts as the event not handled.
    return false;
}
