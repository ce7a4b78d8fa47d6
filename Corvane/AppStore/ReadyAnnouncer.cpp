#include "ReadyAnnouncer.h"

#include "DecodingError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

bool writeAll(int descriptor, const QByteArray &bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = ::write(descriptor, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

// Replaces the file whole: a finished copy beside it is renamed over it, so a
// reader, or a start after a kill, finds the old bytes or the new, never a
// mix. Renaming asks only the folder to be writable, so a file someone made
// read-only is still replaced (a save file that opens the old file for
// writing is refused there), and the copy is readable by the user alone.
bool replaceWhole(const QString &path, const QByteArray &bytes)
{
    const QByteArray target = QFile::encodeName(path);
    QByteArray copy = target + ".XXXXXX";
    const int descriptor = ::mkostemp(copy.data(), O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool written = writeAll(descriptor, bytes) && ::fsync(descriptor) == 0;
    const bool closed = ::close(descriptor) == 0;
    if (!written || !closed || ::rename(copy.constData(), target.constData()) != 0) {
        ::unlink(copy.constData());
        return false;
    }
    // The rename is done; flushing the folder only makes it outlast a power
    // cut, so its failure changes nothing about the outcome.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (const int folderDescriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folderDescriptor >= 0) {
        ::fsync(folderDescriptor);
        ::close(folderDescriptor);
    }
    return true;
}

// The copies replaceWhole leaves when killed mid-write: the file's name, a
// dot and six letters or digits (the form QSaveFile used before it, too).
bool isLeftoverCopy(QStringView name, QStringView fileName)
{
    if (name.size() != fileName.size() + 7 || !name.startsWith(fileName) || name.at(fileName.size()) != u'.')
        return false;
    const QStringView suffix = name.sliced(fileName.size() + 1);
    return std::all_of(suffix.begin(), suffix.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    });
}

// Far beyond what years of alerts write (a key is about a hundred bytes),
// and small enough to read at start-up.
constexpr qint64 ledgerSizeLimit = qint64{64} * 1024 * 1024;

// The ledger's bytes. Only a plain file within the limit is read: a pipe in
// its place would hold the start (opening it waits for a writer), and a
// device or a file grown without end would be read until memory ran out.
// Without O_NONBLOCK even the open of a pipe would wait.
QByteArray readLedger(const QString &path)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        throw DecodingError(DecodingError::Kind::Corrupted);
    QFile file;
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        throw DecodingError(DecodingError::Kind::Corrupted);
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > ledgerSizeLimit)
        throw DecodingError(DecodingError::Kind::Corrupted);
    // This program replaces the ledger by rename and never grows it in
    // place, so a file that grows while read is not its ledger. The size
    // asked for is set aside whole, so it is the file's.
    QByteArray bytes = file.read(qint64{status.st_size} + 1);
    if (bytes.size() > status.st_size || file.error() != QFileDevice::NoError)
        throw DecodingError(DecodingError::Kind::Corrupted);
    return bytes;
}

// Only one copy of the program runs per ledger, so at start-up no writer can
// still own such a copy.
void removeLeftoverCopies(const QString &path)
{
    const QFileInfo file(path);
    const QDir folder = file.absoluteDir();
    const auto entries =
        folder.entryInfoList({file.fileName() + u".*"_s}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &entry : entries) {
        if (isLeftoverCopy(entry.fileName(), file.fileName()))
            QFile::remove(entry.filePath());
    }
}

} // namespace

std::optional<QString> ReadyAnnouncer::defaultLedgerPath()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Never a relative path: without a data folder, alerts pause instead.
    if (data.isEmpty() || QDir::isRelativePath(data))
        return std::nullopt;
    return data + u"/CorvaneNext/notification-history.json"_s;
}

ReadyAnnouncer::ReadyAnnouncer(std::optional<QString> ledgerPath, Notifications &notifications, QObject *parent)
    : QObject(parent)
    , m_ledgerPath(std::move(ledgerPath))
    , m_notifications(notifications)
{
    load();
}

void ReadyAnnouncer::load()
{
    if (!m_ledgerPath) {
        m_paused = true;
        return;
    }
    removeLeftoverCopies(*m_ledgerPath);
    if (!QFileInfo::exists(*m_ledgerPath))
        return; // the first run
    try {
        m_ledger = NotificationLedger::fromJson(readLedger(*m_ledgerPath));
    } catch (const DecodingError &) {
        // Alerting without knowing what was sent could repeat every alert.
        m_ledger = NotificationLedger();
        m_paused = true;
    }
}

QCoro::Task<ReadyAnnouncer::Outcome> ReadyAnnouncer::announce(QList<WatchedPR> records)
{
    if (m_paused || m_ending)
        co_return Outcome::done;
    // The run under way goes through these records next: left out, a pull
    // request that became ready meanwhile would wait for the next pass,
    // which may be hours away. This call's outcome says they were taken;
    // should the run fail, its caller shows the failure.
    if (m_announcing) {
        m_nextRecords = std::move(records);
        co_return Outcome::done;
    }
    const QPointer<ReadyAnnouncer> alive(this);
    m_announcing = true;
    const auto finished = qScopeGuard([alive] {
        if (alive) {
            alive->m_announcing = false;
            // After a failure the next pass goes through every record again.
            alive->m_nextRecords.reset();
        }
    });
    for (;;) {
        const Outcome outcome = co_await announceEach(std::move(records));
        if (!alive || outcome == Outcome::failed || !m_nextRecords)
            co_return outcome;
        records = *std::exchange(m_nextRecords, std::nullopt);
    }
}

QCoro::Task<ReadyAnnouncer::Outcome> ReadyAnnouncer::announceEach(QList<WatchedPR> records)
{
    const QPointer<ReadyAnnouncer> alive(this);
    for (const WatchedPR &record : records) {
        if (!m_ledger.shouldNotify(record))
            continue;
        bool ready = true;
        try {
            co_await m_notifications.prepare();
        } catch (...) {
            ready = false;
        }
        // Getting ready can take seconds, in which the program may have
        // begun to end.
        if (!alive || m_ending)
            co_return Outcome::done;
        if (!ready)
            co_return Outcome::failed;
        // On disk before the alert is posted: a crash in between can lose an
        // alert but never repeat one.
        NotificationLedger next = m_ledger;
        next.record(record);
        bool posted = write(next);
        if (posted) {
            try {
                co_await m_notifications.send(record);
            } catch (...) {
                posted = false;
            }
        }
        if (!alive)
            co_return Outcome::done;
        if (!posted) {
            (void)write(m_ledger);
            co_return Outcome::failed;
        }
        m_ledger = std::move(next);
    }
    co_return Outcome::done;
}

bool ReadyAnnouncer::write(const NotificationLedger &ledger) const
{
    if (!m_ledgerPath || !QDir().mkpath(QFileInfo(*m_ledgerPath).absolutePath()))
        return false;
    return replaceWhole(*m_ledgerPath, ledger.toJson());
}
