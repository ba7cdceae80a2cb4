/*
 * Sends platform requests with the stored session's headers and recovers when the access token has
 * expired. authorizedFetch sends once and, on a 401, awaits sharedRenewal: the first caller there
 * runs renewSession, and those that come while it runs wait for its result. The request is then
 * built anew from the updated store and sent a second time. The session store and the process-wide
 * renewal slot are shared without locks, so the calls must stay on one thread. renewAccessToken
 * makes the same exchange for callers that want the token without a store being changed.
 */
#include "api/session.h"

#include "api/requestbounds.h"
#include "native/error.h"
#include "records/jsonreply.h"

#include <QCoro/QCoroSignal>
#include <QJsonObject>
#include <QObject>

#include <nlohmann/json.hpp>

#include <memory>

namespace lumbra::api {

namespace {

// The renewal in flight, shared by every request that meets a 401 while it runs. Waiters hold a
// reference so the object outlives the queued delivery of `finished`.
class PendingRenewal : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void finished(bool ok);
};

// Only the interface thread touches the session, so one slot serves the process.
std::shared_ptr<PendingRenewal> &renewalSlot()
{
    // Empty while no renewal runs.
    static std::shared_ptr<PendingRenewal> slot;
    return slot;
}

QCoro::Task<bool> sharedRenewal(ApiContext context)
{
    // The slot is emptied before `finished` is sent, so a renewal found here has not ended yet.
    if (std::shared_ptr<PendingRenewal> pending = renewalSlot()) {
        const bool ok = co_await qCoro(pending.get(), &PendingRenewal::finished);
        co_return ok;
    }
    auto pending = std::make_shared<PendingRenewal>();
    // There is no co_await between the test above and this assignment, so two requests cannot both
    // find the slot empty and send the refresh token twice.
    renewalSlot() = pending;
    // Relies on renewSession reporting failure as false: an exception here would skip the reset
    // and the signal, and the waiters would never resume.
    const bool ok = co_await renewSession(context);
    renewalSlot().reset();
    // The local `pending` keeps the object alive although the slot has let go of it. A request
    // that meets a 401 from now on starts a renewal of its own.
    Q_EMIT pending->finished(ok);
    co_return ok;
}

HttpRequest buildRequest(const ApiContext &context, const QString &url, const FetchOptions &options)
{
    HttpRequest request;
    request.method = options.method;
    request.url = url;
    // The caller's headers are laid on last, so they win over the session's.
    request.headers = overlayHeaders(sessionHeaders(context.session), options.headers);
    request.body = options.body;
    request.timeoutMs = options.timeoutMs;
    request.idleTimeoutMs = options.idleTimeoutMs;
    return request;
}

} // namespace

HttpHeaders sessionHeaders(const records::SessionStore &session)
{
    // These two are sent without a session as well. An empty app id or token adds no header,
    // rather than one with an empty value.
    HttpHeaders headers { { "Content-Type", "application/json" }, { "language", session.language().toUtf8() } };
    if (const auto &auth = session.auth()) {
        if (!auth->appId.isEmpty())
            headers.append({ "appId", auth->appId.toUtf8() });
        if (!auth->accessToken.isEmpty())
            headers.append({ "Authorization", "Bearer " + auth->accessToken.toUtf8() });
    }
    return headers;
}

HttpHeaders overlayHeaders(HttpHeaders base, const HttpHeaders &extra)
{
    for (const auto &[name, value] : extra) {
        bool replaced = false;
        for (auto &header : base) {
            if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
                // The header keeps its place but takes the spelling of `extra`: "Content-Type"
                // overlaid with "content-type" leaves one header, named "content-type". The loop
                // runs on after a match, so duplicates in `base` are all replaced.
                header = { name, value };
                replaced = true;
            }
        }
        if (!replaced)
            base.append({ name, value });
    }
    return base;
}

HttpRequest renewalRequest(const QString &apiBaseUrl, const QString &refreshToken, const QString &appId)
{
    nlohmann::ordered_json body;
    body["refresh_token"] = refreshToken.toStdString();
    body["grant_type"] = "refresh_token";
    HttpRequest request;
    request.method = "POST";
    request.url = apiBaseUrl + QStringLiteral("/oauth/token/");
    // Set by hand instead of through sessionHeaders, so the expired access token is not sent
    // along.
    request.headers = { { "Content-Type", "application/json" }, { "appId", appId.toUtf8() } };
    request.body = QByteArray::fromStdString(body.dump());
    request.timeoutMs = requestBounds().renewalMs;
    return request;
}

QCoro::Task<HttpResponse> authorizedFetch(ApiContext context, QString url, FetchOptions options)
{
    HttpRequest first = buildRequest(context, url, options);
    HttpResponse response = co_await HttpClient::shared().send(std::move(first));
    // Other error statuses are returned, not thrown; the caller has to check the response.
    if (response.status != 401)
        co_return response;
    const bool renewed = co_await sharedRenewal(context);
    if (!renewed)
        throw Error(QStringLiteral("Session expired"));
    // Headers are built again so that the resend carries the new token.
    HttpRequest second = buildRequest(context, url, options);
    // This response is final. A second 401 goes back to the caller, so a token the platform keeps
    // refusing cannot cause a loop of renewals.
    co_return co_await HttpClient::shared().send(std::move(second));
}

QCoro::Task<bool> renewSession(ApiContext context)
{
    records::SessionStore &session = context.session;
    // A copy, since the store may change while the request is under way; stillCurrent compares the
    // store with it.
    const std::optional<records::AuthRecord> started = session.auth();
    // Clears or updates only the session this renewal began with: a sign-out or a new sign-in that
    // happened meanwhile stays in force.
    const auto stillCurrent = [&session, &started] { return session.auth() == started; };
    const auto fail = [&session, &stillCurrent] {
        if (stillCurrent())
            session.setAuth(std::nullopt);
        return false;
    };

    // Without a refresh token nothing is sent, and a session that lacks one is cleared at once.
    if (!started || started->refreshToken.isEmpty())
        co_return fail();
    try {
        HttpRequest request = renewalRequest(context.apiBaseUrl, started->refreshToken, started->appId);
        const HttpResponse response = co_await HttpClient::shared().send(std::move(request));
        if (!response.isOk())
            co_return fail();
        const QJsonValue reply = records::parseJson(response.body);
        // Checked after the last await and right before the store is written, so the new token
        // cannot land in another session.
        if (!stillCurrent())
            co_return false;
        // Starts from the old record, so everything but the access token is carried over.
        records::AuthRecord renewed = *started;
        renewed.accessToken = records::jsonText(reply.toObject().value(QLatin1String("access_token")));
        session.setAuth(renewed);
        co_return true;
    } catch (const Error &) {
        // A failed connection or an unreadable reply ends the session just as a refused token
        // does.
        co_return fail();
    }
}

QCoro::Task<std::optional<QString>> renewAccessToken(QString apiBaseUrl, QString refreshToken, QString appId)
{
    try {
        HttpRequest request = renewalRequest(apiBaseUrl, refreshToken, appId);
        const HttpResponse response = co_await HttpClient::shared().send(std::move(request));
        if (!response.isOk())
            co_return std::nullopt;
        const QJsonValue token = records::parseJson(response.body).toObject().value(QLatin1String("access_token"));
        // A number is accepted and turned into text; a missing token, null, a boolean, a list or
        // an object counts as a failed renewal.
        if (!token.isString() && !token.isDouble())
            co_return std::nullopt;
        co_return records::jsonText(token);
    } catch (const Error &) {
        co_return std::nullopt;
    }
}

} // namespace lumbra::api

#include "session.moc"
