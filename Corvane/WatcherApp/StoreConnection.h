#pragma once

#include "PullRequestModel.h"
#include "rep_WindowLink_replica.h"

#include <QLocalSocket>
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
    // Talks to the tray program over `descriptor`, this window's end of the
    // socket pair the tray program made for it; `ready` or `lost` tells how
    // it went.
    explicit StoreConnection(int descriptor, QObject *parent = nullptr);
    ~StoreConnection() override;

    [[nodiscard]] RemoteStoreReplica *store() const { return m_store.get(); }
    [[nodiscard]] PullRequestModel *pullRequests() { return &m_pullRequests; }
    [[nodiscard]] WindowSessionReplica *session() const { return m_session.get(); }
    [[nodiscard]] bool isReady() const;

signals:
    // The store's state has arrived: the window can show it.
    void ready();
    // The tray program went away, before the store's state arrived or after.
    void lost();

private:
    void takeRecords(const QByteArrayList &records);
    void checkReady();

    QRemoteObjectNode m_node;
    QLocalSocket *m_link;
    std::unique_ptr<RemoteStoreReplica> m_store;
    std::unique_ptr<WindowSessionReplica> m_session;
    PullRequestModel m_pullRequests;
    bool m_ready = false;
};
