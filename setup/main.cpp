/*
 * Shows the setup window with the program's arguments, then runs the event loop.
 */
#include <QApplication>

#include "inst.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    TForm1 form(QApplication::arguments());
    form.show();
    return QApplication::exec();
}
