/*
 * Starts a private dbus-daemon from a generated configuration and puts the mock on it, either as
 * the child process m_mock or through an activation file that lets the bus start it. start must
 * come first: it sets m_address and opens the driver connection, through which the mock is then
 * queried and steered. Tests read back the calls the mock logged, make it send signals or swap its
 * Notify method for one that misbehaves. Restarting, pausing and resuming act on m_mock, so they
 * do not reach a mock that the bus started.
 */
#include "NotificationDaemon.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTest>

#include <atomic>

#include <signal.h>

using namespace Qt::Literals::StringLiterals;

namespace TestSupport {

namespace {

const QString python = u"/usr/bin/python3"_s;
const QString objectPath = u"/org/freedesktop/Notifications"_s;
const QString mockInterface = u"org.freedesktop.DBus.Mock"_s;

// Quotes one word for a D-Bus activation file's Exec line, which the bus
// splits like a shell would.
QString shellQuoted(const QString &word)
{
    // Quotes inside the word are replaced before the outer ones are added, or those would be
    // escaped too: it's becomes 'it'\''s'.
    QString quoted = word;
    quoted.replace(u"'"_s, u"'\\''"_s);
    return u"'"_s + quoted + u"'"_s;
}

bool writeFile(const QString &path, const QByteArray &contents)
{
    // A short write counts as failure. The file closes on return, before the caller starts the
    // program that reads it.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) != contents.size()) {
        qWarning("cannot write %s: %s", qPrintable(path), qPrintable(file.errorString()));
        return false;
    }
    return true;
}

QString uniqueConnectionName(const char *role)
{
    // Qt keeps connections in a table for the whole process, and connecting under a name already
    // in use gives back the old connection. The counter is shared by all instances, so names such
    // as driver-1 and client-2 do not repeat.
    static std::atomic<int> counter = 0;
    return u"%1-%2"_s.arg(QLatin1StringView(role)).arg(++counter);
}

} // namespace

