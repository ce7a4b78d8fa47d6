// The text operations the resolver ties previews with. Comment bodies and
// check output are written by others, so the link patterns run on RE2, whose
// matching time is linear in the text by construction.
#include "PreviewResolver.h"

#include "FixedValues.h"
#include "SafeLink.h"

#include <QSet>

#include <re2/re2.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>

using namespace Qt::Literals::StringLiterals;

namespace PreviewResolver {

namespace {

// The link patterns as they are usually written, in the ICU / Perl dialect.
constexpr std::string_view previewLabel = R"((?:Production(?:\s+Preview)?|Preview(?:\s+Deployment)?|Open\s+Preview))";

// An HTML anchor whose text names a preview.
std::string anchorPattern()
{
    return std::string(R"((?is)<a\b[^>]*href\s*=\s*["']([^"']+)["'][^>]*>\s*(?:<[^>]+>\s*)*)")
           + std::string(previewLabel) + R"(\s*(?:</[^>]+>\s*)*</a>)";
}

// A Markdown link whose label names a preview.
std::string markdownPattern()
{
    return std::string(R"((?i)\[)") + std::string(previewLabel) + R"(\]\((https://[^\s)]+)\))";
}

// A bare link to the preview app: the whole match is the link.
std::string bareAppLinkPattern()
{
    const std::string host = FixedValues::previewAppHost.toString().toStdString();
    return "https://" + RE2::QuoteMeta(host) + R"(/set-test-manifest[^\s<>"')]+)";
}

// How the word boundary after "<a" is written for RE2 (see forRe2).
enum class Boundary {
    Exact, // one character that is neither a word character nor ">"
    Known, // any character: the match around it is already known to be exact
};

// RE2 reads two escapes differently from the patterns' home dialect: its \s
// is ASCII only, so it becomes the Unicode White_Space set; and its \b knows
// only ASCII words. Our one \b follows "<a", where "href" must come later, so
// it equals one character that is neither a word character nor ">".
std::string forRe2(std::string_view pattern, Boundary boundary)
{
    constexpr std::string_view whiteSpace = R"(\t\n\x{0B}\f\r\x{85}\p{Z})";
    std::string translated;
    bool inClass = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\\' && i + 1 < pattern.size()) {
            const char escaped = pattern[++i];
            if (escaped == 's') {
                translated += inClass ? std::string(whiteSpace) : "[" + std::string(whiteSpace) + "]";
            } else if (escaped == 'b') {
                Q_ASSERT(translated.ends_with("<a"));
                translated += boundary == Boundary::Exact ? R"([^\p{L}\p{N}_>])" : "(?s:.)";
            } else {
                translated += c;
                translated += escaped;
            }
            continue;
        }
        if (c == '[')
            inClass = true;
        else if (c == ']')
            inClass = false;
        translated += c;
    }
    return translated;
}

std::unique_ptr<const RE2> compile(const std::string &pattern)
{
    RE2::Options options;
    options.set_log_errors(false);
    // Room for the DFA on megabyte-sized texts; beyond it RE2 falls back to
    // its (still linear) NFA.
    options.set_max_mem(64 << 20);
    return std::make_unique<const RE2>(pattern, options);
}

// Each pattern runs in two steps. `finder` locates whole matches with RE2's
// DFA alone; `extractor` then reads the link out of one match, with RE2's
// far slower engine for groups. The exact word boundary is a large Unicode
// class that would make extraction slower still, and within a match already
// found it can only be the character that is there, so the extractor takes
// any character in its place. A pattern without a group is its link whole
// and needs no extractor.
struct LinkPattern {
    std::unique_ptr<const RE2> finder;
    std::unique_ptr<const RE2> extractor;

    explicit LinkPattern(const std::string &pattern)
        : finder(compile(forRe2(pattern, Boundary::Exact)))
    {
        if (finder->NumberOfCapturingGroups() > 0)
            extractor = compile(forRe2(pattern, Boundary::Known));
    }

    // Appends the link of every match to `found`, left to right.
    template<typename Found>
    void scan(re2::StringPiece text, Found &&found) const
    {
        if (!finder->ok() || (extractor && !extractor->ok()))
            return;
        re2::StringPiece match;
        re2::StringPiece link;
        std::size_t position = 0;
        while (position < text.size() && finder->Match(text, position, text.size(), RE2::UNANCHORED, &match, 1)) {
            if (!extractor)
                found(match);
            else if (RE2::FullMatch(match, *extractor, &link))
                found(link);
            position = static_cast<std::size_t>(match.data() + match.size() - text.data());
        }
    }
};

