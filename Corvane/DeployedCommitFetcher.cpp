#include "DeployedCommitFetcher.h"

#include "FixedValues.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QTimer>

#include <QCoroNetwork>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The marker is 40 hexadecimal digits and a line break; the rest is room
// for white space around it.
constexpr qint64 bodyLimit = 1024;

bool isCommitHash(QStringView text)
{
    return text.size() == 40 && std::all_of(text.begin(), text.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Managers are deleted from the event loop: the reply we are resumed from
// still belongs to this one.
struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

} // namespace

DeployedCommitFetcher::DeployedCommitFetcher()
    : DeployedCommitFetcher(
        Options{.base = QUrl(u"https://"_s + FixedValues::previewAssetHost), .extraCaCertificates = {}})
{
}

DeployedCommitFetcher::DeployedCommitFetcher(Options options)
    : m_options(std::move(options))
{
}

QCoro::Task<std::optional<QString>> DeployedCommitFetcher::fetch(QString branch) const
{
    const QUrl address(m_options.base.toString(QUrl::FullyEncoded) + u"/test-assets/"_s + branch
                           + u"/deployed-sha.txt"_s,
                       QUrl::StrictMode);
    if (!address.isValid() || address.scheme() != "https"_L1)
        co_return std::nullopt;

    QNetworkRequest request(address);
    request.setRawHeader("Cache-Control", "no-cache");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (!m_options.extraCaCertificates.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(m_options.extraCaCertificates);
        request.setSslConfiguration(tls);
    }

    // A manager of its own per request: nothing (cookies, cache, connections)
    // carries over from one marker to the next.
    const std::unique_ptr<QNetworkAccessManager, DeleteLater> manager(new QNetworkAccessManager);
    manager->setCookieJar(nullptr);
    QNetworkReply *reply = manager->get(request);
    // A marker is one line: a body announced or grown beyond that is not
    // one, and is not read on.
    bool oversized = false;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, &oversized](qint64 received, qint64 total) {
                         if (received > bodyLimit || total > bodyLimit) {
                             oversized = true;
                             reply->abort();
                         }
                     });
    // Qt's own transfer timeout only measures silence; this bounds the whole
    // request, and never ends it before its time.
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
    const auto deadline = std::chrono::steady_clock::now() + m_options.timeLimit;
    QObject::connect(&limit, &QTimer::timeout, reply, [&limit, reply, deadline] {
        const auto now = std::chrono::steady_clock::now();
        if (now < deadline)
            limit.start(std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
        else
            reply->abort();
    });
    limit.start(m_options.timeLimit);
    if (!reply->isFinished())
        co_await qCoro(reply).waitForFinished(std::chrono::milliseconds(-1));

    if (oversized || reply->error() != QNetworkReply::NoError
        || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        co_return std::nullopt;
    const auto body = strictUtf8(reply->read(bodyLimit + 1));
    if (!body)
        co_return std::nullopt;
    const QString commit = body->trimmed();
    if (!isCommitHash(commit))
        co_return std::nullopt;
    co_return commit;
}