NotificationDaemon::NotificationDaemon()
{
    // Standard output then carries the address line that startBus waits for, while errors stay
    // apart for its failure message.
    m_bus.setProcessChannelMode(QProcess::SeparateChannels);
    m_bus.setReadChannel(QProcess::StandardOutput);
    // Nothing reads the mock's output, so it is discarded instead of collecting in a pipe; its
    // errors go to the test's own.
    m_mock.setStandardOutputFile(QProcess::nullDevice());
    m_mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

NotificationDaemon::~NotificationDaemon()
{
    // Qt's table of connections outlives this object, so the names have to be taken out of it by
    // hand.
    for (const QString &name : std::as_const(m_connectionNames))
        QDBusConnection::disconnectFromBus(name);
    stop(m_mock);
    // A daemon the bus started itself exits when the bus goes away.
    stop(m_bus);
}

void NotificationDaemon::stop(QProcess &process)
{
    // This check also protects the kill below: without a process the id is 0, and kill with 0
    // signals the caller's whole process group.
    if (process.state() == QProcess::NotRunning)
        return;
    // A paused process would not act on the request to end until resumed.
    ::kill(static_cast<pid_t>(process.processId()), SIGCONT);
    process.terminate();
    // Each wait has its own limit, so stopping a stubborn process can take up to 20 seconds.
    if (!process.waitForFinished(static_cast<int>(limit.count()))) {
        process.kill();
        process.waitForFinished(static_cast<int>(limit.count()));
    }
}

QStringList NotificationDaemon::mockArguments(const QStringList &capabilities)
{
    // The template gets its parameters as one JSON word: body and actions become
    // {"capabilities":"body actions"}. A direct start and the activation file share these
    // arguments, so both give the same mock.
    const QJsonObject parameters{{u"capabilities"_s, capabilities.join(u' ')}};
    return {u"-m"_s,         u"dbusmock"_s,
            u"--template"_s, u"notification_daemon"_s,
            u"-p"_s,         QString::fromUtf8(QJsonDocument(parameters).toJson(QJsonDocument::Compact))};
}

bool NotificationDaemon::startBus(Server server, const QStringList &capabilities)
{
    if (!m_dir.isValid()) {
        qWarning("no temporary folder for the bus");
        return false;
    }
    const QString services = m_dir.filePath(u"services"_s);
    if (!QDir().mkpath(services)) {
        qWarning("cannot make %s", qPrintable(services));
        return false;
    }
    // Chosen here instead of read from the daemon, because the activation file and the
    // configuration need it before the bus runs.
    m_address = u"unix:path="_s + m_dir.filePath(u"bus"_s);

    if (server == Server::onDemand) {
        // The bus hands activated programs its own address only for the
        // standard buses, so the mock is told where to connect.
        QStringList command{u"/usr/bin/env"_s, u"DBUS_SESSION_BUS_ADDRESS="_s + m_address, python};
        command += mockArguments(capabilities);
        QStringList quoted;
        // The JSON argument contains double quotes and may contain spaces, so each word is quoted
        // on its own to survive the splitting.
        for (const QString &word : std::as_const(command))
            quoted.append(shellQuoted(word));
        const QString entry = u"[D-BUS Service]\nName="_s + busName + u"\nExec="_s + quoted.join(u' ') + u"\n"_s;
        if (!writeFile(services + u"/org.freedesktop.Notifications.service"_s, entry.toUtf8()))
            return false;
    }

    // Only our folder of activation files: a notification server installed on
    // this machine must not answer for the mock.
    const QString config = uR"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>%1</listen>
  <auth>EXTERNAL</auth>
  <servicedir>%2</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)"_s.arg(m_address, services.toHtmlEscaped());
    const QString configPath = m_dir.filePath(u"bus.conf"_s);
    if (!writeFile(configPath, config.toUtf8()))
        return false;

    // --nofork keeps the daemon as the direct child, so that m_bus can watch and stop it. The
    // address is printed to descriptor 1, the channel that canReadLine checks.
    m_bus.start(u"dbus-daemon"_s, {u"--config-file="_s + configPath, u"--nofork"_s, u"--print-address=1"_s});
    // The daemon prints its address once it listens.
    if (!QTest::qWaitFor([this] { return m_bus.canReadLine() || m_bus.state() == QProcess::NotRunning; }, limit.count())
        || !m_bus.canReadLine()) {
        qWarning("dbus-daemon did not start: %s", m_bus.readAllStandardError().constData());
        return false;
    }
    // Only the line's arrival matters, since m_address already holds the address.
    m_bus.readLine();

    const QDBusConnection connection = QDBusConnection::connectToBus(m_address, uniqueConnectionName("driver"));
    // driver relies on this being the first name in the list, so connectClient must not run before
    // start. The name is added before the check, so the destructor also drops a connection that
    // failed.
    m_connectionNames.append(connection.name());
    if (!connection.isConnected()) {
        qWarning("cannot connect to the private bus: %s", qPrintable(connection.lastError().message()));
        return false;
    }
    return true;
}

bool NotificationDaemon::start(Server server, const QStringList &capabilities)
{
    if (!startBus(server, capabilities))
        return false;
    // For absent and onDemand the bus alone is enough; in the second case startBus has already
    // written the activation file.
    return server != Server::running || startMock(capabilities);
}

bool NotificationDaemon::restart(const QStringList &capabilities)
{
    stop(m_mock);
    // The bus must see the old owner go first, or startMock would find the name taken and report
    // success before the new mock is ready. A mock that the bus started is not ended by the stop
    // above, so with one of those this wait runs out. If nobody owns the name, this simply starts
    // a mock.
    if (!QTest::qWaitFor([this] { return !hasOwner(); }, limit.count())) {
        qWarning("the notification daemon kept its name after it ended");
        return false;
    }
    return startMock(capabilities);
}

bool NotificationDaemon::startMock(const QStringList &capabilities)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points the mock at the private bus instead of the user's session bus, which the copied
    // environment may name.
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_address);
    m_mock.setProcessEnvironment(environment);
    m_mock.start(python, mockArguments(capabilities));
    // An early exit ends the wait at once instead of using up the limit; the second hasOwner check
    // then tells success from exit.
    if (!QTest::qWaitFor([this] { return hasOwner() || m_mock.state() == QProcess::NotRunning; }, limit.count())
        || !hasOwner()) {
        qWarning("the notification daemon did not take its name");
        return false;
    }
    return true;
}

