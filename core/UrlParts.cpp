/*
 * Splits a link from left to right by shrinking one view over its text: scheme and authority come
 * off the front, fragment and query off the end, and the rest is the path. Characters and escapes
 * are checked once, before any splitting, and the later steps lean on that. Parts are stored as
 * written; the accessors decode on request and only after splitting, so an escaped separator stays
 * inside its piece.
 */
#include "UrlParts.h"

#include <QByteArray>

namespace {

bool isAlpha(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isHexDigit(QChar c)
{
    return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Characters a URL may not hold unescaped anywhere. Checked for every
// character of every candidate link, so kept to plain comparisons.
bool isForbidden(QChar c)
{
    const char16_t u = c.unicode();
    // Refusing everything from DEL upwards leaves accepted text pure ASCII, which is why
    // percentDecoded can convert it to Latin-1 without loss.
    if (u <= 0x20 || u >= 0x7F)
        return true;
    switch (u) {
    case u'"':
    case u'<':
    case u'>':
    case u'\\':
    case u'^':
    case u'`':
    case u'{':
    case u'|':
    case u'}':
        return true;
    default:
        return false;
    }
}

bool hasValidCharacters(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isForbidden(text[i]))
            return false;
        if (text[i] == u'%') {
            // The length test comes first so that a cut-off escape, such as the "%4" ending "a%4",
            // is refused without reading past the end.
            if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))
                return false;
            i += 2;
        }
    }
    return true;
}

// scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." )
bool isValidScheme(QStringView scheme)
{
    if (scheme.isEmpty() || !isAlpha(scheme.front()))
        return false;
    for (const QChar c : scheme) {
        if (!isAlpha(c) && !isDigit(c) && c != u'+' && c != u'-' && c != u'.')
            return false;
    }
    return true;
}

// reg-name = *( unreserved / pct-encoded / sub-delims ); the escapes were
// checked with the whole text.
bool isValidRegName(QStringView host)
{
    for (const QChar c : host) {
        if (!isAlpha(c) && !isDigit(c) && !QStringView(u"-._~%!$&'()*+,;=").contains(c))
            return false;
    }
    return true;
}

// IP-literal = "[" ( IPv6address / IPvFuture ) "]", checked loosely: the
// characters either form may use.
bool isValidIpLiteral(QStringView host)
{
    if (host.size() < 3 || host.front() != u'[' || host.back() != u']')
        return false;
    for (const QChar c : host.sliced(1, host.size() - 2)) {
        if (!isAlpha(c) && !isDigit(c) && !QStringView(u":.-._~!$&'()*+,;=").contains(c))
            return false;
    }
    return true;
}

// An empty port passes and no range is checked, so both "host:" and "host:99999" are accepted as
// authorities.
bool isValidPort(QStringView port)
{
    for (const QChar c : port) {
        if (!isDigit(c))
            return false;
    }
    return true;
}

QString percentDecoded(QStringView text)
{
    if (!text.contains(u'%'))
        return text.toString();
    // Escapes become bytes first and are then read together as UTF-8, so "%C3%A9" gives one "é".
    // Bytes that are not valid UTF-8 become replacement characters, not a failure.
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toLatin1()));
}

} // namespace

std::optional<UrlParts> UrlParts::parse(const QString &text)
{
    if (text.isEmpty() || !hasValidCharacters(text))
        return std::nullopt;

    UrlParts parts;
    parts.m_text = text;
    QStringView rest(text);

    // ^(([^:/?#]+):)?(//([^/?#]*))?([^?#]*)(\?([^#]*))?(#(.*))?
    const qsizetype schemeEnd = rest.indexOf(u':');
    if (schemeEnd > 0) {
        const QStringView candidate = rest.first(schemeEnd);
        // A colon after a slash, question mark or hash belongs to a later part, as in "/a:b",
        // which has no scheme. Otherwise the text before it must be a valid scheme: "1a:b" is
        // refused, not read as a path.
        if (!candidate.contains(u'/') && !candidate.contains(u'?') && !candidate.contains(u'#')) {
            if (!isValidScheme(candidate))
                return std::nullopt;
            parts.m_scheme = candidate.toString();
            rest = rest.sliced(schemeEnd + 1);
        }
    }

    if (rest.startsWith(u"//")) {
        rest = rest.sliced(2);
        qsizetype end = 0;
        while (end < rest.size() && rest[end] != u'/' && rest[end] != u'?' && rest[end] != u'#')
            ++end;
        QStringView authority = rest.first(end);
        rest = rest.sliced(end);
        if (authority.contains(u'@'))
            return std::nullopt;
        QStringView host = authority;
        const qsizetype colon = authority.lastIndexOf(u':');
        // The last colon starts a port only if no "]" follows it: "[::1]:80" splits into "[::1]"
        // and "80", while in plain "[::1]" the last colon is part of the address.
        if (colon >= 0 && !authority.sliced(colon).contains(u']')) {
            host = authority.first(colon);
            const QStringView port = authority.sliced(colon + 1);
            if (!isValidPort(port))
                return std::nullopt;
            parts.m_port = port.toString();
        }
        const bool bracketed = host.startsWith(u'[');
        if (bracketed ? !isValidIpLiteral(host) : !isValidRegName(host))
            return std::nullopt;
        parts.m_host = host.toString();
    }

    // The fragment is cut before the query is looked for, since it may hold a question mark
    // itself: "p#a?b" has no query. It is not stored as a part; only text() still shows it.
    const qsizetype fragmentStart = rest.indexOf(u'#');
    if (fragmentStart >= 0)
        rest = rest.first(fragmentStart);
    const qsizetype queryStart = rest.indexOf(u'?');
    if (queryStart >= 0) {
        parts.m_query = rest.sliced(queryStart + 1).toString();
        rest = rest.first(queryStart);
    }
    parts.m_path = rest.toString();
    return parts;
}

QString UrlParts::decodedPath() const
{
    return percentDecoded(m_path);
}

QStringList UrlParts::pathSegments() const
{
    QStringList segments;
    // Splitting comes before decoding: "a%2Fb/c" gives "a/b" and "c", where splitting the decoded
    // path would give three pieces.
    for (const QStringView piece : QStringView(m_path).split(u'/', Qt::SkipEmptyParts))
        segments.append(percentDecoded(piece));
    return segments;
}

std::optional<QList<UrlParts::QueryItem>> UrlParts::queryItems() const
{
    if (!m_query)
        return std::nullopt;
    QList<QueryItem> items;
    // A bare "?" gives an empty list; splitting the empty text would yield one nameless item.
    // Between two adjacent "&" such an item is kept.
    if (m_query->isEmpty())
        return items;
    for (const QStringView piece : QStringView(*m_query).split(u'&')) {
        const qsizetype equals = piece.indexOf(u'=');
        if (equals < 0)
            items.append({percentDecoded(piece), std::nullopt});
        else
            items.append({percentDecoded(piece.first(equals)), percentDecoded(piece.sliced(equals + 1))});
    }
    return items;
}
