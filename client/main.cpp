/*
 * Builds the application and its forms, runs the event loop with the main form maximized, then
 * destroys the forms and returns the loop's result.
 */
#include "dialogs/ErrorReport.h"
#include "FTPMain.h"

int main(int argc, char* argv[])
{
    TQuendApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QuendFtp"));
    CreateForms();
    MainForm->showMaximized();
    const int result = QApplication::exec();
    DestroyForms();
    return result;
}
