/*
 * Gives the fake program one temporary folder for its scenario, its log and its scratch space, and
 * passes the paths on through environment variables. A test sets rules, runs a client, then reads
 * the log, which is opened afresh on each query. The environment belongs to the whole process, so
 * the instance built last decides which paths are in force.
 */
#include "FakeGh.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

using namespace Qt::Literals::StringLiterals;

// Members are initialised before the body runs, so the old TMPDIR is read before it is
// overwritten; nullopt means it was unset, not empty.
FakeGh::FakeGh()
    : m_previousTemporaryFolder(qEnvironmentVariableIsSet("TMPDIR") ? std::optional(qgetenv("TMPDIR")) : std::nullopt)
{
    QDir(m_dir.path()).mkdir(u"running"_s);
    QDir(m_dir.path()).mkdir(u"tmp"_s);
    qputenv("FAKE_GH_SCENARIO", scenarioPath().toLocal8Bit());
    qputenv("FAKE_GH_LOG", logPath().toLocal8Bit());
    qputenv("FAKE_GH_RUNNING_DIR", (m_dir.path() + u"/running"_s).toLocal8Bit());
    qputenv("TMPDIR", temporaryFolder().toLocal8Bit());
}

FakeGh::~FakeGh()
{
    if (m_previousTemporaryFolder)
        qputenv("TMPDIR", *m_previousTemporaryFolder);
    else
        qunsetenv("TMPDIR");
}

QString FakeGh::program()
{
    return QStringLiteral(TOVRIN_TOOLS_DIR "/fake-gh");
}

GitHubClient FakeGh::client(DeployedCommitFetcher markers) const
{
    return GitHubClient({program()}, std::move(markers));
}

void FakeGh::setRules(const QJsonArray &rules)
{
    QFile file(scenarioPath());
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(QJsonObject{{u"rules"_s, rules}}).toJson(QJsonDocument::Compact));
}

QList<QJsonObject> FakeGh::events(const QString &kind) const
{
    QList<QJsonObject> found;
    QFile file(logPath());
    if (!file.open(QIODevice::ReadOnly))
        return found;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // A newline at the log's end leaves an empty last piece, which parses to an empty object
        // and matches no named kind.
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        if (event.value(u"event"_s).toString() == kind)
            found.append(event);
    }
    return found;
}

QList<QStringList> FakeGh::argumentLists() const
{
    QList<QStringList> lists;
    for (const QJsonObject &start : events(u"start"_s)) {
        QStringList arguments;
        for (const QJsonValue argument : start.value(u"argv"_s).toArray())
            arguments.append(argument.toString());
        lists.append(arguments);
    }
    return lists;
}

int FakeGh::maxRunning() const
{
    QFile file(m_dir.path() + u"/running/max_running"_s);
    // A file that can't be opened, or text that is no number, counts as 0.
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 0;
}

QString FakeGh::temporaryFolder() const
{
    return m_dir.path() + u"/tmp"_s;
}

QStringList FakeGh::leftovers() const
{
    // Hidden is needed for dot-named leftovers to be listed.
    return QDir(temporaryFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

QString FakeGh::scenarioPath() const
{
    return m_dir.path() + u"/scenario.json"_s;
}

QString FakeGh::logPath() const
{
    return m_dir.path() + u"/calls.jsonl"_s;
}
