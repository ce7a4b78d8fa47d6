#include "WindowLauncher.h"

#include "FixedValues.h"
#include "StoreSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QUrl>

#include <cstdio>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto storeName = "Store"_L1;
constexpr auto sessionName = "Session"_L1;
// A window asked to leave gets this long before it is made to.
constexpr int windowGrace = 2000;

// Much of the window's start-up is spent touching fresh memory for the first
// time. glibc's allocator, left to itself, grows the heap in small steps,
// gives the thread that loads the views an arena of its own, and faults the
// heap in 4 KiB at a time: for the window it keeps one heap, grows it in
// 16 MiB steps and asks for huge pages where the system hands them out on
// request. That opens the window some 25 ms sooner for about 1.5 MB more
// memory. Settings the user gave come after these, so theirs win.
QString windowAllocatorTunables(const QString &inherited)
{
    const QString tuned = u"glibc.malloc.arena_max=1:glibc.malloc.top_pad=16777216:glibc.malloc.hugetlb=1"_s;
    return inherited.isEmpty() ? tuned : tuned + u':' + inherited;
}

} // namespace

WindowLauncher::WindowLauncher(QString program, QString socketPath, QObject *parent)
    : QObject(parent)
    , m_program(std::move(program))
    , m_socketPath(std::move(socketPath))
{
}

WindowLauncher::~WindowLauncher()
{
    end();
}

void WindowLauncher::end()
{
    if (!m_window)
        return;
    m_window->disconnect(this);
    m_window->terminate();
    if (!m_window->waitForFinished(windowGrace))
        m_window->kill();
    m_window->waitForFinished(windowGrace);
    delete m_window;
    m_window = nullptr;
}

QProcessEnvironment WindowLauncher::windowEnvironment(QProcessEnvironment environment, const QString &activationToken)
{
    // As a launcher hands its token to the program it starts, under both
    // names: Qt reads the Wayland one when the window asks to be raised,
    // and the X11 one to end the launch's feedback once the window shows.
    for (const QString &name : {u"XDG_ACTIVATION_TOKEN"_s, u"DESKTOP_STARTUP_ID"_s}) {
        environment.remove(name);
        if (!activationToken.isEmpty())
            environment.insert(name, activationToken);
    }
    environment.insert(u"GLIBC_TUNABLES"_s, windowAllocatorTunables(environment.value(u"GLIBC_TUNABLES"_s)));
    return environment;
}

QString WindowLauncher::defaultProgram()
{
    const QDir here(QCoreApplication::applicationDirPath());
    QString beside = here.filePath(u"tovrin-window"_s);
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QDir::cleanPath(here.filePath(FixedValues::windowProgramFromTray));
}

bool WindowLauncher::listen()
{
    // Only one copy of the program runs per user, so a socket already there
    // was left by one that was killed.
    QLocalServer::removeServer(m_socketPath);
    if (!m_host.setHostUrl(QUrl(u"local:"_s + m_socketPath))) {
        std::fprintf(stderr, "Tovrin cannot serve its window at %s.\n", qPrintable(m_socketPath));
        return false;
    }
    m_host.enableRemoting(&m_session, sessionName);
    return true;
}

void WindowLauncher::serve(AppStore *store)
{
    m_store = std::make_unique<StoreSource>(store);
    m_host.enableRemoting(m_store.get(), storeName);
}

void WindowLauncher::setDarkAppearance(bool dark)
{
    m_session.setDarkAppearance(dark);
}

bool WindowLauncher::isOpen() const
{
    return m_window != nullptr;
}

void WindowLauncher::show(const QString &activationToken)
{
    if (m_window) {
        m_unanswered = activationToken;
        emit m_session.showRequested(activationToken);
        return;
    }
    start(activationToken);
}

void WindowLauncher::start(const QString &activationToken)
{
    m_unanswered.reset();
    m_window = new QProcess(this);
    m_window->setProcessEnvironment(windowEnvironment(QProcessEnvironment::systemEnvironment(), activationToken));
    // The window's messages belong with the program's.
    m_window->setProcessChannelMode(QProcess::ForwardedChannels);
    m_window->setInputChannelMode(QProcess::ForwardedInputChannel);
    connect(m_window, &QProcess::finished, this, [this](int status, QProcess::ExitStatus exit) {
        if (exit == QProcess::CrashExit || status != 0)
            std::fprintf(stderr, "Tovrin’s window ended unexpectedly; Tovrin keeps watching from the tray.\n");
        ended();
    });
    connect(m_window, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        std::fprintf(stderr, "Tovrin cannot open its window: %s cannot be run.\n", qPrintable(m_program));
        ended();
    });
    m_window->start(m_program, {u"--link"_s, m_socketPath});
}

void WindowLauncher::ended()
{
    if (!m_window)
        return;
    m_window->deleteLater();
    m_window = nullptr;
    emit windowEnded();
    if (m_unanswered)
        start(*std::exchange(m_unanswered, std::nullopt));
}