// Compiled once; RE2 objects are safe to share between threads.
const std::array<LinkPattern, 3> &patterns()
{
    static const std::array<LinkPattern, 3> compiled{
        LinkPattern(anchorPattern()),
        LinkPattern(markdownPattern()),
        LinkPattern(bareAppLinkPattern()),
    };
    return compiled;
}

const QStringList commitItemNames{u"sha"_s, u"commit"_s, u"commitsha"_s, u"testsha"_s, u"headsha"_s};

bool isPreviewAppManifest(const UrlParts &url)
{
    return url.host() == FixedValues::previewAppHost && url.decodedPath() == "/set-test-manifest"_L1;
}

bool isBranchName(const QString &value)
{
    if (value.isEmpty() || value.size() > 200)
        return false;
    return std::all_of(value.begin(), value.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
               || c == u'-';
    });
}

// quenlarBranch's rule, for a link SafeLink::https accepted.
std::optional<QString> branchOf(const UrlParts &url)
{
    if (!isPreviewAppManifest(url))
        return std::nullopt;
    const auto items = url.queryItems();
    if (!items)
        return std::nullopt;
    std::optional<QString> branch;
    int branchItems = 0;
    for (const auto &item : *items) {
        if (item.name == "testSha"_L1)
            return std::nullopt;
        if (item.name == "testBranch"_L1) {
            ++branchItems;
            branch = item.value;
        }
    }
    if (branchItems != 1 || !branch || !isBranchName(*branch))
        return std::nullopt;
    return branch;
}

// containsHeadSHA's rule, for a commit of 40 characters.
bool namesCommit(const UrlParts &url, const QString &sha)
{
    const QString wanted = sha.toLower();
    const auto items = url.queryItems().value_or(QList<UrlParts::QueryItem>{});
    const bool queryNamesCommit = std::any_of(items.begin(), items.end(), [&](const UrlParts::QueryItem &item) {
        return item.value && commitItemNames.contains(item.name.toLower()) && item.value->toLower() == wanted;
    });
    if (isPreviewAppManifest(url)) {
        // A link that also names a branch is tied through the branch's marker.
        const bool namesBranch = std::any_of(
            items.begin(), items.end(), [](const UrlParts::QueryItem &item) { return item.name == "testBranch"_L1; });
        return queryNamesCommit && !namesBranch;
    }
    if (queryNamesCommit)
        return true;
    const QStringList segments = url.pathSegments();
    return std::any_of(segments.begin(), segments.end(),
                       [&](const QString &segment) { return segment.toLower() == wanted; });
}

} // namespace

QStringList previewLinks(const QString &text)
{
    QString decoded = text;
    decoded.replace("&amp;"_L1, "&"_L1).replace("&quot;"_L1, "\""_L1);
    const std::string utf8 = decoded.toStdString();

    QStringList links;
    QSet<QString> seen;
    for (const LinkPattern &pattern : patterns()) {
        pattern.scan(utf8, [&](re2::StringPiece captured) {
            const QString candidate = QString::fromUtf8(captured.data(), static_cast<qsizetype>(captured.size()));
            if (!seen.contains(candidate) && SafeLink::https(candidate)) {
                seen.insert(candidate);
                links.append(candidate);
            }
        });
    }
    return links;
}

bool isTrustedBot(const std::optional<QString> &login, const QString &configured)
{
    if (!login)
        return false;
    const auto normalised = [](const QString &name) {
        QString lower = name.toLower();
        if (lower.endsWith("[bot]"_L1))
            lower.chop(5);
        return lower;
    };
    return normalised(*login) == normalised(configured);
}

std::optional<QString> quenlarBranch(const QString &link)
{
    const auto url = SafeLink::https(link);
    return url ? branchOf(*url) : std::nullopt;
}

bool containsHeadSHA(const QString &link, const QString &sha)
{
    if (sha.size() != 40)
        return false;
    const auto url = UrlParts::parse(link);
    return url && namesCommit(*url, sha);
}

bool isTiedToHead(const QString &link, const QString &head, const DeployedBranches &deployedBranches)
{
    const auto url = UrlParts::parse(link);
    if (!url)
        return false;
    if (head.size() == 40 && namesCommit(*url, head))
        return true;
    if (!SafeLink::isHttps(*url))
        return false;
    const auto branch = branchOf(*url);
    if (!branch)
        return false;
    const auto deployed = deployedBranches.constFind(*branch);
    return deployed != deployedBranches.cend() && *deployed == head;
}

} // namespace PreviewResolver
