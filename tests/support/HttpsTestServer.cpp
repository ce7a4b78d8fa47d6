/*
 * Makes a certificate authority and a server certificate with the openssl program, then serves
 * canned answers over TLS from the thread's event loop. start must succeed before base gives a
 * usable address. Each connection carries one request: serve collects its head, records path and
 * headers, looks the path up in m_answers and closes. Answers may be added or replaced while the
 * server runs, since the lookup happens per request.
 */
#include "HttpsTestServer.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>

using namespace Qt::Literals::StringLiterals;

namespace {

bool openssl(const QStringList &arguments, const QString &workingDirectory)
{
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    process.start(u"openssl"_s, arguments);
    const bool ok =
        process.waitForFinished(30'000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ok)
        qWarning("openssl failed: %s", process.readAllStandardError().constData());
    return ok;
}

QByteArray readFile(const QString &path)
{
    // An unreadable file gives no bytes; for ca.pem that leaves m_ca empty, which makes start
    // return false.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

HttpsTestServer::HttpsTestServer()
{
    connect(&m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
        while (m_server.hasPendingConnections())
            serve(static_cast<QSslSocket *>(m_server.nextPendingConnection()));
    });
}

bool HttpsTestServer::start()
{
    const QString dir = m_dir.path();
    // Signing a request with x509 does not copy extensions from it by default, so the names come
    // from this file. They cover the host that base uses.
    QFile extensions(dir + u"/server.ext"_s);
    if (!extensions.open(QIODevice::WriteOnly))
        return false;
    extensions.write("subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    extensions.close();
    // The order matters: the third command signs server.csr with the ca.pem and ca.key of the
    // first. -nodes leaves the keys unencrypted, so they load without a passphrase.
    const bool made =
        openssl({u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:prime256v1"_s,
                 u"-nodes"_s, u"-days"_s, u"2"_s, u"-subj"_s, u"/CN=Throwaway test CA"_s, u"-keyout"_s, u"ca.key"_s,
                 u"-out"_s, u"ca.pem"_s},
                dir)
        && openssl({u"req"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:prime256v1"_s, u"-nodes"_s,
                    u"-subj"_s, u"/CN=localhost"_s, u"-keyout"_s, u"server.key"_s, u"-out"_s, u"server.csr"_s},
                   dir)
        && openssl({u"x509"_s, u"-req"_s, u"-in"_s, u"server.csr"_s, u"-CA"_s, u"ca.pem"_s, u"-CAkey"_s, u"ca.key"_s,
                    u"-CAcreateserial"_s, u"-days"_s, u"2"_s, u"-extfile"_s, u"server.ext"_s, u"-out"_s,
                    u"server.pem"_s},
                   dir);
    if (!made)
        return false;

    m_ca = QSslCertificate::fromData(readFile(dir + u"/ca.pem"_s));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(QSslCertificate::fromData(readFile(dir + u"/server.pem"_s)));
    tls.setPrivateKey(QSslKey(readFile(dir + u"/server.key"_s), QSsl::Ec));
    // Clients are not asked for a certificate of their own.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(tls);
    // No port is given, so the system picks a free one, which base reads back.
    return !m_ca.isEmpty() && m_server.listen(QHostAddress::LocalHost);
}

QUrl HttpsTestServer::base() const
{
    return QUrl(u"https://localhost:%1"_s.arg(m_server.serverPort()));
}

void HttpsTestServer::serve(QSslSocket *socket)
{
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QSslSocket::readyRead, socket, [this, socket] {
        // Wait for the whole head; these requests have no body.
        QByteArray head = socket->property("head").toByteArray() + socket->readAll();
        // The head may arrive in pieces, so what came so far is kept on the socket between
        // signals.
        socket->setProperty("head", head);
        if (!head.contains("\r\n\r\n") || socket->property("answered").toBool())
            return;
        socket->setProperty("answered", true);
        // For "GET /a?b=1 HTTP/1.1" the second word, "/a?b=1", is the key: a query string is part
        // of the path here.
        const QList<QByteArray> lines = head.left(head.indexOf("\r\n\r\n")).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        const QString path = QString::fromLatin1(requestLine.value(1));
        m_requests.append(path);
        // Repeated requests add to m_requests, but here the latest headers replace the earlier
        // ones.
        m_headers.insert(path, lines.mid(1));

        const Answer answer = m_answers.value(path, Answer{.status = 404, .body = "not found", .headers = {}});
        // A silent path is already recorded by now, so a test can count the request while the
        // socket stays open.
        if (answer.silent)
            return;
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " Status\r\n";
        for (const auto &[name, value] : answer.headers)
            reply += name + ": " + value + "\r\n";
        reply +=
            "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n" + answer.body;
        socket->write(reply);
        // Closes only after the pending reply is written; the disconnected signal then deletes the
        // socket.
        socket->disconnectFromHost();
    });
}
