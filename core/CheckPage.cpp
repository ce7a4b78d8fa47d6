/*
 * Turns a check-runs reply into CheckRun and CheckPage values. The fromJson overloads that take an
 * object pick out keys by name, and the ones that take bytes go through the Json functions first,
 * so text that is not valid JSON throws a DecodingError instead of giving a partial result.
 */
#include "CheckPage.h"

#include "Json.h"

using namespace Qt::Literals::StringLiterals;

CheckRun::Output CheckRun::Output::fromJson(const Json::Object &object)
{
    return {
        .summary = object.optional<QString>("summary"_L1),
        .text = object.optional<QString>("text"_L1),
    };
}

CheckRun CheckRun::fromJson(const Json::Object &object)
{
    return {
        .id = object.required<qint64>("id"_L1),
        .name = object.required<QString>("name"_L1),
        .head_sha = object.required<QString>("head_sha"_L1),
        .status = object.required<QString>("status"_L1),
        .conclusion = object.optional<QString>("conclusion"_L1),
        .html_url = object.optional<QString>("html_url"_L1),
        .started_at = object.optional<QString>("started_at"_L1),
        .output = object.optional<Output>("output"_L1),
    };
}

CheckPage CheckPage::fromJson(const Json::Object &object)
{
    return {.check_runs = object.required<QList<CheckRun>>("check_runs"_L1)};
}

CheckPage CheckPage::fromJson(const QByteArray &bytes)
{
    return Json::decode<CheckPage>(bytes);
}

QList<CheckPage> CheckPage::pagesFromJson(const QByteArray &bytes)
{
    // Each page is decoded as it is parsed: holding every parsed page until
    // the last would cost many times the reply.
    QList<CheckPage> pages;
    // `only` is true when one value makes up the whole input, so "[page, page]" fills the list in
    // one go, while "{...}{...}" appends twice.
    Json::parseSequence(bytes, [&pages](const Json::Value &value, bool only) {
        if (only && value.isArray())
            pages = Json::Decoder<QList<CheckPage>>::from(value);
        else
            pages.append(Json::Decoder<CheckPage>::from(value));
    });
    // Blank input never gets here, because parseSequence throws when it finds no value.
    return pages;
}
