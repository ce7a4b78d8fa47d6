// The least a Qt Quick Controls window can be, drawn the way the program
// draws its own (the software scene graph, the Basic style): one label.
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
    width: 420
    height: 560
    visible: true
    Label { anchors.centerIn: parent; text: "Nothing to watch" }
}
)");
    return engine.rootObjects().isEmpty() ? 1 : application.exec();
}