QDBusConnection NotificationDaemon::driver() const
{
    return QDBusConnection(m_connectionNames.value(0));
}

QDBusConnection NotificationDaemon::connectClient()
{
    QDBusConnection connection = QDBusConnection::connectToBus(m_address, uniqueConnectionName("client"));
    m_connectionNames.append(connection.name());
    return connection;
}

bool NotificationDaemon::hasOwner() const
{
    // This asks the bus itself, not the mock, so it does not trigger activation: with onDemand it
    // stays false until something calls the name. Without a connection there is no interface, and
    // the answer is false.
    const QDBusConnectionInterface *bus = driver().interface();
    return bus && bus->isServiceRegistered(QString(busName)).value();
}

bool NotificationDaemon::callMock(const QString &method, const QVariantList &arguments) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(busName, objectPath, mockInterface, method);
    call.setArguments(arguments);
    // Blocks without running the event loop. A paused mock cannot reply, so the call then fails
    // once the limit is reached.
    const QDBusMessage reply = driver().call(call, QDBus::Block, static_cast<int>(limit.count()));
    if (reply.type() == QDBusMessage::ErrorMessage) {
        qWarning("%s failed: %s", qPrintable(method), qPrintable(reply.errorMessage()));
        return false;
    }
    return true;
}

std::optional<QList<QVariantList>> NotificationDaemon::methodCalls(const QString &method) const
{
    QDBusMessage request = QDBusMessage::createMethodCall(busName, objectPath, mockInterface, u"GetMethodCalls"_s);
    request.setArguments({method});
    const QDBusMessage reply = driver().call(request, QDBus::Block, static_cast<int>(limit.count()));
    if (reply.type() == QDBusMessage::ErrorMessage) {
        qWarning("GetMethodCalls failed: %s", qPrintable(reply.errorMessage()));
        return std::nullopt;
    }
    // a(tav): when, then the arguments as they arrived.
    QList<QVariantList> calls;
    // The log must be const: on a non-const QDBusArgument, beginStructure picks the overload for
    // writing instead of the one for reading. The begin and end calls have to mirror the a(tav)
    // layout exactly.
    const QDBusArgument log = reply.arguments().value(0).value<QDBusArgument>();
    log.beginArray();
    while (!log.atEnd()) {
        qulonglong when = 0;
        QVariantList arguments;
        log.beginStructure();
        log >> when >> arguments;
        log.endStructure();
        // The time is read only to get past it; the calls keep the order of the mock's log.
        calls.append(arguments);
    }
    log.endArray();
    return calls;
}

int NotificationDaemon::callCount(const QString &method) const
{
    const auto calls = methodCalls(method);
    // 0 means the mock answered and had no such call, -1 that it could not be asked.
    return calls ? int(calls->size()) : -1;
}

QList<NotifyCall> NotificationDaemon::notifyCalls() const
{
    QList<NotifyCall> calls;
    // A failed query gives an empty list here, just like no calls; callCount tells the two apart.
    for (const QVariantList &arguments : methodCalls(u"Notify"_s).value_or(QList<QVariantList>())) {
        // Notify's signature susssasa{sv}i has eight arguments, and the indexes 0 to 7 below rely
        // on that.
        if (arguments.size() != 8) {
            qWarning("Notify with %lld arguments", static_cast<long long>(arguments.size()));
            continue;
        }
        NotifyCall call;
        call.appName = arguments[0].toString();
        call.replacesId = arguments[1].toUInt();
        call.appIcon = arguments[2].toString();
        call.summary = arguments[3].toString();
        call.body = arguments[4].toString();
        call.actions = arguments[5].toStringList();
        // Qt leaves a nested a{sv} undecoded as a QDBusArgument, so it needs qdbus_cast, while the
        // plain string list in actions arrives ready to use.
        call.hints = qdbus_cast<QVariantMap>(arguments[6]);
        call.expireTimeout = arguments[7].toInt();
        // The types count too: a server is free to reject a wrongly typed call.
        if (arguments[1].metaType() != QMetaType::fromType<uint>()
            || arguments[7].metaType() != QMetaType::fromType<int>())
            qWarning("Notify with replaces_id of type %s and expire_timeout of type %s", arguments[1].typeName(),
                     arguments[7].typeName());
        // A wrongly typed call is kept after the warning. toUInt and toInt convert quietly, so the
        // values alone would not show the difference.
        calls.append(call);
    }
    return calls;
}

