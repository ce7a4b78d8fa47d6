#pragma once

#include <QLocalServer>
#include <QObject>

#include <chrono>
#include <optional>

// Keeps one copy of the program per user and record of sent alerts. Two
// copies would each poll, each post the same alert, and overwrite each
// other's record; so a second launch asks the first to show its window, then
// leaves.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Claim {
        granted, // this process is now the one copy
        alreadyRunning, // another copy holds the lock: leave quietly
        refused, // a folder is not safe to use, or the lock cannot be taken
    };

    // `runtimeFolder`: where the socket for show requests lives; it must be
    // private to this user and is created if missing. `ledgerFolder`: the
    // folder of the record of sent alerts, which the lock guards; empty when
    // there is no such folder, and then the lock sits in the runtime folder.
    SingleInstance(const QString &runtimeFolder, const QString &ledgerFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // What a launch asks of a copy that runs already.
    enum class Ask {
        showWindow, // to bring its window forward: the user launched the program
        nothing, // only whether it runs: the program was started to watch in the background
    };

    // When another copy holds the lock, it has been asked to show its window
    // (if it could be reached, and `ask` says so) before this returns, and
    // handed `activationToken`, the token this launch was given to raise a
    // window.
    [[nodiscard]] Claim claim(const QString &activationToken = {}, Ask ask = Ask::showWindow);
    // Why claim() was not granted: one line for the user.
    [[nodiscard]] QString refusal() const;
    // How long claim() waits for the lock of a copy that is ending, or too
    // busy to answer.
    void setLeavingPatience(std::chrono::milliseconds patience);
    // This copy is ending: later launches are told so, and wait for its lock
    // rather than ask it for a window it will not show.
    void leave();

signals:
    // Another launch asked for the window, handing on its activation token
    // (empty when it had none).
    void activationRequested(const QString &activationToken);

private:
    enum class Answer {
        none, // no copy listens in this runtime folder
        granted, // the running copy does what was asked
        leaving, // the running copy is ending and shows nothing
        unanswered, // hung up without a word
        busy, // neither answered nor hung up in time
    };

    // Asks the copy that holds the lock to show its window, or whether it
    // runs. Empty once that copy has ended and this one holds the lock instead.
    [[nodiscard]] std::optional<Claim> deferToRunningCopy(const QString &activationToken, Ask ask);
    [[nodiscard]] bool takeLock();
    [[nodiscard]] bool waitForLock(std::chrono::milliseconds patience);
    Claim refuse(Claim claim, const QString &reason);
    [[nodiscard]] Answer askRunningCopy(const QString &activationToken, Ask ask) const;

    QString m_runtimeFolder;
    QString m_lockFolder;
    QString m_refusal;
    int m_lock = -1;
    bool m_leaving = false;
    // An ending copy gives its gh runs ten seconds to stop.
    std::chrono::milliseconds m_leavingPatience = std::chrono::seconds(15);
    QLocalServer m_server;
};
