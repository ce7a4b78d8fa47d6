#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

// A small HTTPS server on 127.0.0.1 with a certificate authority made for
// this run only. Answers GET requests by path from a table and counts them.
class HttpsTestServer : public QObject
{
    Q_OBJECT

public:
    struct Answer {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        bool silent = false; // accept the request but never answer
    };

    HttpsTestServer();

    // False when the certificates could not be made or the port not opened.
    [[nodiscard]] bool start();
    [[nodiscard]] QUrl base() const; // https://localhost:PORT
    [[nodiscard]] const QList<QSslCertificate> &caCertificates() const { return m_ca; }

    void answer(const QString &path, const Answer &answer) { m_answers.insert(path, answer); }
    [[nodiscard]] int requestCount(const QString &path) const { return m_requests.count(path); }
    [[nodiscard]] const QList<QString> &requests() const { return m_requests; }
    [[nodiscard]] QList<QByteArray> headersOf(const QString &path) const { return m_headers.value(path); }

private:
    void serve(QSslSocket *socket);

    QTemporaryDir m_dir;
    QList<QSslCertificate> m_ca;
    QSslServer m_server;
    QHash<QString, Answer> m_answers;
    QList<QString> m_requests;
    QHash<QString, QList<QByteArray>> m_headers;
};
