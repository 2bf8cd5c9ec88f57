// The yardstick of the launch figures: a bare Qt widgets window and nothing else, started the
// way `velmo` is. Arguments: the window's title, width and height.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    QWidget window;
    window.setWindowTitle(arguments.value(1, QStringLiteral("Minimal window")));
    window.resize(arguments.value(2, QStringLiteral("800")).toInt(), arguments.value(3, QStringLiteral("600")).toInt());
    window.show();
    return QApplication::exec();
}
