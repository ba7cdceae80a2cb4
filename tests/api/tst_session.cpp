/*
 * Checks how requests carry the session and how an expired access token is renewed. On a 401
 * authorizedFetch() renews the token through the token address and sends the request once more;
 * requests that fail together share one renewal. A failed renewal signs the user out, unless the
 * session was replaced while the renewal was under way. The tests steer the platform with scripted
 * replies, expired tokens and delays, then compare the recorded requests and the stored auth
 * record. init() starts each of them signed in.
 */
#include "api/eventdata.h"
#include "api/session.h"
#include "native/error.h"
#include "support/async.h"
#include "support/fakeplatform.h"

#include <QTcpServer>
#include <QTest>

using namespace lumbra;
using lumbra::api::ApiContext;
using lumbra::demo::ScriptedReply;
using lumbra::test::await;
using lumbra::test::errorOf;
using lumbra::test::FakePlatform;
using lumbra::test::start;
using Headers = QMap<QByteArray, QByteArray>;

namespace {

} // namespace

class TestSession : public QObject, test::PlatformFixture {
    Q_OBJECT

    QString url(const char *path) { return m_platform->baseUrl() + QLatin1String(path); }
    // Reads the token from the state at the time of the call, so after a renewal it gives the new
    // one.
    QByteArray bearer() { return "Bearer " + m_state->auth()->accessToken.toUtf8(); }

private Q_SLOTS:
    void init()
    {
        startPlatform();
        m_state->setAuth(m_platform->signedIn());
    }

    void cleanup() { stopPlatform(); }

    void sessionHeadersOnDataRequests()
    {
        api::FetchOptions options;
        // The lower-case name replaces the default Content-Type instead of adding a second one, so
        // names are matched without regard to case. Unknown headers are added to the session's
        // own.
        options.headers = { { "content-type", "text/plain" }, { "X-Trace", "1" } };
        await(api::authorizedFetch(context(), url("/platforms/themes/active"), options));
        await(api::fetchMyEvents(context(), {}));

        const auto requests = server().requests();
        QCOMPARE(requests.size(), 2);
        // The outer parentheses keep the commas inside the braces from splitting the macro's
        // arguments. Being a map, the expected value does not depend on the order of the headers.
        QCOMPARE(FakePlatform::programHeaders(requests[0]),
            (Headers { { "content-type", "text/plain" }, { "language", "en" },
                { "appid", m_platform->appId().toUtf8() }, { "authorization", bearer() }, { "x-trace", "1" } }));
        QCOMPARE(FakePlatform::programHeaders(requests[1]),
            (Headers { { "content-type", "application/json" }, { "language", "en" },
                { "appid", m_platform->appId().toUtf8() }, { "authorization", bearer() } }));
    }

    void sessionHeadersWithoutSession()
    {
        // A record without an access token and app id gives the same headers as no record: the two
        // are left out and not sent empty.
        m_state->setAuth(records::AuthRecord { {}, QStringLiteral("r"), {}, {} });
        QCOMPARE(api::sessionHeaders(*m_state),
            (HttpHeaders { { "Content-Type", "application/json" }, { "language", "en" } }));
        m_state->setAuth(std::nullopt);
        QCOMPARE(api::sessionHeaders(*m_state),
            (HttpHeaders { { "Content-Type", "application/json" }, { "language", "en" } }));
    }

    void languageIsReadAtEachSend()
    {
        await(api::fetchActiveTheme(context()));
        // The language changes between two sends within one session, and the second request must
        // already show it.
        m_state->setLanguage(QStringLiteral("de"));
        await(api::fetchActiveTheme(context()));
        const auto requests = server().requests();
        QCOMPARE(requests[0].header("language"), std::optional<QByteArray>("en"));
        QCOMPARE(requests[1].header("language"), std::optional<QByteArray>("de"));
    }

