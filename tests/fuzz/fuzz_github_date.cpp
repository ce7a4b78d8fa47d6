// Internet date-times from GitHub's replies. A text read as a date gives a
// valid UTC time to the millisecond, and that time written in GitHub's own
// form reads back to the same instant. The card's dates then cross to the
// window as seconds in the record's JSON and must arrive unchanged.
#include "FuzzCheck.h"

#include "GitHubDate.h"
#include "WatchedPR.h"

using namespace Qt::Literals::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto date = GitHubDate::parse(QString::fromUtf8(Fuzz::bytes(data, size)));
    if (!date)
        return 0;

    FUZZ_CHECK(date->isValid());
    FUZZ_CHECK(date->timeSpec() == Qt::UTC);

    // An offset can carry a date out of the four-digit years the form holds.
    if (date->date().year() >= 1 && date->date().year() <= 9999) {
        const QString written = date->toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s) + u'Z';
        FUZZ_CHECK(GitHubDate::parse(written) == date);
    }

    WatchedPR record;
    record.checkedAt = *date;
    record.createdAt = date;
    record.updatedAt = date;
    FUZZ_CHECK(WatchedPR::fromJson(record.toJson()) == record);
    return 0;
}
