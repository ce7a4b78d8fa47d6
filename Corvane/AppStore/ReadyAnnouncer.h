#pragma once

#include "NotificationLedger.h"
#include "Notifications.h"
#include "WatchedPR.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

// The ready alerts and their ledger: one alert per pull request and commit,
// across restarts. The ledger is written before each alert is posted, so a
// crash in between can lose an alert but never repeat one.
class ReadyAnnouncer : public QObject
{
    Q_OBJECT

public:
    // The ledger's place: CorvaneNext/notification-history.json in the
    // user's data folder; none when the system has no data folder.
    static std::optional<QString> defaultLedgerPath();

    // Reads the ledger at `ledgerPath` and removes the copies a killed write
    // left beside it. Without a path, or with a ledger that cannot be read,
    // alerts pause until the next start. Posts through `notifications`,
    // which must outlive this.
    ReadyAnnouncer(std::optional<QString> ledgerPath, Notifications &notifications, QObject *parent = nullptr);

    [[nodiscard]] bool paused() const { return m_paused; }

    enum class Outcome : quint8 { done, failed };
    // Alerts each record the ledger has not seen, in order. Stops at the
    // first alert that could not be recorded or posted, leaving the ledger
    // as it was before that alert. Does nothing while paused. A call made
    // while an earlier one is still announcing hands its records to that
    // one, which goes through them once it is done with its own.
    QCoro::Task<Outcome> announce(QList<WatchedPR> records);
    // No alert starts from now on; the one being posted finishes.
    void end() { m_ending = true; }

private:
    void load();
    QCoro::Task<Outcome> announceEach(QList<WatchedPR> records);
    [[nodiscard]] bool write(const NotificationLedger &ledger) const;

    std::optional<QString> m_ledgerPath;
    Notifications &m_notifications;
    NotificationLedger m_ledger;
    bool m_paused = false;
    bool m_announcing = false;
    bool m_ending = false;
    // What a call made during an announcement left for it, the latest only.
    std::optional<QList<WatchedPR>> m_nextRecords;
};
