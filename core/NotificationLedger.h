#pragma once

#include "WatchedPR.h"

#include <QByteArray>
#include <QSet>
#include <QString>

// The keys of every alert already announced: one alert per pull request and
// commit, remembered across restarts. Keys are compared exactly and never
// expire.
struct NotificationLedger {
    QSet<QString> delivered;

    // A ready record with a commit and a preview link whose key is new.
    [[nodiscard]] bool shouldNotify(const WatchedPR &pullRequest) const;
    // Remembers the record's key, whatever its state.
    void record(const WatchedPR &pullRequest);

    // {"delivered":[...]} in compact form. Keys are written sorted so the
    // file does not churn between writes.
    [[nodiscard]] QByteArray toJson() const;
    // The whole file or nothing: a missing key or one non-string element
    // makes it unreadable (DecodingError). Repeated keys collapse.
    static NotificationLedger fromJson(const QByteArray &bytes);

    friend bool operator==(const NotificationLedger &, const NotificationLedger &) = default;
};
