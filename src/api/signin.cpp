/*
 * Signs a user in: reads the app id from the platform's default.json, posts the credentials with
 * it and stores the resulting session. signIn runs these steps in that order, because the login
 * request needs the app id. A missing second factor is no error but a result with mfaRequired set,
 * after which the caller can call signIn again with a code; other failures are thrown as Error
 * before the store is touched. Requests go straight to the HTTP client rather than through
 * authorizedFetch, so a 401 here does not start a token renewal.
 */
#include "api/signin.h"

#include "api/requestbounds.h"
#include "native/error.h"
#include "records/jsonreply.h"
#include "records/platformorigin.h"

#include <QJsonObject>

#include <nlohmann/json.hpp>

namespace lumbra::api {

std::optional<QString> appIdText(const QJsonValue &value)
{
    // Lists and objects are no ids; true is kept as its text like any other scalar.
    if (value.isBool())
        return value.toBool() ? std::optional<QString>(QStringLiteral("true")) : std::nullopt;
    // A numeric 0 counts as no id, like false and the empty text; the text "0" is kept.
    if (value.isDouble() && value.toDouble() == 0)
        return std::nullopt;
    const QString text = records::jsonText(value);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QCoro::Task<QString> fetchPlatformAppId(QString address)
{
    // signIn stores the result of this same function with the session, so the recorded origin is
    // the one the app id was read from.
    const QString origin = records::platformOrigin(address);
    const QString url = origin + QStringLiteral("/default.json");
    HttpRequest request;
    request.url = url;
    request.timeoutMs = requestBounds().signInMs;
    const HttpResponse response = co_await HttpClient::shared().send(std::move(request));
    // The status is checked before parsing, so an error page is reported with its URL and status
    // and not as broken JSON.
    if (!response.isOk())
        throw Error(QStringLiteral("Failed to fetch platform config from %1 (%2)").arg(url).arg(response.status));
    const QJsonValue config = records::parseJson(response.body);
    const std::optional<QString> appId = appIdText(config.toObject().value(QLatin1String("appId")));
    if (!appId)
        throw Error(QStringLiteral("No appId found in platform config"));
    co_return *appId;
}

HttpRequest loginRequest(const QString &apiBaseUrl, const QString &username, const QString &password,
    const QString &appId, const std::optional<QString> &mfaCode)
{
    nlohmann::ordered_json body;
    body["username"] = username.toStdString();
    body["password"] = password.toStdString();
    // Sent as an empty object; a key that is only named would go out as null. Without a code the
    // body reads {"username":"…","password":"…","parameters":{}}.
    body["parameters"] = nlohmann::ordered_json::object();
    if (mfaCode)
        body["mfa_code"] = mfaCode->toStdString();
    HttpRequest request;
    request.method = "POST";
    request.url = apiBaseUrl + QStringLiteral("/login/");
    request.headers = { { "Content-Type", "application/json" }, { "appId", appId.toUtf8() } };
    request.body = QByteArray::fromStdString(body.dump());
    request.timeoutMs = requestBounds().signInMs;
    return request;
}

QCoro::Task<LoginResult> loginWithPassword(
    QString apiBaseUrl, QString username, QString password, QString appId, std::optional<QString> mfaCode)
{
    HttpRequest request = loginRequest(apiBaseUrl, username, password, appId, mfaCode);
    const HttpResponse response = co_await HttpClient::shared().send(std::move(request));
    QJsonValue reply;
    // Parsed before the status is looked at, because a refused login explains itself in the body.
    // When the body is not JSON, the status is all there is to report.
    try {
        reply = records::parseJson(response.body);
    } catch (const Error &) {
        throw Error(QStringLiteral("Login failed with status %1").arg(response.status));
    }
    const QJsonObject object = reply.toObject();
    if (!response.isOk()) {
        const QJsonValue message = object.value(QLatin1String("message"));
        // Must come before the general message case, which would throw this marker as if it were
        // text for the user. toString() gives an empty text for a value that is no string, so the
        // comparison holds for replies of any shape.
        if (message.toString() == QLatin1String("mfa_code_missing"))
            co_return LoginResult { {}, {}, true };
        if (message.isString() && !message.toString().isEmpty())
            throw Error(message.toString());
        throw Error(QStringLiteral("Login failed: %1").arg(response.status));
    }
    QString accessToken = records::jsonText(object.value(QLatin1String("access_token")));
    // "token" is read only when "access_token" yields nothing.
    if (accessToken.isEmpty())
        accessToken = records::jsonText(object.value(QLatin1String("token")));
    if (accessToken.isEmpty())
        throw Error(QStringLiteral("No access token in login response"));
    // An empty refresh token is not rejected here; renewSession later fails on it without sending
    // a request.
    co_return LoginResult { accessToken, records::jsonText(object.value(QLatin1String("refresh_token"))), false };
}

QCoro::Task<LoginResult> signIn(
    ApiContext context, QString platformAddress, QString username, QString password, std::optional<QString> mfaCode)
{
    const QString appId = co_await fetchPlatformAppId(platformAddress);
    // A code of blanks counts as none, so loginRequest leaves mfa_code out. The parameter is this
    // coroutine's own copy, and the caller's value stays as it was.
    if (mfaCode && mfaCode->trimmed().isEmpty())
        mfaCode.reset();
    const LoginResult result = co_await loginWithPassword(context.apiBaseUrl, username, password, appId, mfaCode);
    // With mfaRequired both tokens are empty, and storing them would overwrite a session that may
    // still be in use.
    if (!result.mfaRequired)
        context.session.setAuth(records::AuthRecord {
            result.accessToken, result.refreshToken, appId, records::platformOrigin(platformAddress) });
    co_return result;
}

} // namespace lumbra::api
