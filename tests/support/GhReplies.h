#pragma once

// What gh prints for the three calls the client makes: the issue search
// (`gh api search/issues`), `gh pr view --json …` and one page of
// `gh api …/check-runs`. Every test, benchmark and fuzz harness that stands
// in for gh writes its replies with these, so the shape of a reply is known
// in one place. Each builder writes the keys the client reads; a caller that
// wants more of GitHub's keys inserts them into the object it gets back.
//
// An optional key is a QJsonValue: left Undefined the key is left out, Null
// writes null, as GitHub does for a key it has no value for.
//
// Only Qt Core is needed, so the benchmarks use this without the rest of the
// test support.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace GhReplies {

// One line, as gh prints a reply.
inline QByteArray compact(const QJsonObject &reply)
{
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

// A text for fake-gh's "stdout".
inline QString text(const QJsonObject &reply)
{
    return QString::fromUtf8(compact(reply));
}

// A decoded optional text written back: none leaves the key out.
inline QJsonValue optionalText(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Undefined);
}

namespace detail {

inline void insertUnlessUndefined(QJsonObject &object, const QString &key, const QJsonValue &value)
{
    if (!value.isUndefined())
        object.insert(key, value);
}

} // namespace detail

// One item of the issue search.
struct SearchItem {
    QString title;
    QString url; // html_url
    qint64 number = 0;
    QJsonValue createdAt = QJsonValue::Undefined;
    QJsonValue updatedAt = QJsonValue::Undefined;
};

inline QJsonObject searchItem(const SearchItem &item)
{
    QJsonObject object{{QStringLiteral("title"), item.title},
                       {QStringLiteral("html_url"), item.url},
                       {QStringLiteral("number"), item.number}};
    detail::insertUnlessUndefined(object, QStringLiteral("created_at"), item.createdAt);
    detail::insertUnlessUndefined(object, QStringLiteral("updated_at"), item.updatedAt);
    return object;
}

// `total` defaults to the number of items; GitHub's may be larger.
inline QJsonObject searchPage(const QJsonArray &items, std::optional<qint64> total = std::nullopt,
                              bool incomplete = false)
{
    return {{QStringLiteral("total_count"), total.value_or(items.size())},
            {QStringLiteral("incomplete_results"), incomplete},
            {QStringLiteral("items"), items}};
}

// One comment of `gh pr view`, as gh prints it.
inline QJsonObject comment(const QString &login, const QString &body,
                           const QString &createdAt = QStringLiteral("2024-05-01T12:00:00Z"))
{
    return {{QStringLiteral("author"), QJsonObject{{QStringLiteral("login"), login}}},
            {QStringLiteral("body"), body},
            {QStringLiteral("createdAt"), createdAt}};
}

// `gh pr view URL --json title,url,number,headRefOid,state,isDraft,comments,createdAt,updatedAt`.
struct PullRequest {
    QString title;
    QString url;
    qint64 number = 0;
    QString headRefOid;
    QString state = QStringLiteral("OPEN");
    bool isDraft = false;
    QJsonArray comments = {};
    QJsonValue createdAt = QJsonValue::Undefined;
    QJsonValue updatedAt = QJsonValue::Undefined;
};

inline QJsonObject prView(const PullRequest &pull)
{
    QJsonObject object{{QStringLiteral("title"), pull.title},      {QStringLiteral("url"), pull.url},
                       {QStringLiteral("number"), pull.number},    {QStringLiteral("headRefOid"), pull.headRefOid},
                       {QStringLiteral("state"), pull.state},      {QStringLiteral("isDraft"), pull.isDraft},
                       {QStringLiteral("comments"), pull.comments}};
    detail::insertUnlessUndefined(object, QStringLiteral("createdAt"), pull.createdAt);
    detail::insertUnlessUndefined(object, QStringLiteral("updatedAt"), pull.updatedAt);
    return object;
}

// A check run's output.
struct Output {
    QJsonValue summary = QJsonValue::Undefined;
    QJsonValue text = QJsonValue::Undefined;
};

// One run of a check-runs page.
struct CheckRun {
    qint64 id = 1;
    QString name;
    QString headSha;
    QString status = QStringLiteral("completed");
    QJsonValue conclusion = QJsonValue::Undefined; // left out while running
    QJsonValue htmlUrl = QJsonValue::Undefined;
    QJsonValue startedAt = QJsonValue::Undefined;
    std::optional<Output> output = std::nullopt;
};

inline QJsonObject checkRun(const CheckRun &run)
{
    QJsonObject object{{QStringLiteral("id"), run.id},
                       {QStringLiteral("name"), run.name},
                       {QStringLiteral("head_sha"), run.headSha},
                       {QStringLiteral("status"), run.status}};
    detail::insertUnlessUndefined(object, QStringLiteral("conclusion"), run.conclusion);
    detail::insertUnlessUndefined(object, QStringLiteral("html_url"), run.htmlUrl);
    detail::insertUnlessUndefined(object, QStringLiteral("started_at"), run.startedAt);
    if (run.output) {
        QJsonObject output;
        detail::insertUnlessUndefined(output, QStringLiteral("summary"), run.output->summary);
        detail::insertUnlessUndefined(output, QStringLiteral("text"), run.output->text);
        object.insert(QStringLiteral("output"), output);
    }
    return object;
}

// `total` defaults to the number of runs; with several pages it is all of them.
inline QJsonObject checkPage(const QJsonArray &runs, std::optional<qint64> total = std::nullopt)
{
    return {{QStringLiteral("total_count"), total.value_or(runs.size())}, {QStringLiteral("check_runs"), runs}};
}

} // namespace GhReplies
