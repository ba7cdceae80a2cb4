#pragma once

#include "native/httpclient.h"
#include "records/sessionstore.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace lumbra::api {

// The coroutines here take no default arguments: g++ 12 destroys a braced temporary (`T{}`, a
// `= {}` default) inside a co_await expression twice, so callers name such arguments first.

// What every platform request needs: the stored session (and the language asked in) and the
// installation's API address, scheme and host without a trailing slash.
struct ApiContext {
    records::SessionStore &session;
    QString apiBaseUrl;
};

struct FetchOptions {
    QByteArray method = "GET";
    HttpHeaders headers; // laid over the session headers; the same name replaces
    std::optional<QByteArray> body;
    // Passed to each send (requestbounds.h has the platform's).
    int timeoutMs = 0;
    int idleTimeoutMs = DEFAULT_IDLE_TIMEOUT_MS;
};

// Content-Type, language, and appId and Authorization when the session has them, read from the
// store at the moment of the call.
HttpHeaders sessionHeaders(const records::SessionStore &session);

// `extra` laid over `base`: a header of the same name (any case) replaces, others are appended.
HttpHeaders overlayHeaders(HttpHeaders base, const HttpHeaders &extra);

// Sends with the session headers; on a 401 waits for the one shared renewal and sends once more.
// Throws Error("Session expired") when the renewal fails; transport errors pass through.
QCoro::Task<HttpResponse> authorizedFetch(ApiContext context, QString url, FetchOptions options);

// Renews the access token of the stored session and installs or clears it. Never throws.
// A renewal that ends after the session was replaced or signed out leaves the store alone and
// reports false.
QCoro::Task<bool> renewSession(ApiContext context);

// The renewal request alone, touching no store: the new access token, or none. Never throws.
QCoro::Task<std::optional<QString>> renewAccessToken(QString apiBaseUrl, QString refreshToken, QString appId);

// The renewal request as it goes on the wire, bounded by requestBounds().renewalMs.
HttpRequest renewalRequest(const QString &apiBaseUrl, const QString &refreshToken, const QString &appId);

} // namespace lumbra::api
