#pragma once

#include "rep_WindowLink_source.h"

#include <QObject>
#include <QProcess>
#include <QRemoteObjectHost>
#include <QString>

#include <memory>
#include <optional>

class AppStore;
class StoreSource;

// The window as the tray program sees it: a second program, started when
// the user wants to see it and gone once it is closed, served the store over
// a local socket only this user can reach.
class WindowLauncher : public QObject
{
    Q_OBJECT

public:
    // `program` is the window's executable; `socketPath` lies in a folder
    // only this user may enter.
    WindowLauncher(QString program, QString socketPath, QObject *parent = nullptr);
    ~WindowLauncher() override;

    // The window program that belongs to this tray program.
    [[nodiscard]] static QString defaultProgram();
    // What the window is started with: `environment`, the program's own,
    // with the launch's `activationToken` (or none) and the allocator set up
    // for the window's start-up.
    [[nodiscard]] static QProcessEnvironment windowEnvironment(QProcessEnvironment environment,
                                                               const QString &activationToken);

    // Starts listening for the window; false, with the reason on stderr, when
    // the socket cannot be made.
    bool listen();
    // Serves the store to windows from now on. A window started earlier
    // waits for it.
    void serve(AppStore *store);
    // Brings the window forward, starting it when none is open.
    // `activationToken`: the one the launch that asked for the window was
    // given, which lets a Wayland desktop raise it; handed to that window
    // only, once.
    void show(const QString &activationToken = {});
    [[nodiscard]] bool isOpen() const;
    // Tells the window, now and from its start, whether the desktop is dark.
    void setDarkAppearance(bool dark);
    // Ends the window if it is open, as the program ends: it can do nothing
    // without the store. Waits a few seconds at most.
    void end();

signals:
    // The window is on screen, drawn.
    void windowShown();
    // The user asked the window to end the whole program.
    void quitRequested();
    // The window's program ended, whether closed, crashed or never started.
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
            emit m_launcher->windowShown();
        }
        void quit() override { emit m_launcher->quitRequested(); }
        using WindowSessionSimpleSource::setDarkAppearance;

    private:
        WindowLauncher *m_launcher;
    };

    void start(const QString &activationToken);
    void ended();

    QString m_program;
    QString m_socketPath;
    QRemoteObjectHost m_host;
    Session m_session{this};
    std::unique_ptr<StoreSource> m_store;
    QProcess *m_window = nullptr;
    // A request to come forward that the open window has not answered, with
    // its launch's token (empty when it had none): if the window ends without
    // answering, it was closing, and a new one opens with that token.
    std::optional<QString> m_unanswered;
};
