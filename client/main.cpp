#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("QuendFtp");
    QMainWindow window;
    window.setWindowTitle("Quend FTP client 1.0");
    window.show();
    return QApplication::exec();
}