uint NotificationDaemon::notifyAsAnotherClient(const QString &summary) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(busName, objectPath, QString(busName), u"Notify"_s);
    // The C++ types decide the D-Bus signature: 0U goes out as u and -1 as i. Actions are pairs of
    // key and label, here default and Open.
    call.setArguments({u"Another program"_s, 0U, QString(), summary, QString(), QStringList{u"default"_s, u"Open"_s},
                       QVariantMap(), -1});
    const QDBusMessage reply = driver().call(call, QDBus::Block, static_cast<int>(limit.count()));
    // 0 stands for failure. The alert is sent over the driver connection, and notifyCalls does not
    // filter by sender, so it is listed there too.
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toUInt() : 0;
}

bool NotificationDaemon::emitActionInvoked(uint id, const QString &action) const
{
    // fromValue keeps the id a uint, matching the u in the signature "us". The nested list travels
    // as one argument, the signal's own values.
    const QVariantList values{QVariant::fromValue(id), action};
    return callMock(u"EmitSignal"_s, {QString(busName), u"ActionInvoked"_s, u"us"_s, values});
}

bool NotificationDaemon::emitNotificationClosed(uint id, uint reason) const
{
    const QVariantList values{QVariant::fromValue(id), QVariant::fromValue(reason)};
    return callMock(u"EmitSignal"_s, {QString(busName), u"NotificationClosed"_s, u"uu"_s, values});
}

bool NotificationDaemon::refuseNotify(const QString &errorName) const
{
    // Adding a method under an existing name replaces the template's Notify until restart brings a
    // new mock. The last argument is Python code run on each call; errorName lands inside single
    // quotes there, so it must not contain one.
    return callMock(u"AddMethod"_s,
                    {QString(busName), u"Notify"_s, u"susssasa{sv}i"_s, u"u"_s,
                     u"raise dbus.exceptions.DBusException('alerts are switched off', name='%1')"_s.arg(errorName)});
}

bool NotificationDaemon::answerNotifyWithText() const
{
    // The declared result is s instead of u, so the reply is a valid message of the wrong type,
    // not an error.
    return callMock(u"AddMethod"_s, {QString(busName), u"Notify"_s, u"susssasa{sv}i"_s, u"s"_s, u"ret = 'shown'"_s});
}

std::optional<char> NotificationDaemon::mockState() const
{
    // The third field of /proc/PID/stat, after the parenthesised name.
    QFile stat(u"/proc/%1/stat"_s.arg(m_mock.processId()));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    // The name may itself contain parentheses, so the last one counts. In "1234 (python3) S 1" it
    // is at index 13, and the state S is two further, at 15.
    const qsizetype nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0 || nameEnd + 2 >= line.size())
        return std::nullopt;
    return line.at(nameEnd + 2);
}

bool NotificationDaemon::signalMock(int signal, bool stopped)
{
    // Also keeps kill from being called with process id 0.
    if (m_mock.state() != QProcess::Running) {
        qWarning("the notification daemon is not running");
        return false;
    }
    if (::kill(static_cast<pid_t>(m_mock.processId()), signal) != 0) {
        qWarning("cannot signal the notification daemon");
        return false;
    }
    // The signal is only pending when kill() returns: wait until it took effect.
    if (!QTest::qWaitFor([this, stopped] { return (mockState() == 'T') == stopped; }, limit.count())) {
        qWarning("the notification daemon did not %s", stopped ? "stop" : "resume");
        return false;
    }
    return true;
}

bool NotificationDaemon::pause()
{
    // SIGSTOP cannot be caught or ignored, so the mock has no say in it.
    return signalMock(SIGSTOP, true);
}

bool NotificationDaemon::resume()
{
    // Any state other than T counts as resumed, since the mock may be running or already asleep
    // waiting for calls.
    return signalMock(SIGCONT, false);
}

} // namespace TestSupport
