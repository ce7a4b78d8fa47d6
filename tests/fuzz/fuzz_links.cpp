// Links: pasted by the user, or taken from GitHub's replies and from comments.
// An accepted link keeps its text, and its parts are that text cut apart
// (scheme, authority, path, query, then only a fragment). An HTTPS link has
// the scheme and a host. A pull-request link's canonical form is itself a
// canonical link, the same again when canonicalised (the store compares
// these forms to tell pull requests apart), and names its repository in
// lower case.
#include "FuzzCheck.h"

#include "FixedValues.h"
#include "SafeLink.h"
#include "UrlParts.h"

using namespace Qt::Literals::StringLiterals;

namespace {

QString reassembled(const UrlParts &url)
{
    QString text;
    if (url.scheme())
        text += *url.scheme() + u':';
    if (url.host()) {
        text += u"//"_s + *url.host();
        if (url.port())
            text += u':' + *url.port();
    }
    text += url.path();
    if (url.query())
        text += u'?' + *url.query();
    return text;
}

void checkParts(const QString &text)
{
    const auto url = UrlParts::parse(text);
    if (!url)
        return;
    FUZZ_CHECK(url->text() == text);
    const QString start = reassembled(*url);
    FUZZ_CHECK(text.startsWith(start));
    FUZZ_CHECK(text.size() == start.size() || text[start.size()] == u'#');
}

void checkHttps(const QString &text)
{
    const auto url = SafeLink::https(text);
    if (!url)
        return;
    FUZZ_CHECK(url->text() == text);
    FUZZ_CHECK(url->scheme()->compare("https"_L1, Qt::CaseInsensitive) == 0);
    FUZZ_CHECK(!url->host()->isEmpty());
}

void checkPullRequest(const QString &text)
{
    const auto canonical = SafeLink::canonicalPR(text);
    if (!canonical)
        return;
    FUZZ_CHECK(canonical->startsWith(u"https://"_s + FixedValues::gitHubWebHost + u'/'));
    FUZZ_CHECK(SafeLink::https(*canonical).has_value());
    FUZZ_CHECK(SafeLink::canonicalPR(*canonical) == canonical);
    const auto repository = SafeLink::repository(*canonical);
    FUZZ_CHECK(repository.has_value());
    FUZZ_CHECK(*repository == repository->toLower());
    FUZZ_CHECK(repository->count(u'/') == 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(Fuzz::bytes(data, size));
    checkParts(text);
    checkHttps(text);
    checkPullRequest(text);
    return 0;
}
