#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace lumbra::api {

// The signed-in session. Created whole by sign-in; renewals replace accessToken alone.
struct AuthRecord {
    QString accessToken;
    QString refreshToken; // may be empty: then no renewal is possible
    QString appId;
    QString platformUrl; // the platform's origin

    QJsonObject toJson() const
    {
        return { { QStringLiteral("accessToken"), accessToken }, { QStringLiteral("refreshToken"), refreshToken },
            { QStringLiteral("appId"), appId }, { QStringLiteral("platformUrl"), platformUrl } };
    }

    // An absent, null or empty value is no session.
    static std::optional<AuthRecord> fromJson(const QJsonValue &value)
    {
        const QJsonObject object = value.toObject();
        if (object.isEmpty())
            return std::nullopt;
        return AuthRecord { object.value(QLatin1String("accessToken")).toString(),
            object.value(QLatin1String("refreshToken")).toString(), object.value(QLatin1String("appId")).toString(),
            object.value(QLatin1String("platformUrl")).toString() };
    }

    bool operator==(const AuthRecord &) const = default;
};

} // namespace lumbra::api
