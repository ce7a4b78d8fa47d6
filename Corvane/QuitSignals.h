#pragma once

#include <QObject>

#include <vector>

class QSocketNotifier;

// Turns the requests to end that a desktop session sends (SIGTERM at
// logout, SIGHUP when the session goes, SIGINT for Ctrl+C in a terminal)
// into a signal on the event loop, so that they end the program as a normal
// quit does: gh runs stopped, scratch folders removed, files whole. SIGHUP
// and SIGINT that the program was started ignoring stay ignored. Only one
// may exist at a time; destroying it restores the default actions of those
// it took.
class QuitSignals : public QObject
{
    Q_OBJECT

public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

signals:
    void received(int signalNumber);

private:
    void readPending();

    QSocketNotifier *m_notifier = nullptr;
    std::vector<int> m_taken;
};
