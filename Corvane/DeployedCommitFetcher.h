#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <optional>

// Reads the marker file in which the preview app records the commit it last
// deployed for a branch. A marker either proves a commit or says nothing:
// every failure (network, status, content) is simply no commit.
class DeployedCommitFetcher
{
public:
    struct Options {
        QUrl base; // scheme and host the markers live on
        QList<QSslCertificate> extraCaCertificates; // trusted on top of the system's
        std::chrono::milliseconds timeLimit{15'000}; // for the whole request, not just silence
    };

    DeployedCommitFetcher();
    explicit DeployedCommitFetcher(Options options);

    // The deployed commit: exactly 40 lower-case hexadecimal digits.
    [[nodiscard]] QCoro::Task<std::optional<QString>> fetch(QString branch) const;

private:
    Options m_options;
};
