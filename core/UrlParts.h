#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A URL split by RFC 3986's grammar over the raw text, without any repair:
// the host keeps its letter case and the text stays exactly as written, so
// rules can compare what the author of a link typed.
//
// Refused outright: empty text, spaces, control and non-ASCII characters,
// any of "<>\^`{|}, a malformed %-escape, an invalid scheme, host or port,
// and any user information ("@" in the authority): no link the program
// handles has a legitimate reason to carry credentials.
class UrlParts
{
public:
    struct QueryItem {
        QString name;
        std::optional<QString> value; // none for an item written without "="
        friend bool operator==(const QueryItem &, const QueryItem &) = default;
    };

    [[nodiscard]] static std::optional<UrlParts> parse(const QString &text);

    // The absolute form of an accepted link: its text, unchanged.
    [[nodiscard]] const QString &text() const { return m_text; }
    [[nodiscard]] const std::optional<QString> &scheme() const { return m_scheme; }
    // Present only when the link has an authority ("//..."); may be empty.
    [[nodiscard]] const std::optional<QString> &host() const { return m_host; }
    // Present when the authority names a port, even an empty one ("host:").
    [[nodiscard]] const std::optional<QString> &port() const { return m_port; }
    [[nodiscard]] const QString &path() const { return m_path; }
    [[nodiscard]] const std::optional<QString> &query() const { return m_query; }

    // The path with its %-escapes decoded.
    [[nodiscard]] QString decodedPath() const;
    // The pieces between slashes, each %-decoded; empty pieces are dropped.
    [[nodiscard]] QStringList pathSegments() const;
    // "&"-separated items split at their first "=", %-decoded, "+" kept as
    // it is. None when the link has no query at all.
    [[nodiscard]] std::optional<QList<QueryItem>> queryItems() const;

private:
    UrlParts() = default;

    QString m_text;
    std::optional<QString> m_scheme;
    std::optional<QString> m_host;
    std::optional<QString> m_port;
    QString m_path;
    std::optional<QString> m_query;
};
