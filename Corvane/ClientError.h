#pragma once

#include <QString>

#include <stdexcept>

// A failure whose message is written for the user and shown unchanged.
class ClientError : public std::runtime_error
{
public:
    explicit ClientError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }

    [[nodiscard]] QString message() const { return QString::fromUtf8(what()); }

    // The texts the GitHub client raises.
    static ClientError cliMissing();
    static ClientError timedOut();
    static ClientError signInNeeded();
    static ClientError rateLimited();
    static ClientError requestFailed();
    static ClientError notAPullRequest();
    // The texts of adding a pull request by its link.
    static ClientError pasteFullLink();
    static ClientError waitForCurrentCheck();
};
