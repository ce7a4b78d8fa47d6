// The search reply: gh's output, so anything may arrive. It either fails as a
// DecodingError, the one failure the store words for the user, or gives a
// page that reads back the same when written out again: the reader keeps
// every value it accepts exactly as sent (no number rounded, no text changed).
// Every title it yields fits a card once capped.
#include "FuzzCheck.h"

#include "DecodingError.h"
#include "SearchPage.h"
#include "WatchedPR.h"
#include "support/GhReplies.h"

#include <QJsonArray>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray encoded(const SearchPage &page)
{
    QJsonArray items;
    for (const SearchPage::Item &item : page.items)
        items.append(GhReplies::searchItem({.title = item.title,
                                            .url = item.html_url,
                                            .number = item.number,
                                            .createdAt = GhReplies::optionalText(item.created_at),
                                            .updatedAt = GhReplies::optionalText(item.updated_at)}));
    return GhReplies::compact(GhReplies::searchPage(items, page.total_count, page.incomplete_results));
}

bool cappedTitleFits(const QString &title)
{
    const QString capped = WatchedPR::capped(title);
    if (title.size() <= WatchedPR::textLimit)
        return capped == title;
    return capped.size() <= WatchedPR::textLimit && capped.endsWith(u'…') && title.startsWith(capped.chopped(1))
           && !capped.chopped(1).back().isHighSurrogate();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::optional<SearchPage> page;
    try {
        page = SearchPage::fromJson(Fuzz::bytes(data, size));
    } catch (const DecodingError &) {
        return 0;
    }

    const QByteArray written = encoded(*page);
    const SearchPage reread = SearchPage::fromJson(written);
    FUZZ_CHECK(reread.total_count == page->total_count);
    FUZZ_CHECK(reread.incomplete_results == page->incomplete_results);
    FUZZ_CHECK(reread.items == page->items);
    FUZZ_CHECK(encoded(reread) == written);

    for (const SearchPage::Item &item : page->items)
        FUZZ_CHECK(cappedTitleFits(item.title));
    return 0;
}
