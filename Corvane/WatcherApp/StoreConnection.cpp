/*
 * Turns one end of a socket pair into the window's live view of the tray program. The socket feeds
 * a remote-objects node, which supplies the store and session replicas; the store's records and
 * manual URLs flow on into the pull request model. Once both replicas are initialized, the model
 * is filled and ready is emitted, a single time.
 */
#include "StoreConnection.h"

#include "DecodingError.h"

#include <fcntl.h>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

StoreConnection::StoreConnection(int descriptor, QObject *parent)
    : QObject(parent)
    , m_link(new QLocalSocket(this))
{
    // Whatever the window may start later has no business with the store.
    ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
    // Queued, so that a caller that connects to lost after construction still hears of a refused
    // descriptor.
    if (!m_link->setSocketDescriptor(descriptor))
        QMetaObject::invokeMethod(this, &StoreConnection::lost, Qt::QueuedConnection);
    connect(m_link, &QLocalSocket::disconnected, this, &StoreConnection::lost);
    m_node.addClientSideConnection(m_link);
    m_store.reset(m_node.acquire<RemoteStoreReplica>(u"Store"_s));
    m_session.reset(m_node.acquire<WindowSessionReplica>(u"Session"_s));

    connect(m_store.get(), &RemoteStoreReplica::recordsChanged, this, &StoreConnection::takeRecords);
    connect(m_store.get(), &RemoteStoreReplica::manualURLsChanged, &m_pullRequests, &PullRequestModel::setManualURLs);
    // Either replica may be the last to initialize, so both lead to the same check.
    for (QRemoteObjectReplica *replica :
         {static_cast<QRemoteObjectReplica *>(m_store.get()), static_cast<QRemoteObjectReplica *>(m_session.get())}) {
        connect(replica, &QRemoteObjectReplica::initialized, this, &StoreConnection::checkReady);
    }
}

StoreConnection::~StoreConnection() = default;

bool StoreConnection::isReady() const
{
    return m_ready;
}

void StoreConnection::checkReady()
{
    if (m_ready || !m_store->isInitialized() || !m_session->isInitialized())
        return;
    m_ready = true;
    // Filled before ready goes out, so that whoever shows the window on that signal finds the
    // records in place.
    m_pullRequests.setManualURLs(m_store->manualURLs());
    takeRecords(m_store->records());
    emit ready();
}

void StoreConnection::takeRecords(const QByteArrayList &records)
{
    QList<WatchedPR> pullRequests;
    pullRequests.reserve(records.size());
    for (const QByteArray &record : records) {
        try {
            pullRequests.append(WatchedPR::fromJson(record));
        } catch (const DecodingError &error) {
            // The tray program wrote it; a record it cannot have meant is left out.
            std::fprintf(stderr, "Tovrin’s window skipped a record: %s\n", error.what());
        }
    }
    m_pullRequests.setPullRequests(pullRequests);
}
