#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace Json {
class Object;
}

struct PRComment {
    struct Author {
        QString login; // bots may end in "[bot]"
        static Author fromJson(const Json::Object &object);
    };

    std::optional<Author> author; // a comment without one is never trusted
    QString body;
    std::optional<QString> updatedAt; // compared as text, never parsed

    static PRComment fromJson(const Json::Object &object);
};

// The pull-request view, asked for exactly the fields in `jsonFields`.
struct PRDetail {
    static constexpr const char *jsonFields = "title,url,number,headRefOid,state,isDraft,comments,createdAt,updatedAt";

    QString title;
    QString url;
    qint64 number = 0;
    QString headRefOid;
    QString state; // "OPEN" while open
    bool isDraft = false;
    QList<PRComment> comments; // in GitHub's order
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;

    static PRDetail fromJson(const Json::Object &object);
    static PRDetail fromJson(const QByteArray &bytes);
};
