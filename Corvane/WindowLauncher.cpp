#include "WindowLauncher.h"

#include "StoreSource.h"

#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto storeName = "Store"_L1;
constexpr auto sessionName = "Session"_L1;
// A window asked to leave gets this long before it is made to.
constexpr std::chrono::seconds windowGrace{2};

} // namespace

WindowLauncher::WindowLauncher(WindowStart::HeldProgram program, WindowPatience patience, QObject *parent)
    : QObject(parent)
    , m_program(std::move(program))
{
    m_firstFrameWait.setSingleShot(true);
    m_firstFrameWait.setInterval(patience.firstFrame);
    connect(&m_firstFrameWait, &QTimer::timeout, this, [this] {
        emit windowOverdue();
        replaceUnanswering();
    });
    m_answerWait.setSingleShot(true);
    m_answerWait.setInterval(patience.answer);
    connect(&m_answerWait, &QTimer::timeout, this, &WindowLauncher::replaceUnanswering);
    // Each window comes with its own connection, handed over as it starts:
    // the host listens nowhere. A scheme of its own is how it is told so.
    m_host.setHostUrl(QUrl(u"tovrin-window:"_s), QRemoteObjectHost::AllowExternalRegistration);
    m_host.enableRemoting(&m_session, sessionName);
}

WindowLauncher::~WindowLauncher()
{
    end();
}

void WindowLauncher::end()
{
    m_ended = true;
    if (!m_window)
        return;
    stopWaiting();
    m_window->disconnect(this);
    m_window->stop(windowGrace);
    m_window.reset();
    dropLink();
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
    if (m_ended)
        return;
    if (m_window) {
        m_unanswered = activationToken;
        if (!m_answered && !activationToken.isEmpty())
            m_askedBeforeAnswer.append(activationToken);
        emit m_session.showRequested(activationToken);
        // Counted from the first request it left unanswered: asking again
        // does not give a hung window more time.
        if (!m_answerWait.isActive())
            m_answerWait.start();
        return;
    }
    start(activationToken);
}

void WindowLauncher::start(const QString &activationToken)
{
    m_unanswered.reset();
    const auto started = WindowStart::start(
        m_program, WindowStart::environment(WindowStart::currentEnvironment(), activationToken.toStdString()));
    if (!started) {
        std::fprintf(stderr, "Tovrin cannot open its window: %s cannot be run (%s).\n", m_program.path().c_str(),
                     std::strerror(errno));
        // Told from the event loop, as a window's end always is: the program
        // connects to it only after asking for its first window, and must
        // hear that it has none, to watch without it.
        QMetaObject::invokeMethod(this, &WindowLauncher::windowEnded, Qt::QueuedConnection);
        return;
    }
    watch(*started);
}

void WindowLauncher::adopt(WindowStart::Started started)
{
    m_unanswered.reset();
    watch(started);
}

void WindowLauncher::watch(WindowStart::Started started)
{
    m_window = std::make_unique<WindowProcess>(started.pid);
    m_answered = false;
    m_firstFrameWait.start();
    connect(m_window.get(), &WindowProcess::ended, this, [this](bool crashed) {
        if (crashed)
            std::fprintf(stderr, "Tovrin’s window ended unexpectedly; Tovrin keeps watching from the tray.\n");
        ended();
    });
    m_link = new QLocalSocket(&m_host);
    m_link->setSocketDescriptor(started.link);
    const QObjectList before = m_host.children();
    m_host.addHostSideConnection(m_link);
    for (QObject *child : m_host.children()) {
        if (!before.contains(child) && child->metaObject()->indexOfSignal("disconnected()") >= 0)
            m_linkHandle = child;
    }
}

// Qt Remote Objects (6.4) never hears by itself that a link it was handed
// has closed: it looks the device's disconnected() signal up under a name no
// signal has. It would go on writing to the link of a window long gone, and
// keep it, so it is told as it would tell itself; it then lets go of its
// handle, and the link can go.
void WindowLauncher::dropLink()
{
    if (m_linkHandle)
        QMetaObject::invokeMethod(m_linkHandle, "disconnected", Qt::DirectConnection);
    if (m_link) {
        m_link->abort();
        m_link->deleteLater();
    }
}

void WindowLauncher::ended()
{
    if (!m_window)
        return;
    m_window.release()->deleteLater();
    stopWaiting();
    dropLink();
    emit windowEnded();
    if (m_unanswered)
        start(*std::exchange(m_unanswered, std::nullopt));
}

void WindowLauncher::stopWaiting()
{
    m_firstFrameWait.stop();
    m_answerWait.stop();
}

// A window that leaves a request to come forward unanswered has hung: it
// would never come forward, nor close, and while it runs no other window
// opens. It is ended, and its end opens a new one for the request.
void WindowLauncher::replaceUnanswering()
{
    if (!m_window || !m_unanswered || m_firstFrameWait.isActive())
        return;
    std::fprintf(stderr, "Tovrin’s window does not answer; Tovrin opens a new one.\n");
    m_window->kill();
}
