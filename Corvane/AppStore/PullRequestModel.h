#pragma once

#include "WatchedPR.h"

#include <QAbstractListModel>
#include <QList>
#include <QStringList>

// The watched pull requests as a list model for the views, keyed by url.
// A new list is applied as removals, moves, insertions and changes of the
// rows that differ, never as a reset, so a view's per-row state (a card's
// copy confirmation, say) stays with its pull request across refreshes.
class PullRequestModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // The main buttons' labels the rows carry, each once, sorted: the views
    // size every card's button for the widest, so the cards line up.
    Q_PROPERTY(QStringList actionTitles READ actionTitles NOTIFY actionTitlesChanged)

public:
    enum Role {
        TitleRole = Qt::UserRole + 1, // the pull request's title
        UrlRole, // its address, the row's identity
        NumberRole, // the pull request number
        RepositoryRole, // "owner/name", or "GitHub"
        HeadShaRole, // the head commit (empty when never inspected)
        StateRole, // the state's stored name ("ready", "building", ...)
        StateTitleRole, // the state's heading for a card
        SymbolRole, // the state's icon name
        ExplanationRole, // the sentence under the title
        ActionTitleRole, // the main button's label
        ActionUrlRole, // what the main button opens
        PreviewUrlRole, // the verified preview link; empty unless ready
        CheckedAtRole, // when the record was resolved
        CreatedAtRole, // when the pull request was opened; invalid when unknown
        UpdatedAtRole, // when it was last updated; invalid when unknown
        ManualRole, // whether the user added it by its link
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int count() const { return int(m_rows.size()); }
    [[nodiscard]] const QList<WatchedPR> &pullRequests() const { return m_rows; }
    [[nodiscard]] const QStringList &actionTitles() const { return m_actionTitles; }
    // Makes the rows equal to `pullRequests` (urls must be unique).
    void setPullRequests(const QList<WatchedPR> &pullRequests);
    // The links the user added by hand, in their canonical form.
    [[nodiscard]] const QStringList &manualURLs() const { return m_manualURLs; }
    void setManualURLs(const QStringList &urls);
    // Whether the pull request at `url` is one of them.
    [[nodiscard]] bool isManual(const QString &url) const;

    [[nodiscard]] int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();
    void actionTitlesChanged();

private:
    QList<WatchedPR> m_rows;
    QStringList m_actionTitles;
    QStringList m_manualURLs;
};
