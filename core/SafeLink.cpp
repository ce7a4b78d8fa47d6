/*
 * Narrows link text step by step: UrlParts splits it, https adds the scheme and host test, and the
 * two pull-request readers start from https and share one path matcher. canonicalPR then rebuilds
 * the address from its parts, so links to one pull request that differ in letter case, query or
 * fragment become equal strings; repository only reads the path.
 */
#include "SafeLink.h"

#include "FixedValues.h"

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace SafeLink {

namespace {

bool isAsciiLetterOrDigit(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// Every character is an ASCII letter, a digit or one of `extra`; not empty.
bool consistsOf(QStringView text, QStringView extra)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (!isAsciiLetterOrDigit(c) && !extra.contains(c))
            return false;
    }
    return true;
}

// A base-10 integer of ASCII digits with an optional sign, within 64 bits.
std::optional<qint64> pullNumber(QStringView text)
{
    const bool negative = text.startsWith(u'-');
    const QStringView digits = negative || text.startsWith(u'+') ? text.sliced(1) : text;
    if (digits.isEmpty())
        return std::nullopt;
    // Accumulate towards the negative side, which holds one more value.
    qint64 value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        // Tested before multiplying, since signed overflow is undefined. For digit 8 the bound is
        // (min + 8) / 10 = -922337203685477580, and from exactly that value the next step lands on
        // min; for digit 9 the bound is one higher, so the same value is refused.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The lowest value has no positive counterpart, so "9223372036854775808" is refused here
        // while the same digits after a minus sign are returned.
        if (value == std::numeric_limits<qint64>::min())
            return std::nullopt;
        value = -value;
    }
    return value;
}

struct PullRequestPath {
    QString owner;
    QString name;
    qint64 number;
};

// owner/name/pull/number, nothing more and nothing less.
std::optional<PullRequestPath> pullRequestPath(const UrlParts &url)
{
    // Empty pieces are gone before the count, so "/o/n/pull/7/" still has four segments, while
    // "/o/n/pull/7/files" has five and fails.
    const QStringList segments = url.pathSegments();
    if (segments.size() != 4 || segments[2] != "pull"_L1)
        return std::nullopt;
    const auto number = pullNumber(segments[3]);
    if (!number)
        return std::nullopt;
    return PullRequestPath{segments[0], segments[1], *number};
}

} // namespace

std::optional<UrlParts> https(const QString &text)
{
    auto url = UrlParts::parse(text);
    if (!url || !isHttps(*url))
        return std::nullopt;
    return url;
}

bool isHttps(const UrlParts &url)
{
    return url.scheme() && url.scheme()->compare("https"_L1, Qt::CaseInsensitive) == 0 && url.host()
           && !url.host()->isEmpty();
}

std::optional<QString> canonicalPR(const QString &text)
{
    const auto url = https(text.trimmed());
    // The host can be dereferenced unchecked because https passes no link without one. An empty
    // port ("host:") counts as a port too and is refused.
    if (!url || url->host()->toLower() != FixedValues::gitHubWebHost || url->port())
        return std::nullopt;
    const auto path = pullRequestPath(*url);
    if (!path || path->number < 1)
        return std::nullopt;
    // The segments arrive %-decoded, so an escaped slash or space shows up here as itself and is
    // refused before it can enter the rebuilt address.
    if (!consistsOf(path->owner, u"_-") || !consistsOf(path->name, u"_.-"))
        return std::nullopt;
    return u"https://"_s + FixedValues::gitHubWebHost + u'/' + path->owner.toLower() + u'/' + path->name.toLower()
           + u"/pull/"_s + QString::number(path->number);
}

std::optional<QString> repository(const QString &pullRequestURL)
{
    const auto url = https(pullRequestURL);
    // The host must match letter for letter here, whereas canonicalPR lowers it first.
    if (!url || *url->host() != FixedValues::gitHubWebHost)
        return std::nullopt;
    const auto path = pullRequestPath(*url);
    if (!path)
        return std::nullopt;
    return path->owner + u'/' + path->name;
}

} // namespace SafeLink
