#pragma once

#include "PreviewState.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace Json {
class Object;
}

// One pull request as a card shows it. A value: each refresh replaces it whole.
// Every producer keeps `previewURL` present exactly when `state` is ready, and a
// ready record's `actionURL` equal to its `previewURL`.
struct WatchedPR {
    QString title;
    QString url; // as GitHub reports it; the record's identity
    qint64 number = 0;
    QString repository; // "owner/name", or "GitHub" when the url does not tell
    QString headSHA; // empty only in records built without an inspection
    PreviewState state = PreviewState::unavailable;
    QString explanation;
    QString actionTitle;
    QString actionURL;
    std::optional<QString> previewURL;
    QDateTime checkedAt;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;

    // GitHub's own limit on a title, and beyond any repository (an owner of
    // at most 39 characters and a name of at most 100) or check conclusion (a
    // short word). Every producer caps the text of a reply that it puts in
    // `title` or `repository` or quotes in `explanation` (capped), so no
    // reply, however long its texts, can make the views stall laying them out
    // or the alert carry them whole.
    static constexpr qsizetype textLimit = 256;
    // `text` when it fits; otherwise its start and "…", textLimit UTF-16
    // units in all at most, never ending in half a surrogate pair.
    [[nodiscard]] static QString capped(const QString &text);

    [[nodiscard]] const QString &id() const { return url; }
    // One alert is allowed per key: a new commit earns a new one.
    [[nodiscard]] QString notificationKey() const;

    // Display orders. Records without a creation time go last in both; equal
    // times fall back to the url in plain string order.
    static bool newestFirst(const WatchedPR &a, const WatchedPR &b);
    static bool oldestFirst(const WatchedPR &a, const WatchedPR &b);

    friend bool operator==(const WatchedPR &, const WatchedPR &) = default;

    // Dates are seconds since 2001-01-01T00:00:00Z; absent optionals are left out.
    [[nodiscard]] QByteArray toJson() const;
    static WatchedPR fromJson(const Json::Object &object);
    static WatchedPR fromJson(const QByteArray &bytes);
};
