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
#include "QuitSignals.h"
#include "SingleInstance.h"
#include "SystemDesktop.h"
#include "TrayHost.h"
#include "TrayItem.h"
#include "WindowLauncher.h"
#include "WindowStart.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <optional>
#include <utility>

#include <fcntl.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// How long the tray item waits for the panel's tray host before it settles
// for what Qt finds without one.
constexpr std::chrono::seconds trayHostPatience{15};

// The window the launcher started for this launch, if it did: a child of
// this process, with this side of its link. Nothing else this program starts
// inherits either.
std::optional<WindowStart::Started> takeStartedWindow()
{
    const QByteArray handed = qgetenv(WindowStart::startedWindowVariable);
    qunsetenv(WindowStart::startedWindowVariable);
    const auto started = WindowStart::parse(handed.toStdString());
    if (!started || !WindowStart::isOwnChild(*started))
        return std::nullopt;
    ::fcntl(started->link, F_SETFD, FD_CLOEXEC);
    return started;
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

// The token the launcher gave this launch: on Wayland it lets the window be
// raised, on X11 it names the launch whose feedback (a busy cursor) the
// window ends. It goes to one window only, this launch's: nothing else this
// program starts (the windows opened later, gh, links) inherits it. Taken
// before the application is made, which on X11 would keep it for a window
// of this program's own, and there is none.
QString takeActivationToken()
{
    QString token = QString::fromStdString(WindowStart::activationToken());
    qunsetenv("XDG_ACTIVATION_TOKEN");
    qunsetenv("DESKTOP_STARTUP_ID");
    return token;
}

} // namespace

int main(int argc, char *argv[])
{
    // Whatever started this program may have left SIGCHLD ignored: the
    // kernel would then reap gh runs and the window before their ends could
    // be read, and every gh run would count as failed.
    std::signal(SIGCHLD, SIG_DFL);
    // Held before anything can keep this program waiting (a copy that is
    // quitting, say), so that it is the file the launcher has just started:
    // every window opened later is of the same install, whatever an upgrade
    // does meanwhile.
    WindowStart::HeldProgram windowProgram(WindowStart::ownFolder() + "/tovrin-window");
    const QString activationToken = takeActivationToken();
    const std::optional<WindowStart::Started> startedWindow = takeStartedWindow();
    // Made out of the X11 session manager's sight: a session restored at
    // login would start this program as it last ran, window and all, where
    // starting at login is the autostart entry's to decide (in the
    // background). The browsers and terminals it opens later are the
    // session's as usual.
    const QByteArray sessionManager = qgetenv("SESSION_MANAGER");
    qunsetenv("SESSION_MANAGER");
    QApplication application(argc, argv);
    if (!sessionManager.isEmpty())
        qputenv("SESSION_MANAGER", sessionManager);
    QApplication::setOrganizationName(u"Tovrin"_s);
    QApplication::setApplicationName(u"Tovrin"_s);
    QApplication::setApplicationDisplayName(u"Tovrin"_s);
    QGuiApplication::setDesktopFileName(FixedValues::applicationId);
    QApplication::setQuitOnLastWindowClosed(false);

    // One copy per record of sent alerts: the lock sits in the record's folder.
    const std::optional<QString> ledger = ReadyAnnouncer::defaultLedgerPath();
    // Holds the socket through which a second launch shows this copy's
    // window. SingleInstance makes it and refuses it unless only this user
    // can enter it.
    const QString runtime = QFile::decodeName(WindowStart::runtimeFolder().c_str());
    // Started at login with "--background": watch from the tray at once, and
    // open the window only when the user asks for it, which a copy running
    // already is not asked to do either. Otherwise the window starts first,
    // so that it loads while the store does: the launcher has started it
    // already, unless this program was started directly.
    const bool background = QApplication::arguments().contains(u"--background"_s);
    SingleInstance instance(runtime, ledger ? QFileInfo(*ledger).path() : QString());
    const auto claim =
        instance.claim(activationToken, background ? SingleInstance::Ask::nothing : SingleInstance::Ask::showWindow);
    if (claim != SingleInstance::Claim::granted) {
        std::fprintf(stderr, "%s\n", qPrintable(instance.refusal()));
        return claim == SingleInstance::Claim::alreadyRunning ? 0 : 1;
    }

    WindowLauncher window(std::move(windowProgram));
    if (startedWindow)
        window.adopt(*startedWindow);
    else if (!background)
        window.show(activationToken);
    // Followed here for the window, which needs it only once it has loaded.
    AppearanceWatcher appearance;
    window.setDarkAppearance(appearance.dark());
    QObject::connect(&appearance, &AppearanceWatcher::darkChanged, &window, &WindowLauncher::setDarkAppearance);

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
    window.serve(&store);

    const auto showWindow = [&window] { window.show(); };
    systemDesktop->setBringToFront(showWindow);
    QObject::connect(&instance, &SingleInstance::activationRequested, &window, &WindowLauncher::show);
    QObject::connect(&window, &WindowLauncher::quitRequested, &application, &QCoreApplication::quit);
    // Polling begins once the window has shown its content (it asks for it),
    // or at once when the window could not show any, or once it has taken
    // so long that it may never.
    QObject::connect(&window, &WindowLauncher::windowEnded, &store, &AppStore::start);
    QObject::connect(&window, &WindowLauncher::windowOverdue, &store, &AppStore::start);

    // The tray item comes once the window has drawn (or has ended, or is
    // overdue): both talk to the display server and the session bus, and the
    // window is what the user waits for.
    // It waits for the panel, too, which at login may start after this program.
    std::unique_ptr<MenuContent> menu;
    std::unique_ptr<TrayItem> tray;
    TrayHost trayHost(trayHostPatience);
    bool quitting = false;
    const auto showTray = [&] {
        if (tray || quitting)
            return;
        trayHost.whenReady([&] {
            if (quitting)
                return;
            menu = std::make_unique<MenuContent>(&store, showWindow, [] {
                // The window keeps the choice in the shared preferences; read
                // afresh each time, as it may have changed since.
                const auto preferences = std::make_shared<QSettings>(u"Tovrin"_s, u"Tovrin"_s);
                return ThemeChoice::fromRawValue(Preferences(preferences).colorTheme()).value_or(ThemeChoice::green);
            });
            tray = std::make_unique<TrayItem>(&store, menu.get(), showWindow);
        });
    };
    if (background)
        showTray();
    QObject::connect(&window, &WindowLauncher::windowShown, &store, showTray);
    QObject::connect(&window, &WindowLauncher::windowEnded, &store, showTray);
    QObject::connect(&window, &WindowLauncher::windowOverdue, &store, showTray);
    // Logout, a closed session or Ctrl+C end the program as Quit does.
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::received, &application, &QCoreApplication::quit);
    if (background)
        store.start();
    const int status = QApplication::exec();
    // Stopping gh runs can take seconds: a launch meanwhile waits for this
    // copy to end, rather than ask it for a window, and the tray item goes
    // at once, with its menu.
    instance.leave();
    quitting = true;
    tray.reset();
    menu.reset();
    store.end();
    window.end();
    stopRunningChildren(*children);
    return status;
}
