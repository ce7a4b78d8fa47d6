// The least a tray program can be with Qt: an icon and its menu, nothing
// else. idle_bench.py compares the tray program's memory and wake-ups with it.
// With `--window PROGRAM` it starts PROGRAM at once, as Tovrin starts its
// window: startup_bench.py compares Tovrin's start with that of the least
// program built the same way.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <QProcess>
#include <QSystemTrayIcon>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    QProcess window;
    window.setProcessChannelMode(QProcess::ForwardedChannels);
    const QStringList arguments = QApplication::arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--window")); at >= 0 && at + 1 < arguments.size())
        window.start(arguments.at(at + 1), {});

    QMenu menu;
    menu.addAction(QStringLiteral("Open"));
    menu.addAction(QStringLiteral("Refresh"));
    menu.addSeparator();
    QObject::connect(menu.addAction(QStringLiteral("Quit")), &QAction::triggered, &application, &QApplication::quit);

    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::gray);
    QSystemTrayIcon icon{QIcon(pixmap)};
    icon.setToolTip(QStringLiteral("Floor"));
    icon.setContextMenu(&menu);
    icon.show();
    return application.exec();
}