    void concurrentExpiredRequestsShareOneRenewal()
    {
        // Kept for two checks: it is the token sent for the renewal, and it must still be stored
        // afterwards.
        const QString refresh = m_state->auth()->refreshToken;
        server().expireAccessTokens();
        // Holds the first renewal open for 300 ms, so that the 401 of the other request arrives
        // while it is still running. Without the delay the two could renew one after the other.
        server().setDelay(QStringLiteral("/oauth/token/"), 300);

        // start() sets the request going without waiting, so both are under way before the first
        // await.
        auto theme = start(api::fetchActiveTheme(context()));
        auto events = start(api::fetchMyEvents(context(), {}));
        QCOMPARE(await(std::move(theme)).toObject().value(QLatin1String("id")).toInt(), 3);
        QVERIFY(await(std::move(events)).total > 0);

        const auto renewals = server().requestsTo(QStringLiteral("/oauth/token/"));
        QCOMPARE(renewals.size(), 1);
        // The renewal carries the app id but neither the language nor the expired Authorization
        // header.
        QCOMPARE(FakePlatform::programHeaders(renewals[0]),
            (Headers { { "content-type", "application/json" }, { "appid", m_platform->appId().toUtf8() } }));
        QCOMPARE(renewals[0].body, R"({"refresh_token":")" + refresh.toUtf8() + R"(","grant_type":"refresh_token"})");

        for (const char *path : { "/platforms/themes/active", "/events/my-events/" }) {
            const auto sends = server().requestsTo(QLatin1String(path));
            // Both requests were sent twice: refused with the old token, then accepted with the
            // one now in the state.
            QCOMPARE(sends.size(), 2);
            QCOMPARE(sends[0].status, 401);
            QCOMPARE(sends[1].status, 200);
            QCOMPARE(sends[1].header("Authorization"), std::optional<QByteArray>(bearer()));
        }
        QCOMPARE(m_state->auth()->refreshToken, refresh);
    }

    void secondUnauthorizedIsReturned()
    {
        // The script answers 401 whatever the token. The renewal works, the second send is refused
        // as well, and that reply is returned instead of starting another round.
        server().script("GET", QStringLiteral("/platforms/themes/active"), { 401, R"({"message":"Nope"})" });
        const HttpResponse response = await(api::authorizedFetch(context(), url("/platforms/themes/active"), {}));
        QCOMPARE(response.status, 401);
        QCOMPARE(server().requestsTo(QStringLiteral("/platforms/themes/active")).size(), 2);
        QCOMPARE(server().requestsTo(QStringLiteral("/oauth/token/")).size(), 1);
        // The renewal itself succeeded, so a refusal by one address does not sign the user out.
        QVERIFY(m_state->auth());
        // authorizedFetch() hands over the status as it is; the read built on it turns it into an
        // error.
        QCOMPARE(errorOf(api::fetchActiveTheme(context())), QStringLiteral("Failed to fetch theme: 401"));
    }

    // A new token would not help against a 403, so there is one request, with no renewal and no
    // resend.
    void otherStatusesAreNotRenewed()
    {
        server().script("GET", QStringLiteral("/platforms/themes/active"), { 403, R"({"message":"Forbidden"})" });
        QCOMPARE(await(api::authorizedFetch(context(), url("/platforms/themes/active"), {})).status, 403);
        QCOMPARE(server().requests().size(), 1);
    }

    void emptyRefreshTokenEndsTheSession()
    {
        records::AuthRecord auth = *m_state->auth();
        // Without a refresh token there is nothing to renew with: the token address is not called
        // and the session is dropped at once.
        auth.refreshToken.clear();
        m_state->setAuth(auth);
        server().expireAccessTokens();
        QCOMPARE(errorOf(api::fetchActiveTheme(context())), QStringLiteral("Session expired"));
        QCOMPARE(server().requestsTo(QStringLiteral("/oauth/token/")).size(), 0);
        QCOMPARE(m_state->auth(), std::nullopt);
    }

