#pragma once

// What the reader read, in QJsonDocument's terms, to hold it against what
// QJsonDocument reads from the same text.
#include "Json.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <optional>

inline QJsonValue qtJsonForm(const Json::Value &value)
{
    switch (value.type()) {
    case Json::Type::Null:
        return QJsonValue(QJsonValue::Null);
    case Json::Type::Boolean:
        return value.toBool();
    case Json::Type::Number:
        if (const auto whole = value.toWhole())
            return QJsonValue(*whole);
        return value.toDouble();
    case Json::Type::String:
        return value.toString();
    case Json::Type::Array: {
        QJsonArray array;
        for (const Json::Value element : value.elements())
            array.append(qtJsonForm(element));
        return array;
    }
    case Json::Type::Object: {
        // A later member of the same name replaces an earlier one.
        QJsonObject object;
        for (const auto &[name, member] : value.members())
            object.insert(name, qtJsonForm(member));
        return object;
    }
    }
    return {};
}

// A value QJsonDocument read, as a record reads it: through toString(),
// which drops a byte-order mark that starts a string held as UTF-8, where
// comparing the value itself would not.
inline QJsonValue qtAsRead(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue element : value.toArray())
            array.append(qtAsRead(element));
        return array;
    }
    if (value.isObject()) {
        const QJsonObject read = value.toObject();
        QJsonObject object;
        for (auto member = read.begin(); member != read.end(); ++member)
            object.insert(member.key(), qtAsRead(member.value()));
        return object;
    }
    return value;
}

// The document QJsonDocument reads from `bytes`, if it reads one.
inline std::optional<QJsonValue> qtJsonRead(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    if (document.isArray())
        return document.array();
    return document.object();
}
