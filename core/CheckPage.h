#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace Json {
class Object;
}

struct CheckRun {
    struct Output {
        std::optional<QString> summary;
        std::optional<QString> text;
        static Output fromJson(const Json::Object &object);
    };

    qint64 id = 0; // breaks ties between runs
    QString name;
    QString head_sha;
    QString status; // "completed" once finished, in any letter case
    std::optional<QString> conclusion; // absent while running
    std::optional<QString> html_url;
    std::optional<QString> started_at; // compared as text, never parsed
    std::optional<Output> output;

    static CheckRun fromJson(const Json::Object &object);
};

// One page of the check-runs reply.
struct CheckPage {
    QList<CheckRun> check_runs;

    static CheckPage fromJson(const Json::Object &object);
    static CheckPage fromJson(const QByteArray &bytes);
    // Every page of a paginated reply: pages printed back to back, or one
    // array of pages.
    static QList<CheckPage> pagesFromJson(const QByteArray &bytes);
};
