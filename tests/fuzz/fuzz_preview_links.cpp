// Preview links in comment bodies and check output, written by anyone. Each
// link found is HTTPS, found once, and stands in the text as written (after
// the two HTML entities the finder undoes). A branch taken from a link is a
// plain branch name, since it becomes part of the marker's address, and
// comes from a link to the preview app.
#include "FuzzCheck.h"

#include "FixedValues.h"
#include "PreviewResolver.h"
#include "SafeLink.h"

#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace {

bool isPlainBranchName(const QString &name)
{
    if (name.isEmpty() || name.size() > 200)
        return false;
    for (const QChar c : name) {
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
              || c == u'-'))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(Fuzz::bytes(data, size));
    QString decoded = text;
    decoded.replace("&amp;"_L1, "&"_L1).replace("&quot;"_L1, "\""_L1);

    const QStringList links = PreviewResolver::previewLinks(text);
    FUZZ_CHECK(QSet<QString>(links.begin(), links.end()).size() == links.size());
    for (const QString &link : links) {
        FUZZ_CHECK(SafeLink::https(link).has_value());
        FUZZ_CHECK(decoded.contains(link));

        if (const auto branch = PreviewResolver::quenlarBranch(link)) {
            FUZZ_CHECK(isPlainBranchName(*branch));
            FUZZ_CHECK(SafeLink::https(link)->host() == FixedValues::previewAppHost);
        }
    }
    return 0;
}