    void renewalOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("renewed");
        QTest::addColumn<QString>("accessToken");
        // An error status, or a success that is not JSON, counts as failed and ends the session.
        // JSON with a success status counts as renewed even if it holds no access token, which
        // then becomes empty.
        QTest::newRow("refused") << 401 << QByteArray(R"({"message":"invalid_grant"})") << false << QString();
        QTest::newRow("server error page")
            << 502 << QByteArray("<html><body>Bad gateway</body></html>") << false << QString();
        QTest::newRow("2xx but not json") << 200 << QByteArray("<html>ok</html>") << false << QString();
        // Only the access token is taken over; the stored refresh token stays although the reply
        // offers another.
        QTest::newRow("new refresh token ignored")
            << 200 << QByteArray(R"({"access_token":"fresh","refresh_token":"other"})") << true << "fresh";
        QTest::newRow("numeric token") << 200 << QByteArray(R"({"access_token":12345})") << true << "12345";
        QTest::newRow("2xx without token") << 201 << QByteArray(R"({"ok":true})") << true << QString();
        QTest::newRow("2xx list") << 200 << QByteArray("[]") << true << QString();
    }
    void renewalOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, renewed);
        QFETCH(QString, accessToken);
        // A copy taken before the call, because the renewal writes to the state.
        const records::AuthRecord before = *m_state->auth();
        server().script("POST", QStringLiteral("/oauth/token/"), { status, body });

        QCOMPARE(await(api::renewSession(context())), renewed);
        if (!renewed) {
            QCOMPARE(m_state->auth(), std::nullopt);
            return;
        }
        // Comparing whole records shows that the access token is the one field that changed.
        records::AuthRecord expected = before;
        expected.accessToken = accessToken;
        QCOMPARE(m_state->auth(), std::optional(expected));
    }

    void resendWithoutTokenAfterEmptyRenewal()
    {
        server().expireAccessTokens();
        // A success without a token leaves the access token empty, so the resend goes out without
        // an Authorization header and is refused again.
        server().script("POST", QStringLiteral("/oauth/token/"), { 200, "{}" });
        const HttpResponse response = await(api::authorizedFetch(context(), url("/platforms/themes/active"), {}));
        QCOMPARE(response.status, 401);
        const auto sends = server().requestsTo(QStringLiteral("/platforms/themes/active"));
        QCOMPARE(sends.size(), 2);
        QCOMPARE(sends[1].header("Authorization"), std::nullopt);
    }

    void lateRenewalLeavesNewerSessionAlone_data()
    {
        QTest::addColumn<bool>("signInAgain");
        QTest::newRow("signed out meanwhile") << false;
        QTest::newRow("signed in again meanwhile") << true;
    }
    void lateRenewalLeavesNewerSessionAlone()
    {
        QFETCH(bool, signInAgain);
        server().expireAccessTokens();
        // Leaves 200 ms in which the session can be changed while the renewal is still unanswered.
        server().setDelay(QStringLiteral("/oauth/token/"), 200);
        auto fetch = start(api::fetchActiveTheme(context()));
        // Waits until the platform has received the renewal. Changing the state earlier would test
        // a renewal that had not yet begun.
        QVERIFY(QTest::qWaitFor([this] { return !server().requestsTo(QStringLiteral("/oauth/token/")).isEmpty(); }));

        const std::optional<records::AuthRecord> later
            = signInAgain ? std::optional(m_platform->signedIn(QStringLiteral("mfa@example.com"))) : std::nullopt;
        m_state->setAuth(later);
        // The old request fails even if a new session exists: it belonged to the old one and is
        // not sent again under another user.
        QCOMPARE(errorOf(std::move(fetch)), QStringLiteral("Session expired"));
        QCOMPARE(m_state->auth(), later);
    }

    void lateFailedRenewalDoesNotSignOutNewSession()
    {
        server().expireAccessTokens();
        // The same race with a refused renewal. A 401 here would normally clear the session, but
        // it concerns the old one and must leave the new sign-in in place.
        server().script("POST", QStringLiteral("/oauth/token/"), { 401, R"({"message":"invalid_grant"})" });
        server().setDelay(QStringLiteral("/oauth/token/"), 200);
        auto renewal = start(api::renewSession(context()));
        QVERIFY(QTest::qWaitFor([this] { return !server().requestsTo(QStringLiteral("/oauth/token/")).isEmpty(); }));
        const records::AuthRecord later = m_platform->signedIn(QStringLiteral("mfa@example.com"));
        m_state->setAuth(later);
        QCOMPARE(await(std::move(renewal)), false);
        QCOMPARE(m_state->auth(), std::optional(later));
    }

    // Sharing lasts only while a renewal is running. The second expiry must start a new one and
    // not be handed the finished result, hence two token requests.
    void renewalAfterSlotEmptiedStartsAnew()
    {
        server().expireAccessTokens();
        await(api::fetchActiveTheme(context()));
        server().expireAccessTokens();
        await(api::fetchActiveTheme(context()));
        QCOMPARE(server().requestsTo(QStringLiteral("/oauth/token/")).size(), 2);
    }

    void transportFailurePassesThrough()
    {
        // Listening for a moment finds a free port; once it is closed, connecting to that port is
        // refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QString address = QStringLiteral("http://localhost:%1/platforms/themes/active").arg(closed.serverPort());
        closed.close();
        const auto before = m_state->auth();
        // A transport failure has an empty message. It says nothing about the token, so the
        // session stays as it was.
        QCOMPARE(errorOf(api::authorizedFetch(context(), address, {})), QString());
        QCOMPARE(m_state->auth(), before);
    }

    // A platform reply that sends the request elsewhere: refused as a transport failure, hop by
    // hop, without touching the session (and without ending the program).
    void refusedRedirectsPassAsTransportFailures_data()
    {
        QTest::addColumn<QByteArray>("location");
        QTest::newRow("out of scope host") << QByteArray("http://127.0.0.1:1/platforms/themes/active");
        QTest::newRow("refused scheme") << QByteArray("file:///etc/passwd");
        QTest::newRow("loop") << QByteArray("/platforms/themes/active");
    }
    void refusedRedirectsPassAsTransportFailures()
    {
        QFETCH(QByteArray, location);
        server().script(
            "GET", QStringLiteral("/platforms/themes/active"), ScriptedReply(302, {}, { { "Location", location } }));
        const auto before = m_state->auth();
        for (int i = 0; i < 10; ++i) {
            // Placed inside the loop because one call covers one message. The test also fails if
            // the expected warning does not come.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^HTTP request failed: .*redirect")));
            QCOMPARE(errorOf(api::authorizedFetch(context(), url("/platforms/themes/active"), {})), QString());
        }
        QCOMPARE(m_state->auth(), before);
    }

    // This function takes its values as arguments and returns the token, so the stored record must
    // be the same before and after, whether it succeeds or not.
    void renewAccessTokenTouchesNoState()
    {
        const records::AuthRecord before = *m_state->auth();
        const auto token = await(api::renewAccessToken(m_platform->baseUrl(), before.refreshToken, before.appId));
        QVERIFY(token && !token->isEmpty() && *token != before.accessToken);
        QCOMPARE(m_state->auth(), std::optional(before));

        const auto renewal = server().requestsTo(QStringLiteral("/oauth/token/")).last();
        QCOMPARE(FakePlatform::programHeaders(renewal),
            (Headers { { "content-type", "application/json" }, { "appid", before.appId.toUtf8() } }));

        // An unknown refresh token, a reply that is not JSON and a refused connection all give no
        // token instead of an error.
        QCOMPARE(
            await(api::renewAccessToken(m_platform->baseUrl(), QStringLiteral("unknown"), before.appId)), std::nullopt);
        server().script("POST", QStringLiteral("/oauth/token/"), { 200, "not json" });
        QCOMPARE(await(api::renewAccessToken(m_platform->baseUrl(), before.refreshToken, before.appId)), std::nullopt);
        QCOMPARE(await(api::renewAccessToken(QStringLiteral("http://127.0.0.1:1"), before.refreshToken, before.appId)),
            std::nullopt);
        QCOMPARE(m_state->auth(), std::optional(before));
    }
};

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
