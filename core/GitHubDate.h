#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace GitHubDate {

// Reads an internet date-time: 2024-05-01T12:34:56Z, with an offset such as
// +02:00 instead of Z, and optionally fractional seconds. Anything else (a
// date alone, an empty text, another layout) is no date. The result is UTC,
// to the millisecond.
[[nodiscard]] std::optional<QDateTime> parse(const std::optional<QString> &text);

} // namespace GitHubDate
