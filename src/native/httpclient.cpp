/*
 * Sends HTTP requests as coroutines over Qt's network manager and holds each one to an address
 * scope, a body limit and time-outs. send() checks the address, starts the reply and connects
 * handlers that, on a breach, record a refusal and queue an abort. The coroutine resumes when the
 * reply finishes and turns a refusal, a failed redirect or the lack of a final status into a
 * thrown Error. Error statuses such as 404 are returned like any other response, so a caller has
 * to look at the status itself.
 */
#include "native/httpclient.h"

#include "native/error.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <atomic>

namespace lumbra {

namespace {

QString forLog(const QUrl &url)
{
    // Queries and user info may carry secrets; the console gets scheme, host and path only.
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}

struct LaterDeleter {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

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

namespace {

std::atomic<int> inFlight { 0 };

// Ties the count to the life of send()'s coroutine frame, so that it drops again on a return and
// on a throw alike.
struct InFlight {
    InFlight() { ++inFlight; }
    ~InFlight() { --inFlight; }
};

} // namespace

int HttpClient::requestsInFlight()
{
    return inFlight.load();
}

HttpClient &HttpClient::shared()
{
    thread_local HttpClient client;
    return client;
}

HttpClient::HttpClient() : m_manager(std::make_unique<QNetworkAccessManager>()) { }

// Defined here because deleting the manager needs its complete type, which the header only
// forward-declares.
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

// The request is taken by value so that it lives in the coroutine frame: quiet is still read after
// the suspension, when a caller's temporary could be gone.
QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request)
{
    const InFlight counted;
    const QUrl url(request.url);
    if (!inScope(url))
        transportFailure(QStringLiteral("address outside the allowed scope: ") + forLog(url), request.quiet);

    QNetworkRequest networkRequest(url);
    // Under this policy Qt holds each redirect until redirectAllowed is emitted, which gives the
    // handler below the chance to check every hop before it is requested.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    for (const auto &[name, value] : request.headers)
        networkRequest.setRawHeader(name, value);
    if (request.uncached) {
        networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    }

    QNetworkReply *reply = request.body ? m_manager->sendCustomRequest(networkRequest, request.method, *request.body)
                                        : m_manager->sendCustomRequest(networkRequest, request.method);
    // Refusals are decided inside the reply's own signals, and the coroutine may end (and let go of
    // the reply) before such a signal has returned: the reply is aborted from a queued call and
    // deleted from the event loop, never under a signal that is still being delivered.
    const std::unique_ptr<QNetworkReply, LaterDeleter> owner(reply);
    const QObject scope; // ends the connections below with this frame
    std::optional<QString> refusal;
    // Only the first reason is kept, so signals that arrive between the refusal and the queued
    // abort, or because of the abort, cannot replace it.
    const auto refuse = [reply, &refusal](const QString &reason) {
        if (refusal)
            return;
        refusal = reason;
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    QObject::connect(reply, &QNetworkReply::redirected, &scope, [reply, &refuse](const QUrl &target) {
        if (inScope(target))
            Q_EMIT reply->redirectAllowed();
        else
            refuse(QStringLiteral("redirect outside the allowed scope: ") + forLog(target));
    });
    const qint64 limit = request.maxBodyBytes;
    const QString tooLarge = forLog(url) + QStringLiteral(": reply body larger than the limit of %1 bytes").arg(limit);
    // Refuses on the announced length, before the body has arrived. With a limit of 100, a
    // Content-Length of 101 is refused and one of 100 passes.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &scope, [reply, limit, &refuse, &tooLarge] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limit)
            refuse(tooLarge);
    });
    // Counts what actually arrives, which also covers a reply that announces no length.
    QObject::connect(reply, &QNetworkReply::downloadProgress, &scope, [limit, &refuse, &tooLarge](qint64 received) {
        if (received > limit)
            refuse(tooLarge);
    });
    // Started once and not restarted by progress, so it bounds the whole request, redirects
    // included.
    QTimer deadline;
    if (request.timeoutMs > 0) {
        deadline.setSingleShot(true);
        const QString late = forLog(url) + QStringLiteral(": no complete reply within %1 ms").arg(request.timeoutMs);
        QObject::connect(&deadline, &QTimer::timeout, &scope, [&refuse, late] { refuse(late); });
        deadline.start(request.timeoutMs);
    }
    // Restarted by every sign of life: the reply's headers and each piece of either body.
    QTimer idle;
    if (request.idleTimeoutMs > 0) {
        idle.setSingleShot(true);
        idle.setInterval(request.idleTimeoutMs);
        const QString silent = forLog(url) + QStringLiteral(": no reply data for %1 ms").arg(request.idleTimeoutMs);
        QObject::connect(&idle, &QTimer::timeout, &scope, [&refuse, silent] { refuse(silent); });
        // Calling start() on a running timer begins its interval anew. With an interval of 30000
        // ms, a reply that sends something every 20 s never trips it, however long the whole
        // takes.
        const auto alive = [&idle] { idle.start(); };
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &scope, alive);
        QObject::connect(reply, &QNetworkReply::downloadProgress, &scope, alive);
        QObject::connect(reply, &QNetworkReply::uploadProgress, &scope, alive);
        idle.start();
    }

    co_await reply;

    // Has to come before the look at the status: an aborted reply may already carry a status such
    // as 200, and its cut-off body would otherwise be returned as a response.
    if (refusal)
        transportFailure(*refusal, request.quiet);
    // A refused redirect can leave the status of the redirecting reply in place, so it is sorted
    // out by error code before the status is trusted to mean an answer.
    switch (reply->error()) {
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::ProtocolUnknownError:
        transportFailure(
            QStringLiteral("redirect refused: ") + forLog(url) + QStringLiteral(": ") + reply->errorString(),
            request.quiet);
    default:
        break;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means that no HTTP reply came at all, for example because the host was not found
    // or the connection was refused.
    if (!status.isValid())
        transportFailure(forLog(url) + QStringLiteral(": ") + reply->errorString(), request.quiet);
    // Qt 6.4 can end a run of redirects with an interim status and no headers instead of an error.
    if (status.toInt() < 200)
        transportFailure(QStringLiteral("redirect ended without a final reply: ") + forLog(url), request.quiet);

    HttpResponse response;
    response.status = status.toInt();
    for (const auto &pair : reply->rawHeaderPairs())
        response.headers.append(pair);
    response.body = reply->readAll();
    co_return response;
}

} // namespace lumbra
