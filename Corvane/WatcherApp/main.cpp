// Tovrin: watches your open pull requests for preview deployments from the
// tray, and posts one alert per pull request and commit when a preview is
// ready.
#include "AppStore.h"
#include "AppearanceWatcher.h"
#include "BootClockTimer.h"
#include "ChildProcessGroups.h"
#include "DesktopNotifications.h"
#include "FixedValues.h"
#include "MenuContent.h"
#include "QmlTypes.h"
#include "QuitSignals.h"
#include "SingleInstance.h"
#include "SystemDesktop.h"
#include "Theme.h"
#include "TrayItem.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Holds the socket through which a second launch shows this copy's window.
// SingleInstance makes it and refuses it unless only this user can enter it.
// (Qt's own runtime location would warn on stderr when the variable is unset.)
QString runtimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        return runtime + u"/tovrin"_s;
    return QDir::tempPath() + u"/tovrin-%1"_s.arg(::getuid());
}

// However the program ends, no gh run outlives it: each still going is
// stopped with everything it started, and has removed its scratch folder,
// before the program leaves. Bounded: stopping takes a fraction of a second.
void stopRunningChildren(ChildProcessGroups &children)
{
    QEventLoop loop;
    QObject::connect(&children, &ChildProcessGroups::drained, &loop, &QEventLoop::quit);
    children.close();
    if (children.isEmpty())
        return;
    QTimer::singleShot(std::chrono::seconds(10), &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    // The software scene graph draws this window in a third of the memory
    // OpenGL needs, and starts faster.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication application(argc, argv);
    QApplication::setOrganizationName(u"Tovrin"_s);
    QApplication::setApplicationName(u"Tovrin"_s);
    QApplication::setApplicationDisplayName(u"Tovrin"_s);
    QGuiApplication::setDesktopFileName(FixedValues::applicationId);
    // Closing the window leaves the program watching from the tray.
    QApplication::setQuitOnLastWindowClosed(false);

    // One copy per record of sent alerts: the lock sits in the record's folder.
    const std::optional<QString> ledger = ReadyAnnouncer::defaultLedgerPath();
    SingleInstance instance(runtimeFolder(), ledger ? QFileInfo(*ledger).path() : QString());
    if (const auto claim = instance.claim(); claim != SingleInstance::Claim::granted) {
        std::fprintf(stderr, "%s\n", qPrintable(instance.refusal()));
        return claim == SingleInstance::Claim::alreadyRunning ? 0 : 1;
    }

    auto desktop = std::make_unique<SystemDesktop>();
    SystemDesktop *systemDesktop = desktop.get();
    AppStore::Services services{
        .notifications = std::make_unique<DesktopNotifications>(),
        .desktop = std::move(desktop),
        .client = GitHubClient(),
        .preferences = std::make_unique<QSettings>(u"Tovrin"_s, u"Tovrin"_s),
        .ledgerPath = ledger,
        .sleep = &sleepOnBootClock,
    };
    const std::shared_ptr<ChildProcessGroups> children = services.client.children();
    AppStore store(QApplication::arguments(), std::move(services));
    Theme theme(std::make_shared<QSettings>(u"Tovrin"_s, u"Tovrin"_s));
    AppearanceWatcher appearance(&theme);

    // Started at login with "--background": watch from the tray at once, and
    // open the window only when the user asks for it.
    const bool background = QApplication::arguments().contains(u"--background"_s);

    WatcherApp::registerTypes(&store, &theme);
    QQmlApplicationEngine engine;
    WatcherApp::prepare(engine);
    if (background)
        engine.setInitialProperties({{u"visible"_s, false}});
    engine.load(WatcherApp::windowUrl());
    auto *window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().front());
    if (!window)
        return 1;

    const auto showWindow = [window] {
        window->show();
        window->raise();
        window->requestActivate(); // a Wayland desktop may only flag the window
    };
    systemDesktop->setBringToFront(showWindow);
    QObject::connect(&instance, &SingleInstance::activationRequested, window, showWindow);
    // Polling begins once the window's content has been shown.
    QObject::connect(window, &QWindow::visibleChanged, &store, [&store](bool visible) {
        if (visible)
            store.start();
    });

    MenuContent menu(&store, showWindow);
    TrayItem tray(&store, &menu, showWindow);
    // Logout, a closed session or Ctrl+C end the program as Quit does.
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::received, &application, &QCoreApplication::quit);
    if (background)
        store.start();
    else
        showWindow();
    const int status = QApplication::exec();
    window->hide();
    stopRunningChildren(*children);
    return status;
}
