/*
 * Turns each new list of pull requests into the smallest row steps a view can follow, matching
 * rows by url. Rows that are gone are removed first, then the rest are walked in the wanted order
 * and moved, inserted or updated in place. Count and button labels are compared once the rows have
 * settled, so their signals fire at most once per call. Manual links are held apart from the rows
 * and looked up when a view asks for that role.
 */
#include "PullRequestModel.h"

#include "SafeLink.h"

#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace {

// Searches from `from` onwards and returns -1 when no row there has the url.
qsizetype indexOfUrl(const QList<WatchedPR> &rows, const QString &url, qsizetype from)
{
    for (qsizetype i = from; i < rows.size(); ++i) {
        if (rows[i].url == url)
            return i;
    }
    return -1;
}

} // namespace

void PullRequestModel::setPullRequests(const QList<WatchedPR> &pullRequests)
{
    const int countBefore = count();

    QSet<QString> kept;
    for (const WatchedPR &pullRequest : pullRequests)
        kept.insert(pullRequest.url);
    // Going from the last row to the first keeps the indexes still to be visited valid after a
    // removal.
    for (qsizetype row = m_rows.size() - 1; row >= 0; --row) {
        if (!kept.contains(m_rows[row].url)) {
            beginRemoveRows({}, int(row), int(row));
            m_rows.removeAt(row);
            endRemoveRows();
        }
    }

    // Every row before `target` already matches; bring the wanted one there.
    for (qsizetype target = 0; target < pullRequests.size(); ++target) {
        const WatchedPR &wanted = pullRequests[target];
        // With rows A, B, C and wanted C, A, D, B is already gone: C moves from 1 to 0, A is in
        // place, and D is inserted at 2.
        const qsizetype found = indexOfUrl(m_rows, wanted.url, target);
        if (found < 0) {
            beginInsertRows({}, int(target), int(target));
            m_rows.insert(target, wanted);
            endInsertRows();
            continue;
        }
        if (found != target) {
            // The search began at `target`, so `found` is larger here and the row always moves up,
            // which Qt accepts as a destination.
            beginMoveRows({}, int(found), int(found), {}, int(target));
            m_rows.move(found, target);
            endMoveRows();
        }
        if (!(m_rows[target] == wanted)) {
            m_rows[target] = wanted;
            const QModelIndex changed = index(int(target));
            emit dataChanged(changed, changed);
        }
    }

    // In the example above the count goes from 3 to 2 and back to 3, so nothing is emitted.
    if (count() != countBefore)
        emit countChanged();

    QStringList titles;
    for (const WatchedPR &row : std::as_const(m_rows))
        titles.append(row.actionTitle);
    // removeDuplicates gives a sorted list without repeats, so a mere reordering of rows leaves
    // the labels equal.
    titles.sort();
    titles.removeDuplicates();
    if (titles != m_actionTitles) {
        m_actionTitles = titles;
        emit actionTitlesChanged();
    }
}

void PullRequestModel::setManualURLs(const QStringList &urls)
{
    if (m_manualURLs == urls)
        return;
    m_manualURLs = urls;
    // An empty model has no first or last index to report.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(count() - 1), {ManualRole});
}

bool PullRequestModel::isManual(const QString &url) const
{
    // The list holds canonical links, so the url is brought to that form before comparing; one
    // that has none is not manual.
    const auto link = SafeLink::canonicalPR(url);
    return link && m_manualURLs.contains(*link);
}

int PullRequestModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant PullRequestModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid, out-of-range and child indexes, which makes the row lookup below valid.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const WatchedPR &pr = m_rows[index.row()];
    // A missing date becomes an invalid QDateTime, so views get the same type either way.
    const auto date = [](const std::optional<QDateTime> &value) { return value.value_or(QDateTime()); };
    switch (static_cast<Role>(role)) {
    case TitleRole:
        return pr.title;
    case UrlRole:
        return pr.url;
    case NumberRole:
        return pr.number;
    case RepositoryRole:
        return pr.repository;
    case HeadShaRole:
        return pr.headSHA;
    case StateRole:
        return pr.state.rawValue();
    case StateTitleRole:
        return pr.state.title();
    case SymbolRole:
        return pr.state.symbol();
    case ExplanationRole:
        return pr.explanation;
    case ActionTitleRole:
        return pr.actionTitle;
    case ActionUrlRole:
        return pr.actionURL;
    case PreviewUrlRole:
        return pr.previewURL.value_or(QString());
    case CheckedAtRole:
        return pr.checkedAt;
    case CreatedAtRole:
        return date(pr.createdAt);
    case ManualRole:
        return isManual(pr.url);
    case UpdatedAtRole:
        return date(pr.updatedAt);
    }
    return {};
}

QHash<int, QByteArray> PullRequestModel::roleNames() const
{
    return {
        {TitleRole, "title"},
        {UrlRole, "url"},
        {NumberRole, "number"},
        {RepositoryRole, "repository"},
        {HeadShaRole, "headSHA"},
        {StateRole, "state"},
        {StateTitleRole, "stateTitle"},
        {SymbolRole, "symbol"},
        {ExplanationRole, "explanation"},
        {ActionTitleRole, "actionTitle"},
        {ActionUrlRole, "actionURL"},
        {PreviewUrlRole, "previewURL"},
        {CheckedAtRole, "checkedAt"},
        {CreatedAtRole, "createdAt"},
        {UpdatedAtRole, "updatedAt"},
        {ManualRole, "manual"},
    };
}
