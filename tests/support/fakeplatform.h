#pragma once

#include "api/session.h"
#include "demo-platform/demoplatform.h"
#include "records/authrecord.h"
#include "storage/appstate.h"
#include "support/temphome.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <memory>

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
    records::AuthRecord signedIn(const QString &username = QStringLiteral("organizer@example.com"));

    // The headers the program chose, names lower-cased: without those the network stack adds
    // itself (host, connection, user agent, accepted encodings and languages, content length).
    static QMap<QByteArray, QByteArray> programHeaders(const demo::LoggedRequest &request);

private:
    demo::DemoPlatform m_server;
};

// The part of a test object that talks to a FakePlatform through the application state. Both are
// made afresh for each test; the home lasts as long as the object, since session writes may finish
// after a test ends.
class PlatformFixture {
    TempHome m_home; // first, so that it outlives the platform and the state

protected:
    void startPlatform();
    void stopPlatform();

    api::ApiContext context() { return { *m_state, m_platform->baseUrl() }; }
    demo::DemoPlatform &server() { return m_platform->server(); }

    std::unique_ptr<FakePlatform> m_platform;
    std::unique_ptr<storage::AppState> m_state;
};

} // namespace lumbra::test
