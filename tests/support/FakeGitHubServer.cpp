/*
 * Runs the fake server as a child process and trades files with it in one temporary folder: the
 * state goes in as state.json, the request log comes back from requests.jsonl. setState may run
 * before start or after it, and requests reads the log afresh on each call.
 */
#include "FakeGitHubServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>

using namespace Qt::Literals::StringLiterals;

FakeGitHubServer::~FakeGitHubServer()
{
    // m_dir is declared before m_server and so destroyed after it: the server is ended here before
    // its folder is removed.
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5'000))
            m_server.kill();
        m_server.waitForFinished(5'000);
    }
}

void FakeGitHubServer::setState(const QJsonObject &state)
{
    QFile file(m_dir.filePath(u"state.json"_s));
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(state).toJson());
}

bool FakeGitHubServer::start()
{
    const QString socket = m_dir.filePath(u"github.sock"_s);
    const QString config = m_dir.filePath(u"gh-config"_s);
    QFile configFile(config + u"/config.yml"_s);
    if (!m_dir.isValid() || !QDir().mkpath(config) || !configFile.open(QIODevice::WriteOnly))
        return false;
    configFile.write("http_unix_socket: " + socket.toLocal8Bit() + "\n");
    configFile.close();
    // A state set before start is kept; otherwise an empty object is written.
    if (!QFile::exists(m_dir.filePath(u"state.json"_s)))
        setState({});

    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.start(QStringLiteral(TOVRIN_TOOLS_DIR "/fake-github"),
                   {u"--socket"_s, socket, u"--state"_s, m_dir.filePath(u"state.json"_s), u"--log"_s,
                    m_dir.filePath(u"requests.jsonl"_s)});
    // One limit for the whole loop: if output without a newline arrives after 5 seconds, the next
    // wait gets the remaining 15.
    const QDeadlineTimer deadline(20'000);
    while (!m_server.canReadLine()) {
        if (m_server.state() == QProcess::NotRunning || !m_server.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    if (m_server.readLine().trimmed() != "ready")
        return false;

    // Set only after "ready", so a failed start leaves this process's environment as it was.
    qputenv("GH_CONFIG_DIR", config.toLocal8Bit());
    qputenv("GH_TOKEN", "fake-token");
    return true;
}

QList<QJsonObject> FakeGitHubServer::requests() const
{
    QList<QJsonObject> requests;
    QFile file(m_dir.filePath(u"requests.jsonl"_s));
    if (!file.open(QIODevice::ReadOnly))
        return requests;
    // The piece after the log's last newline is empty and must not count as a request.
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            requests.append(QJsonDocument::fromJson(line).object());
    }
    return requests;
}
