#pragma once

#include "api/session.h"

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace lumbra::api {

struct LoginResult {
    QString accessToken;
    QString refreshToken;
    bool mfaRequired = false; // then both tokens are empty

    bool operator==(const LoginResult &) const = default;
};

// The configuration document's appId as text; none when it is missing, null, false, 0, empty, a
// list or an object.
std::optional<QString> appIdText(const QJsonValue &value);

// Reads {origin}/default.json of the platform the address names and returns its appId.
QCoro::Task<QString> fetchPlatformAppId(QString address);

// The login request as it goes on the wire; `mfa_code` only when a code is given. It and the
// configuration document are each bounded by requestBounds().signInMs.
HttpRequest loginRequest(const QString &apiBaseUrl, const QString &username, const QString &password,
    const QString &appId, const std::optional<QString> &mfaCode);

QCoro::Task<LoginResult> loginWithPassword(
    QString apiBaseUrl, QString username, QString password, QString appId, std::optional<QString> mfaCode);

// One sign-in attempt: platform configuration, then login, then the new session in the store. An
// empty or missing code is not sent. With mfaRequired nothing is stored and the caller asks for it.
QCoro::Task<LoginResult> signIn(ApiContext context, QString platformAddress, QString username, QString password,
    std::optional<QString> mfaCode = std::nullopt);

} // namespace lumbra::api
