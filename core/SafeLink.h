#pragma once

#include "UrlParts.h"

#include <QString>

#include <optional>

// Every address the program opens, fetches or stores as a watched pull
// request passes through here. "None" is the only failure signal; each caller
// words its own message.
namespace SafeLink {

// A plain HTTPS address with a host and no credentials; port, path, query
// and fragment are free. Nothing is trimmed.
[[nodiscard]] std::optional<UrlParts> https(const QString &text);
// The same test of a link already split.
[[nodiscard]] bool isHttps(const UrlParts &url);

// The one canonical form of a pasted pull-request link:
// https://<GitHub web host>/<owner>/<name>/pull/<number>, owner and name in
// lower case, the number without sign or leading zeros.
[[nodiscard]] std::optional<QString> canonicalPR(const QString &text);

// "owner/name" of a pull-request address, letter case kept. Looser than
// canonicalPR: no trimming, no port or character checks, any number.
[[nodiscard]] std::optional<QString> repository(const QString &pullRequestURL);

} // namespace SafeLink
