/*
 * Decodes the search reply into plain values, with the byte form handing over to Json::decode. An
 * item's title, address and number are asked for as required and its two times as optional.
 */
#include "SearchPage.h"

#include "Json.h"

using namespace Qt::Literals::StringLiterals;

SearchPage::Item SearchPage::Item::fromJson(const Json::Object &object)
{
    return {
        .title = object.required<QString>("title"_L1),
        .html_url = object.required<QString>("html_url"_L1),
        .number = object.required<qint64>("number"_L1),
        .created_at = object.optional<QString>("created_at"_L1),
        .updated_at = object.optional<QString>("updated_at"_L1),
    };
}

SearchPage SearchPage::fromJson(const Json::Object &object)
{
    // An incomplete search is carried as a flag and refuses nothing here, so a caller must look at
    // it before taking the items as complete.
    return {
        .total_count = object.required<qint64>("total_count"_L1),
        .incomplete_results = object.required<bool>("incomplete_results"_L1),
        .items = object.required<QList<Item>>("items"_L1),
    };
}

SearchPage SearchPage::fromJson(const QByteArray &bytes)
{
    return Json::decode<SearchPage>(bytes);
}
