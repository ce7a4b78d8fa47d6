#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>

#include <memory>

// Keeps one copy of the program per user. Two copies would each poll, each
// post the same alert, and overwrite each other's record of sent alerts; so
// a second launch asks the first to show its window, then leaves.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // `folder`: where the lock and the socket live (the user's runtime folder).
    explicit SingleInstance(const QString &folder, QObject *parent = nullptr);

    // True when this process is now the one copy. Otherwise the running copy
    // has been asked to show its window (if it answered) and this one should
    // exit.
    [[nodiscard]] bool claim();

signals:
    // Another launch asked for the window.
    void activationRequested();

private:
    QString m_socketPath;
    QLockFile m_lock;
    QLocalServer m_server;
};
