/*
 * Builds the ready and the test alert as plain values and posts nothing itself; the identifier
 * settles which earlier alert a new one replaces.
 */
#include "Notifications.h"

using namespace Qt::Literals::StringLiterals;

Notifications::Alert Notifications::readyAlert(const WatchedPR &pullRequest)
{
    // Without a preview address, a click opens the pull request itself.
    return {
        .identifier = pullRequest.notificationKey(),
        .title = u"Preview ready to review"_s,
        .body = pullRequest.repository + u" #"_s + QString::number(pullRequest.number) + u": "_s + pullRequest.title,
        .link = pullRequest.previewURL.value_or(pullRequest.url),
    };
}

Notifications::Alert Notifications::testAlert()
{
    return {
        .identifier = u"notification-test"_s,
        .title = u"You’re all set"_s,
        .body = u"You’ll hear from Tovrin when a new preview is ready."_s,
        .link = std::nullopt,
    };
}
