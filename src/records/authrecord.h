#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <array>
#include <optional>

namespace lumbra::records {

// The signed-in session. Created whole by sign-in; renewals replace accessToken alone.
struct AuthRecord {
    // The members in the order a record is made and stored.
    static constexpr std::array<const char *, 4> FIELDS { "accessToken", "refreshToken", "appId", "platformUrl" };

    QString accessToken;
    QString refreshToken; // may be empty: then no renewal is possible
    QString appId;
    QString platformUrl; // the platform's origin
    QJsonObject extra; // stored members this program does not know, kept on rewrite

    QJsonObject toJson() const
    {
        QJsonObject object = extra;
        object.insert(QStringLiteral("accessToken"), accessToken);
        object.insert(QStringLiteral("refreshToken"), refreshToken);
        object.insert(QStringLiteral("appId"), appId);
        object.insert(QStringLiteral("platformUrl"), platformUrl);
        return object;
    }

    // An absent, null or empty value is no session.
    static std::optional<AuthRecord> fromJson(const QJsonValue &value)
    {
        const QJsonObject object = value.toObject();
        if (object.isEmpty())
            return std::nullopt;
        QJsonObject extra = object;
        for (const char *known : FIELDS)
            extra.remove(QLatin1String(known));
        return AuthRecord { object.value(QLatin1String("accessToken")).toString(),
            object.value(QLatin1String("refreshToken")).toString(), object.value(QLatin1String("appId")).toString(),
            object.value(QLatin1String("platformUrl")).toString(), extra };
    }

    bool operator==(const AuthRecord &) const = default;
};

} // namespace lumbra::records
