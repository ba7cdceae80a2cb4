#include "native/httpclient.h"

#include "native/error.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace lumbra {

namespace {

QString forLog(const QUrl &url)
{
    // Queries and user info may carry secrets; the console gets scheme, host and path only.
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}

[[noreturn]] void transportFailure(const QString &description)
{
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
        transportFailure(QStringLiteral("address outside the allowed scope: ") + forLog(url));

    QNetworkRequest networkRequest(url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    for (const auto &[name, value] : request.headers)
        networkRequest.setRawHeader(name, value);

    QNetworkReply *reply = request.body ? m_manager->sendCustomRequest(networkRequest, request.method, *request.body)
                                        : m_manager->sendCustomRequest(networkRequest, request.method);
    std::unique_ptr<QNetworkReply> owner(reply);
    bool refusedRedirect = false;
    QUrl refusedTarget;
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, &refusedRedirect, &refusedTarget](const QUrl &target) {
        if (inScope(target)) {
            Q_EMIT reply->redirectAllowed();
        } else {
            refusedRedirect = true;
            refusedTarget = target;
            reply->abort();
        }
    });

    co_await reply;

    if (refusedRedirect)
        transportFailure(QStringLiteral("redirect outside the allowed scope: ") + forLog(refusedTarget));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        transportFailure(forLog(url) + QStringLiteral(": ") + reply->errorString());

    HttpResponse response;
    response.status = status.toInt();
    for (const auto &pair : reply->rawHeaderPairs())
        response.headers.append(pair);
    response.body = reply->readAll();
    co_return response;
}

} // namespace lumbra
