/*
 * Starts a demo platform inside the test process and signs users in by asking that server to issue
 * their tokens. PlatformFixture pairs it with a fresh application state; startPlatform must come
 * before context() or server(), which dereference what it creates.
 */
#include "support/fakeplatform.h"

#include <QSet>

namespace lumbra::test {

namespace {

demo::DemoPlatformOptions optionsFor(int largeEventSize)
{
    demo::DemoPlatformOptions options;
    options.data.largeEventSize = largeEventSize;
    return options;
}

} // namespace

FakePlatform::FakePlatform(int largeEventSize) : m_server(optionsFor(largeEventSize))
{
    m_server.listen();
}

records::AuthRecord FakePlatform::signedIn(const QString &username)
{
    return records::AuthRecord { m_server.issueAccessToken(username), m_server.issueRefreshToken(username), appId(),
        baseUrl() };
}

QMap<QByteArray, QByteArray> FakePlatform::programHeaders(const demo::LoggedRequest &request)
{
    static const QSet<QByteArray> transport { "host", "connection", "user-agent", "accept-encoding", "accept-language",
        "content-length" };
    QMap<QByteArray, QByteArray> headers;
    for (const auto &[name, value] : request.headers) {
        const QByteArray lower = name.toLower();
        if (!transport.contains(lower))
            headers.insert(lower, value);
    }
    return headers;
}

void PlatformFixture::startPlatform()
{
    m_platform = std::make_unique<FakePlatform>();
    m_state = std::make_unique<storage::AppState>();
}

void PlatformFixture::stopPlatform()
{
    // The state goes first, while the server it talks to still exists.
    m_state.reset();
    m_platform.reset();
}

} // namespace lumbra::test
