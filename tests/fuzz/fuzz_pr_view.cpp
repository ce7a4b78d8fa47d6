// The pull-request view: gh's output, comments written by anyone. Decoding
// fails only as a DecodingError. The decoded view is then resolved as if the
// completion check had succeeded on its head commit and every branch preview
// the trusted bot links were deployed at that commit, which gives the
// comments every chance to make the card ready. A ready card must carry an
// HTTPS preview link that the trusted bot posted and that is tied to the head
// commit; any other card carries no preview link. The record the card is
// made of crosses to the window as JSON and must arrive unchanged.
#include "FuzzCheck.h"

#include "DecodingError.h"
#include "PRDetail.h"
#include "PreviewResolver.h"
#include "SafeLink.h"
#include "WatchedPR.h"
#include "WatcherSettings.h"

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

bool postedByTrustedBot(const PRDetail &detail, const QString &link, const WatcherSettings &settings)
{
    for (const PRComment &comment : detail.comments) {
        if (comment.author && PreviewResolver::isTrustedBot(comment.author->login, settings.botLogin)
            && PreviewResolver::previewLinks(comment.body).contains(link))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::optional<PRDetail> detail;
    try {
        detail = PRDetail::fromJson(Fuzz::bytes(data, size));
    } catch (const DecodingError &) {
        return 0;
    }

    const WatcherSettings settings;
    const QString &head = detail->headRefOid;
    const QList<CheckRun> succeeded{{
        .id = 1,
        .name = settings.completionCheck,
        .head_sha = head,
        .status = u"completed"_s,
        .conclusion = u"success"_s,
        .html_url = std::nullopt,
        .started_at = std::nullopt,
        .output = std::nullopt,
    }};
    PreviewResolver::DeployedBranches deployed;
    for (const PRComment &comment : detail->comments) {
        for (const QString &link : PreviewResolver::previewLinks(comment.body)) {
            if (const auto branch = PreviewResolver::quenlarBranch(link))
                deployed.insert(*branch, head);
        }
    }

    const WatchedPR record = PreviewResolver::resolve(*detail, succeeded, settings, deployed);

    const bool open = detail->state.toUpper() == "OPEN"_L1;
    if (!open)
        FUZZ_CHECK(record.state == PreviewState::closed);
    else if (detail->isDraft)
        FUZZ_CHECK(record.state == PreviewState::draft);
    else
        FUZZ_CHECK(record.state == PreviewState::ready || record.state == PreviewState::unverified);
    FUZZ_CHECK((record.state == PreviewState::ready) == record.previewURL.has_value());
    if (record.state == PreviewState::ready) {
        const QString &link = *record.previewURL;
        FUZZ_CHECK(record.actionURL == link);
        FUZZ_CHECK(SafeLink::https(link).has_value());
        FUZZ_CHECK(postedByTrustedBot(*detail, link, settings));
        const auto branch = PreviewResolver::quenlarBranch(link);
        FUZZ_CHECK(PreviewResolver::containsHeadSHA(link, head) || (branch && deployed.contains(*branch)));
    } else {
        FUZZ_CHECK(record.actionURL == detail->url);
    }
    FUZZ_CHECK(record.title == WatchedPR::capped(detail->title));
    FUZZ_CHECK(record.title.size() <= WatchedPR::textLimit);
    FUZZ_CHECK(record.repository.size() <= WatchedPR::textLimit);
    FUZZ_CHECK(record.headSHA == head);

    FUZZ_CHECK(WatchedPR::fromJson(record.toJson()) == record);
    return 0;
}
