// The least a Qt Quick Controls window can be, drawn the way the program
// draws its own (the software scene graph, the Basic style): one label, in a
// window the size Tovrin's opens at. A first frame fills every pixel of a
// backing store that is new memory, so a smaller floor would charge the
// program for its size as if it were its content (at 420 x 560 the floor
// drew its first frame about 5 ms sooner).
// idle_bench.py and startup_bench.py compare the window's start-up and
// memory with it.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

int main(int argc, char *argv[])
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication application(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
import QtQuick.Controls.Basic
ApplicationWindow {
    title: "Floor"
    width: 730
    height: 710
    visible: true
    Label { anchors.centerIn: parent; text: "Nothing to watch" }
}
)");
    return engine.rootObjects().isEmpty() ? 1 : application.exec();
}
