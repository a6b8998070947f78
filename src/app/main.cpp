#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Quorlet"));
    QMainWindow window;
    window.show();
    return QApplication::exec();
}
