#include "SingleInstance.h"

#include <QLocalSocket>

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr QByteArrayView showRequest = "show\n";
}

SingleInstance::SingleInstance(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_socketPath(folder + u"/tovrin.socket"_s)
    , m_lock(folder + u"/tovrin.lock"_s)
{
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().startsWith(showRequest.toByteArray()))
                    emit activationRequested();
                socket->disconnectFromServer();
            });
        }
    });
}

bool SingleInstance::claim()
{
    // A lock left by a copy that crashed is stale after its process is gone;
    // QLockFile checks the holder's process id.
    m_lock.setStaleLockTime(0);
    if (m_lock.tryLock(0)) {
        QLocalServer::removeServer(m_socketPath);
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
        m_server.listen(m_socketPath);
        return true;
    }
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (socket.waitForConnected(2'000)) {
        socket.write(showRequest.toByteArray());
        socket.waitForBytesWritten(2'000);
        socket.waitForDisconnected(2'000);
    }
    return false;
}
