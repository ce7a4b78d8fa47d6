// The check runs: every page that `gh api --paginate` printed, back to back or
// as one array. Reading fails only as a DecodingError, and the pages read
// are the same whichever of the two ways they are written out again. The
// runs are then resolved for an open pull request whose head and completion
// check are those of the first run: a card is ready only when that check
// succeeded on the head commit, and then carries an HTTPS preview link found
// in a run's own output; any card's action opens either the pull request or
// an HTTPS page of the run.
#include "FuzzCheck.h"

#include "CheckPage.h"
#include "DecodingError.h"
#include "PRDetail.h"
#include "PreviewResolver.h"
#include "SafeLink.h"
#include "WatchedPR.h"
#include "WatcherSettings.h"
#include "support/GhReplies.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

QJsonObject encoded(const CheckPage &page)
{
    QJsonArray runs;
    for (const CheckRun &run : page.check_runs) {
        std::optional<GhReplies::Output> output;
        if (run.output)
            output = GhReplies::Output{.summary = GhReplies::optionalText(run.output->summary),
                                       .text = GhReplies::optionalText(run.output->text)};
        runs.append(GhReplies::checkRun({.id = run.id,
                                         .name = run.name,
                                         .headSha = run.head_sha,
                                         .status = run.status,
                                         .conclusion = GhReplies::optionalText(run.conclusion),
                                         .htmlUrl = GhReplies::optionalText(run.html_url),
                                         .startedAt = GhReplies::optionalText(run.started_at),
                                         .output = output}));
    }
    return GhReplies::checkPage(runs);
}

QByteArray asArray(const QList<CheckPage> &pages)
{
    QJsonArray array;
    for (const CheckPage &page : pages)
        array.append(encoded(page));
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QByteArray asStream(const QList<CheckPage> &pages)
{
    QByteArray stream;
    for (const CheckPage &page : pages)
        stream += QJsonDocument(encoded(page)).toJson(QJsonDocument::Indented);
    return stream;
}

// The completion check's run on the head commit that succeeded.
bool succeededOnHead(const QList<CheckRun> &runs, const QString &head, const QString &completionCheck)
{
    return std::any_of(runs.begin(), runs.end(), [&](const CheckRun &run) {
        return run.head_sha == head && run.name.compare(completionCheck, Qt::CaseInsensitive) == 0
               && run.status.compare("completed"_L1, Qt::CaseInsensitive) == 0
               && run.conclusion.value_or(QString()).compare("success"_L1, Qt::CaseInsensitive) == 0;
    });
}

bool foundInOutput(const QList<CheckRun> &runs, const QString &link)
{
    for (const CheckRun &run : runs) {
        if (!run.output)
            continue;
        const QString text =
            QStringList{run.output->summary.value_or(QString()), run.output->text.value_or(QString())}.join(u'\n');
        if (PreviewResolver::previewLinks(text).contains(link))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QList<CheckPage> pages;
    try {
        pages = CheckPage::pagesFromJson(Fuzz::bytes(data, size));
    } catch (const DecodingError &) {
        return 0;
    }

    const QByteArray written = asArray(pages);
    FUZZ_CHECK(asArray(CheckPage::pagesFromJson(written)) == written);
    if (!pages.isEmpty())
        FUZZ_CHECK(asArray(CheckPage::pagesFromJson(asStream(pages))) == written);

    QList<CheckRun> runs;
    for (const CheckPage &page : pages)
        runs.append(page.check_runs);
    if (runs.isEmpty())
        return 0;

    WatcherSettings settings;
    settings.completionCheck = runs.front().name;
    const PRDetail detail{
        .title = u"Tidy the footer"_s,
        .url = u"https://github.com/example-org/site/pull/1"_s,
        .number = 1,
        .headRefOid = runs.front().head_sha,
        .state = u"OPEN"_s,
        .isDraft = false,
        .comments = {},
        .createdAt = std::nullopt,
        .updatedAt = std::nullopt,
    };
    const WatchedPR record = PreviewResolver::resolve(detail, runs, settings, {});

    FUZZ_CHECK(record.state != PreviewState::waiting);
    FUZZ_CHECK((record.state == PreviewState::ready) == record.previewURL.has_value());
    if (record.state == PreviewState::ready) {
        FUZZ_CHECK(record.actionURL == *record.previewURL);
        FUZZ_CHECK(SafeLink::https(*record.previewURL).has_value());
        FUZZ_CHECK(foundInOutput(runs, *record.previewURL));
        FUZZ_CHECK(succeededOnHead(runs, detail.headRefOid, settings.completionCheck));
    } else {
        FUZZ_CHECK(record.actionURL == detail.url || SafeLink::https(record.actionURL).has_value());
    }
    return 0;
}
