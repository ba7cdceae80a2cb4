#pragma once

#include "api/authrecord.h"
#include "demo-platform/demoplatform.h"

#include <QByteArray>
#include <QMap>
#include <QString>

namespace lumbra::test {

// The demo platform on a free localhost port with a small sample (the large event has
// `largeEventSize` participants), for tests that talk real HTTP to it.
class FakePlatform {
public:
    explicit FakePlatform(int largeEventSize = 120);

    demo::DemoPlatform &server() { return m_server; }
    QString baseUrl() const { return m_server.origin(); }
    QString appId() const { return m_server.data().appId; }

    // A session as sign-in would leave it, with tokens the platform accepts.
    api::AuthRecord signedIn(const QString &username = QStringLiteral("organizer@example.com"));

    // The headers the program chose, names lower-cased: without those the network stack adds
    // itself (host, connection, user agent, accepted encodings and languages, content length).
    static QMap<QByteArray, QByteArray> programHeaders(const demo::LoggedRequest &request);

private:
    demo::DemoPlatform m_server;
};

} // namespace lumbra::test
