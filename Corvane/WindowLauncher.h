#pragma once

#include "WindowProcess.h"
#include "rep_WindowLink_source.h"

#include "WindowStart.h"

#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QRemoteObjectHost>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

class AppStore;
class StoreSource;

// How long the tray program waits on its window before it goes on without it.
struct WindowPatience {
    // For the first frame of a window it started. One comes within a second,
    // a few on a loaded machine; a window not drawn after this may well hang,
    // and its own limits run inside it. Polling and the tray item wait for
    // the window so as not to slow its start, but not for longer than this.
    std::chrono::milliseconds firstFrame = std::chrono::seconds(30);
    // For an answer to a request to come forward. A window answers at once;
    // one silent this long hangs, and a new one takes its place. A window on
    // its way to its first frame answers with that frame, and has until
    // firstFrame.
    std::chrono::milliseconds answer = std::chrono::seconds(10);
};

// The window as the tray program sees it: a second program, started when
// the user wants to see it and gone once it is closed, served the store over
// a socket pair made for it alone.
class WindowLauncher : public QObject
{
    Q_OBJECT

public:
    // `program` is the window's executable, held since this program
    // started: the windows opened run that file, whatever an upgrade puts
    // in its place.
    explicit WindowLauncher(WindowStart::HeldProgram program, WindowPatience patience = {}, QObject *parent = nullptr);
    ~WindowLauncher() override;

    // Serves the store to windows from now on. A window started earlier
    // waits for it.
    void serve(AppStore *store);
    // Brings the window forward, starting it when none is open.
    // `activationToken`: the one the launch that asked for the window was
    // given, which lets a Wayland desktop raise it; handed to that window
    // only, once.
    void show(const QString &activationToken = {});
    // Takes on the window the launcher started for this launch, as if
    // show() had started it.
    void adopt(WindowStart::Started started);
    [[nodiscard]] bool isOpen() const;
    // Tells the window, now and from its start, whether the desktop is dark.
    void setDarkAppearance(bool dark);
    // Ends the window if it is open, as the program ends: it can do nothing
    // without the store. Waits a few seconds at most. No window opens after.
    void end();

signals:
    // The window is on screen, drawn.
    void windowShown();
    // The window has not drawn within its patience since it started: it may
    // never. It is left to come, or to end, in its own time.
    void windowOverdue();
    // The user asked the window to end the whole program.
    void quitRequested();
    // The window's program ended, whether closed, crashed or never started;
    // always told from the event loop, never within the call that started it.
    void windowEnded();

private:
    class Session : public WindowSessionSimpleSource
    {
    public:
        explicit Session(WindowLauncher *launcher)
            : m_launcher(launcher)
        {
        }
        void shown() override
        {
            m_launcher->m_unanswered.reset();
            m_launcher->stopWaiting();
            emit m_launcher->windowShown();
            // The window listens from now on, if it did not before: a request
            // made earlier may have been lost with its launch's token, which
            // would end that launch's feedback (a busy cursor) and lets a
            // Wayland desktop raise the window. Asked again, it answers
            // again; one that did arrive is simply handled twice.
            for (const QString &activationToken : std::exchange(m_launcher->m_askedBeforeAnswer, {}))
                emit showRequested(activationToken);
            m_launcher->m_answered = true;
        }
        void quit() override { emit m_launcher->quitRequested(); }
        using WindowSessionSimpleSource::setDarkAppearance;

    private:
        WindowLauncher *m_launcher;
    };

    void start(const QString &activationToken);
    void watch(WindowStart::Started started);
    void dropLink();
    void ended();
    void replaceUnanswering();
    // The window drew, or is gone: nothing more to wait for.
    void stopWaiting();

    WindowStart::HeldProgram m_program;
    QRemoteObjectHost m_host;
    Session m_session{this};
    std::unique_ptr<StoreSource> m_store;
    std::unique_ptr<WindowProcess> m_window;
    // This side of the open window's link, a child of the host, which may
    // use it until it is told the link is gone; and the host's own handle
    // on it.
    QPointer<QLocalSocket> m_link;
    QPointer<QObject> m_linkHandle;
    // A request to come forward that the open window has not answered, with
    // its launch's token (empty when it had none): if the window ends without
    // answering, it was closing (or hung, and was ended), and a new one opens
    // with that token.
    std::optional<QString> m_unanswered;
    // Whether the open window has answered yet, and the tokens of the
    // launches that asked for a window none has answered since, which may
    // not have reached it: until its link is up, what is sent over it is
    // lost. A window that ends unanswering leaves them to the next.
    bool m_answered = false;
    QStringList m_askedBeforeAnswer;
    bool m_ended = false;
    // From the open window's start to its first frame.
    QTimer m_firstFrameWait;
    // From the first request the open window has left unanswered.
    QTimer m_answerWait;
};
