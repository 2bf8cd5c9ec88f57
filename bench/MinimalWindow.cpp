// The yardstick of the launch figures: a bare Qt widgets window and nothing else, started the
// way `velmo` is. Arguments: the window's title, width and height; with a fourth, "text", the
// window holds one text field with a placeholder, the least a window showing any text needs
// (the font system's start-up and a text layout). Like Velmo, it marks its first painted
// frame in the file VELMO_LAUNCH_MARKER names, when there is one.
#include "common/LaunchMarker.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

namespace {

class Window : public QWidget {
protected:
    void paintEvent(QPaintEvent* event) override
    {
        QWidget::paintEvent(event);
        if (!m_marked) {
            m_marked = true;
            // Once this pass of painting is flushed to the window.
            QTimer::singleShot(0, [] { velmo::LaunchMarker::write("painted"); });
        }
    }

private:
    bool m_marked = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    Window window;
    window.setWindowTitle(arguments.value(1, QStringLiteral("Minimal window")));
    window.resize(arguments.value(2, QStringLiteral("800")).toInt(), arguments.value(3, QStringLiteral("600")).toInt());
    if (arguments.value(4) == QStringLiteral("text")) {
        auto* field = new QLineEdit(&window);
        field->setPlaceholderText(QStringLiteral("Add a task"));
        field->setGeometry(20, 20, window.width() - 40, 30);
    }
    window.show();
    return QApplication::exec();
}
