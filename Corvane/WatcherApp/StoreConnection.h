#pragma once

#include "PullRequestModel.h"
#include "rep_WindowLink_replica.h"

#include <QObject>
#include <QRemoteObjectNode>
#include <QString>

#include <memory>

// The window's side of its link to the tray program: the store as a
// replica, its records as a keyed list model, and the window's session.
class StoreConnection : public QObject
{
    Q_OBJECT

public:
    // Connects to the tray program's socket at `socketPath`; `ready` or
    // `lost` tells how it went.
    explicit StoreConnection(const QString &socketPath, QObject *parent = nullptr);
    ~StoreConnection() override;

    [[nodiscard]] RemoteStoreReplica *store() const { return m_store.get(); }
    [[nodiscard]] PullRequestModel *pullRequests() { return &m_pullRequests; }
    [[nodiscard]] WindowSessionReplica *session() const { return m_session.get(); }
    [[nodiscard]] bool isReady() const;

signals:
    // The store's state has arrived: the window can show it.
    void ready();
    // The tray program went away after the link was made.
    void lost();

private:
    void takeRecords(const QByteArrayList &records);
    void checkReady();

    QRemoteObjectNode m_node;
    std::unique_ptr<RemoteStoreReplica> m_store;
    std::unique_ptr<WindowSessionReplica> m_session;
    PullRequestModel m_pullRequests;
    bool m_ready = false;
};
