#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace Json {
class Object;
}

// GitHub's issue-search reply. Times stay text; GitHubDate reads them.
struct SearchPage {
    struct Item {
        QString title;
        QString html_url;
        qint64 number = 0;
        std::optional<QString> created_at;
        std::optional<QString> updated_at;

        static Item fromJson(const Json::Object &object);
        friend bool operator==(const Item &, const Item &) = default;
    };

    qint64 total_count = 0; // may exceed the items returned
    bool incomplete_results = false;
    QList<Item> items;

    static SearchPage fromJson(const Json::Object &object);
    static SearchPage fromJson(const QByteArray &bytes);
};
