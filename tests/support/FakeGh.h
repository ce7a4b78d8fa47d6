#pragma once

#include "GitHubClient.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// Runs tools/fake-gh in place of gh: a scenario picks its answers, and every
// start is logged for the test to read back. Puts the fake's variables and
// a TMPDIR of its own into this process's environment, so a test can see
// that no scratch folder is left behind.
class FakeGh
{
public:
    FakeGh();
    // Puts back the TMPDIR it replaced: later temporary folders must not
    // land where this one's has gone.
    ~FakeGh();
    FakeGh(const FakeGh &) = delete;
    FakeGh &operator=(const FakeGh &) = delete;

    static QString program();
    [[nodiscard]] GitHubClient client(DeployedCommitFetcher markers = {}) const;

    void setRules(const QJsonArray &rules);
    // Answers every call the same way.
    void answerAll(const QJsonObject &answer) { setRules({answer}); }

    // The logged events of one kind ("start", "sigterm").
    [[nodiscard]] QList<QJsonObject> events(const QString &kind) const;
    [[nodiscard]] QList<QStringList> argumentLists() const;
    // The most instances that ran at the same time.
    [[nodiscard]] int maxRunning() const;

    [[nodiscard]] QString temporaryFolder() const;
    [[nodiscard]] QStringList leftovers() const;

private:
    [[nodiscard]] QString scenarioPath() const;
    [[nodiscard]] QString logPath() const;

    QTemporaryDir m_dir;
    std::optional<QByteArray> m_previousTemporaryFolder;
};
