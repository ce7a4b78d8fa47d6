// tovrin-window: Tovrin's window. The tray program starts it when the user
// wants to see their pull requests and it ends when closed; everything it
// shows and does goes through the tray program's store.
#include "AccessibleEnabledState.h"
#include "AppearanceWatcher.h"
#include "FixedValues.h"
#include "LaunchFeedback.h"
#include "QmlTypes.h"
#include "StoreConnection.h"
#include "Theme.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSettings>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#ifdef __linux__
#include <sys/prctl.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

// Long enough for a tray program on a loaded machine; it answers at once.
constexpr std::chrono::seconds linkPatience{30};
// How long the window says it is closing before it does.
constexpr std::chrono::seconds farewellTime{4};

// The token a launcher handed on with its request, if any, leaves the
// environment here: it is good for one activation only.
QString takeActivationToken()
{
    QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    qunsetenv("XDG_ACTIVATION_TOKEN");
    return token;
}

// With the launcher's token a Wayland desktop raises the window; without
// one it may only flag it. Qt reads the token from the environment when the
// window asks to be activated.
void bringForward(QQuickWindow *window, WindowSessionReplica *session, const QString &activationToken, bool drawn)
{
    const bool open = window->isVisible();
    if (!activationToken.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    // show() would also make a maximized or full-screen window normal again.
    if (open)
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    else
        window->show();
    window->raise();
    window->requestActivate();
    takeActivationToken(); // used, or of no use here (X11)
    // A window that has drawn answers at once: the answer proves it is
    // alive, and a window the desktop keeps out of sight (minimized on
    // Wayland, where Qt cannot tell) may not draw again for as long as it
    // stays so.
    if (drawn) {
        session->shown();
        return;
    }
    // Told once drawn: the tray program holds back its own start-up until then.
    QObject::connect(window, &QQuickWindow::frameSwapped, session, &WindowSessionReplica::shown,
                     Qt::SingleShotConnection);
}

} // namespace

int main(int argc, char *argv[])
{
#ifdef __linux__
    // Started from the file the tray program holds, this process is named
    // after a descriptor; lists of processes and pkill know it by this name.
    ::prctl(PR_SET_NAME, "tovrin-window");
#endif
    // The software scene graph draws this window in a third of the memory
    // OpenGL needs, and starts faster.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QString activationToken = takeActivationToken();
    // Both of Tovrin's programs name their windows alike, "tovrin" of class
    // "Tovrin" (the class from the application name), so that task bars on
    // X11 match this one to the desktop entry that starts tovrin.
    qputenv("RESOURCE_NAME", "tovrin");
    QGuiApplication application(argc, argv);
    QGuiApplication::setOrganizationName(u"Tovrin"_s);
    QGuiApplication::setApplicationName(u"Tovrin"_s);
    QGuiApplication::setApplicationDisplayName(u"Tovrin"_s);
    // Wayland desktops find the icon through the desktop entry.
    QGuiApplication::setDesktopFileName(FixedValues::applicationId);

    // The first look for a font reads the system's whole font configuration:
    // some milliseconds that a helper spends while the views load, rather
    // than the views before their first frame.
    std::jthread fontLookup([] {
        (void)WatcherApp::Format::roundedFamily();
        (void)QFontDatabase::systemFont(QFontDatabase::FixedFont);
    });

    // The tray program starts this window with its end of their link.
    const QStringList arguments = QGuiApplication::arguments();
    const qsizetype linkAt = arguments.indexOf(u"--link-fd"_s);
    bool numbered = false;
    const int descriptor =
        linkAt < 0 || linkAt + 1 >= arguments.size() ? -1 : arguments.at(linkAt + 1).toInt(&numbered);
    if (!numbered || descriptor < 0) {
        std::fprintf(stderr, "tovrin-window is Tovrin’s window: run tovrin to open it.\n");
        return 2;
    }
    StoreConnection link(descriptor);

    Theme theme(std::make_shared<QSettings>(u"Tovrin"_s, u"Tovrin"_s));
    // A first guess for the views to load with; the program's answer comes
    // with the store's state.
    theme.setDark(AppearanceWatcher::paletteIsDark());
    WatcherApp::registerTypes(link.store(), link.pullRequests(), &theme);
    WatcherApp::exposeEnabledState();

    // Loaded while the store's state is on its way, shown once it is here.
    QQmlApplicationEngine engine;
    WatcherApp::prepare(engine);
    engine.setInitialProperties({{u"visible"_s, false}});
    engine.load(WatcherApp::windowUrl());
    auto *window =
        engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().front());
    if (!window)
        return 1;

    // Ctrl+Q ends the whole program: the tray program ends this window with it.
    QObject::disconnect(&engine, &QQmlEngine::quit, nullptr, nullptr);
    QObject::connect(&engine, &QQmlEngine::quit, &link, [&link] {
        if (link.isReady())
            link.session()->quit();
        else
            QCoreApplication::quit();
    });

    QObject::connect(&link, &StoreConnection::ready, window, [window, &link, &theme, &activationToken] {
        theme.setDark(link.session()->darkAppearance());
        QObject::connect(link.session(), &WindowSessionReplica::darkAppearanceChanged, &theme, &Theme::setDark);
        const QRect geometry = link.session()->geometry();
        if (geometry.isValid())
            window->setGeometry(geometry);
        bringForward(window, link.session(), std::exchange(activationToken, {}), false);
        // Where the window stands is kept by the tray program, so that it
        // opens there next time; a maximized, full-screen or minimized
        // window's size is not where it stands.
        const auto keepGeometry = [window, &link] {
            if (window->isVisible() && window->windowStates() == Qt::WindowNoState)
                link.session()->pushGeometry(window->geometry());
        };
        for (auto changed : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
            QObject::connect(window, changed, &link, keepGeometry);
    });
    // X11 desktops take the icon from the window. Drawn from its SVG at four
    // sizes, it can wait until the window is on screen.
    bool drawn = false;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&drawn] {
            drawn = true;
            QGuiApplication::setWindowIcon(QIcon(u":/tovrin.svg"_s));
        },
        Qt::SingleShotConnection);
    // A window closing is on its way out: the program opens a new one for a
    // request this one leaves unanswered.
    bool closing = false;
    QObject::connect(&application, &QGuiApplication::lastWindowClosed, &link, [&closing] { closing = true; });
    QObject::connect(link.session(), &WindowSessionReplica::showRequested, window,
                     [window, &link, &closing, &drawn](const QString &activationToken) {
                         if (closing)
                             return;
                         bringForward(window, link.session(), activationToken, drawn);
                         endLaunchFeedback(activationToken);
                     });
    QObject::connect(&link, &StoreConnection::lost, window, [window, &link] {
        // Gone before anything was shown: this launch found Tovrin running
        // already, and the running copy shows its own window.
        if (!link.isReady()) {
            QCoreApplication::quit();
            return;
        }
        window->setProperty("farewell", u"Tovrin is no longer running, so this window will close."_s);
        QTimer::singleShot(farewellTime, &QCoreApplication::quit);
    });
    QTimer::singleShot(linkPatience, &link, [&link] {
        if (link.isReady())
            return;
        std::fprintf(stderr, "Tovrin’s window could not reach Tovrin.\n");
        QCoreApplication::exit(1);
    });
    return QGuiApplication::exec();
}
