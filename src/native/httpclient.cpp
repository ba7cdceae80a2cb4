#include "native/httpclient.h"

#include "native/error.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace lumbra {

namespace {

QString forLog(const QUrl &url)
{
    // Queries and user info may carry secrets; the console gets scheme, host and path only.
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}

[[noreturn]] void transportFailure(const QString &description, bool quiet)
{
    if (!quiet)
        qWarning().noquote() << "HTTP request failed:" << description;
    throw Error(QString());
}

} // namespace

std::optional<QByteArray> HttpResponse::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

HttpClient &HttpClient::shared()
{
    thread_local HttpClient client;
    return client;
}

HttpClient::HttpClient() : m_manager(std::make_unique<QNetworkAccessManager>()) { }

HttpClient::~HttpClient() = default;

bool HttpClient::inScope(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
}

QCoro::Task<HttpResponse> HttpClient::get(QString url)
{
    HttpRequest request;
    request.url = std::move(url);
    co_return co_await send(std::move(request));
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request)
{
    const QUrl url(request.url);
    if (!inScope(url))
        transportFailure(QStringLiteral("address outside the allowed scope: ") + forLog(url), request.quiet);

    QNetworkRequest networkRequest(url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    for (const auto &[name, value] : request.headers)
        networkRequest.setRawHeader(name, value);
    if (request.uncached) {
        networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    }

    QNetworkReply *reply = request.body ? m_manager->sendCustomRequest(networkRequest, request.method, *request.body)
                                        : m_manager->sendCustomRequest(networkRequest, request.method);
    std::unique_ptr<QNetworkReply> owner(reply);
    bool refusedRedirect = false;
    QUrl refusedTarget;
    QObject::connect(
        reply, &QNetworkReply::redirected, reply, [reply, &refusedRedirect, &refusedTarget](const QUrl &target) {
            if (inScope(target)) {
                Q_EMIT reply->redirectAllowed();
            } else {
                refusedRedirect = true;
                refusedTarget = target;
                reply->abort();
            }
        });

    // The whole request, not only a silent stretch, must end within the time-out.
    bool timedOut = false;
    QTimer deadline;
    if (request.timeoutMs > 0) {
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, reply, [reply, &timedOut] {
            timedOut = true;
            reply->abort();
        });
        deadline.start(request.timeoutMs);
    }
    bool tooLarge = false;
    if (request.maxBodyBytes >= 0) {
        const qint64 limit = request.maxBodyBytes;
        QObject::connect(
            reply, &QNetworkReply::downloadProgress, reply, [reply, limit, &tooLarge](qint64 received, qint64 total) {
                if (!tooLarge && (received > limit || total > limit)) {
                    tooLarge = true;
                    reply->abort();
                }
            });
    }

    co_await reply;

    if (refusedRedirect)
        transportFailure(QStringLiteral("redirect outside the allowed scope: ") + forLog(refusedTarget), request.quiet);
    if (timedOut)
        transportFailure(
            forLog(url) + QStringLiteral(": no complete reply within %1 ms").arg(request.timeoutMs), request.quiet);
    if (tooLarge)
        transportFailure(
            forLog(url) + QStringLiteral(": reply larger than %1 bytes").arg(request.maxBodyBytes), request.quiet);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        transportFailure(forLog(url) + QStringLiteral(": ") + reply->errorString(), request.quiet);

    HttpResponse response;
    response.status = status.toInt();
    for (const auto &pair : reply->rawHeaderPairs())
        response.headers.append(pair);
    response.body = reply->readAll();
    co_return response;
}

} // namespace lumbra
