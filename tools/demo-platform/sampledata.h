#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

namespace lumbra::demo {

struct DemoAccount {
    QString username;
    QString password;
    QString mfaCode; // empty: the account signs in without a one-time code
};

struct DemoData {
    QString appId;
    QList<DemoAccount> accounts;
    QJsonObject theme;
    QJsonArray events; // as served, soonest first
    QHash<QString, QJsonArray> participants; // by event id text
    QSet<QString> attendeeEvents; // events where the accounts are attendees (role 1), not organisers (role 2)
    QString largeEventId;
};

struct DemoDataOptions {
    quint32 seed = 20260615;
    int largeEventSize = 2400;
    QString password = QStringLiteral("demo");
    QString mfaCode = QStringLiteral("123456");
};

// Sample events, participants, tickets and theme, the same for the same seed and day. Image
// addresses point at `origin` + "/media/...".
DemoData generateDemoData(const DemoDataOptions &options, const QString &origin, const QDateTime &now);

// The picture behind a /media/ path ("avatar/17.jpg", "logo/company-3.png", ...), drawn from the
// name alone; empty for an unknown path. `contentType` receives image/png or image/jpeg.
QByteArray demoImage(const QString &mediaPath, QByteArray *contentType);

// The maker's logo that the demo installation names (/assets/maker-logo.png), as PNG.
QByteArray makerLogo();

// An id as the platform's path segment shows it.
QString demoIdText(const QJsonValue &id);

} // namespace lumbra::demo
