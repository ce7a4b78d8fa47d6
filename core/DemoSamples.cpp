/*
 * Builds a fixed list of made-up pull requests: one ready, one building, one failed. Every time in
 * it is an offset from the `now` passed in, so the clock is not read here and equal arguments give
 * equal samples.
 */
#include "DemoSamples.h"

#include "FixedValues.h"

using namespace Qt::Literals::StringLiterals;

QList<WatchedPR> DemoSamples::at(const QDateTime &now)
{
    const QString repository = u"https://"_s + FixedValues::gitHubWebHost + u"/example/product/pull/"_s;
    // The 128 in this path is the first sample's number; change both together.
    const QString preview = u"https://"_s + FixedValues::sampleLinkHost + u"/example/product/128/"_s;
    // Offsets are in seconds: the first sample was created 259200 s (three days) and updated 1800
    // s (half an hour) before `now`. Only the ready sample has a previewURL, the same link as its
    // action; the other two actions lead to the pull request's own address.
    return {
        {.title = u"Make the new onboarding feel effortless"_s,
         .url = repository + u"128"_s,
         .number = 128,
         .repository = u"example/product"_s,
         .headSHA = u"a1b2c3d"_s + QString(33, u'0'),
         .state = PreviewState::ready,
         .explanation = u"Preview verified for the latest commit."_s,
         .actionTitle = u"Open preview"_s,
         .actionURL = preview,
         .previewURL = preview,
         .checkedAt = now,
         .createdAt = now.addSecs(-259200),
         .updatedAt = now.addSecs(-1800)},
        {.title = u"A clearer view of your weekly activity"_s,
         .url = repository + u"131"_s,
         .number = 131,
         .repository = u"example/product"_s,
         .headSHA = u"d4e5f6a"_s,
         .state = PreviewState::building,
         .explanation = u"A new preview is being prepared for the latest commit."_s,
         .actionTitle = u"View build"_s,
         .actionURL = repository + u"131"_s,
         .previewURL = std::nullopt,
         .checkedAt = now,
         .createdAt = now.addSecs(-86400),
         .updatedAt = now.addSecs(-600)},
        {.title = u"Polish the workspace switcher"_s,
         .url = repository + u"126"_s,
         .number = 126,
         .repository = u"example/product"_s,
         .headSHA = u"b7c8d9e"_s,
         .state = PreviewState::failed,
         .explanation = u"The preview check failed. Open the build to see what needs attention."_s,
         .actionTitle = u"View failed build"_s,
         .actionURL = repository + u"126"_s,
         .previewURL = std::nullopt,
         .checkedAt = now,
         .createdAt = now.addSecs(-432000),
         .updatedAt = now.addSecs(-7200)},
    };
}
