// The ledger of alerts already sent, in a file that anything may have
// changed. Reading fails only as a DecodingError; a ledger read is written
// out and read back unchanged. And, from the other side, a ledger holding
// any keys at all (a key is a pull request's url and commit as gh printed
// them, so any UTF-16 a JSON string can carry) is unchanged by being written
// and read back: an alert recorded before a restart is not sent again after.
#include "FuzzCheck.h"

#include "DecodingError.h"
#include "NotificationLedger.h"

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

void checkRead(const QByteArray &file)
{
    std::optional<NotificationLedger> ledger;
    try {
        ledger = NotificationLedger::fromJson(file);
    } catch (const DecodingError &) {
        return;
    }
    const QByteArray written = ledger->toJson();
    const NotificationLedger reread = NotificationLedger::fromJson(written);
    FUZZ_CHECK(reread == *ledger);
    FUZZ_CHECK(reread.toJson() == written);
}

// The input as UTF-16: a pull request's url, then its commit after the
// first line break, then keys already in the ledger, one a line.
void checkWritten(const QString &text)
{
    QStringList lines = text.split(u'\n');
    const QString url = lines.takeFirst();
    const QString headSHA = lines.isEmpty() ? QString() : lines.takeFirst();
    WatchedPR announced;
    announced.url = url;
    announced.headSHA = headSHA.isEmpty() ? u"0123456789abcdef0123456789abcdef01234567"_s : headSHA;
    announced.state = PreviewState::ready;
    announced.previewURL = u"https://preview.example.com/"_s;
    announced.actionURL = *announced.previewURL;

    NotificationLedger ledger{.delivered = QSet<QString>(lines.begin(), lines.end())};
    ledger.record(announced);
    const NotificationLedger reread = NotificationLedger::fromJson(ledger.toJson());
    FUZZ_CHECK(reread == ledger);
    FUZZ_CHECK(!reread.shouldNotify(announced));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    checkRead(Fuzz::bytes(data, size));
    checkWritten(Fuzz::utf16(data, size));
    return 0;
}
