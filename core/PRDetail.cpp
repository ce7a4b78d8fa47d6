/*
 * Turns the JSON of a pull-request view into records. Decoding runs from the view through its
 * comment list to each author, and the first missing or mistyped value throws, so no half-filled
 * record comes out.
 */
#include "PRDetail.h"

#include "Json.h"

using namespace Qt::Literals::StringLiterals;

PRComment::Author PRComment::Author::fromJson(const Json::Object &object)
{
    return {.login = object.required<QString>("login"_L1)};
}

PRComment PRComment::fromJson(const Json::Object &object)
{
    // A null author reads like an absent one, but an author object without a login fails the whole
    // view.
    return {
        .author = object.optional<Author>("author"_L1),
        .body = object.required<QString>("body"_L1),
        .updatedAt = object.optional<QString>("updatedAt"_L1),
    };
}

PRDetail PRDetail::fromJson(const Json::Object &object)
{
    return {
        .title = object.required<QString>("title"_L1),
        .url = object.required<QString>("url"_L1),
        .number = object.required<qint64>("number"_L1),
        .headRefOid = object.required<QString>("headRefOid"_L1),
        .state = object.required<QString>("state"_L1),
        .isDraft = object.required<bool>("isDraft"_L1),
        .comments = object.required<QList<PRComment>>("comments"_L1),
        .createdAt = object.optional<QString>("createdAt"_L1),
        .updatedAt = object.optional<QString>("updatedAt"_L1),
    };
}

PRDetail PRDetail::fromJson(const QByteArray &bytes)
{
    return Json::decode<PRDetail>(bytes);
}
