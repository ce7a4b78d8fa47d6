#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// tools/fake-github on a Unix socket, with a gh configuration folder that
// points Debian's real gh at it. `start` puts GH_CONFIG_DIR and GH_TOKEN in
// this process's environment, so every gh started from here uses the fake.
class FakeGitHubServer
{
public:
    FakeGitHubServer() = default;
    ~FakeGitHubServer();
    FakeGitHubServer(const FakeGitHubServer &) = delete;
    FakeGitHubServer &operator=(const FakeGitHubServer &) = delete;

    // Read again by the server on every request.
    void setState(const QJsonObject &state);
    [[nodiscard]] bool start();
    // One JSON object per request the server answered.
    [[nodiscard]] QList<QJsonObject> requests() const;

private:
    QTemporaryDir m_dir;
    QProcess m_server;
};
