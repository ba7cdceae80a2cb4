/*
 * Checks sign-in end to end against a fake platform server: an address is reduced to its origin,
 * the app id is fetched from /default.json, the credentials are posted to /login/, and the tokens
 * end up in the shared state. Tests either rely on the fake's standard answers or script a reply
 * for one path before calling the client, then compare the result or error text, the stored
 * session and the requests the server recorded. The data-driven tests feed one reply per row. Two
 * tests stand apart: one captures console output to look for secrets, the other builds a login
 * request without sending it.
 */
#include "api/signin.h"
#include "native/error.h"
#include "support/async.h"
#include "support/fakeplatform.h"

#include <QTest>

using namespace lumbra;
using lumbra::api::ApiContext;
using lumbra::api::LoginResult;
using lumbra::test::await;
using lumbra::test::errorOf;
using lumbra::test::FakePlatform;
using Headers = QMap<QByteArray, QByteArray>;

namespace {

// Global because a Qt message handler is a plain function pointer and cannot carry state of its
// own.
QStringList g_messages;

// Records the text and forwards nothing, so the console stays silent while this handler is
// installed.
void collect(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages.append(message);
}

} // namespace

// QObject has to stay the first base class, because moc requires it. The fixture supplies
// context(), server(), m_platform and m_state, which the tests share within one run.
class TestSignIn : public QObject, test::PlatformFixture {
    Q_OBJECT

    LoginResult signIn(const QString &username, const QString &password, std::optional<QString> code = {})
    {
        // Uses the fake platform's own address. Leaving out the code passes an empty optional,
        // which differs from passing an empty string; oneTimeCodeFlow covers the latter.
        return await(api::signIn(context(), m_platform->baseUrl(), username, password, code));
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, with cleanup()
    // after it even when the test failed. The exact request counts below rely on starting from an
    // empty log.
    void init() { startPlatform(); }

    void cleanup() { stopPlatform(); }

    void signInStoresTheSessionWithTheOrigin()
    {
        const QString typed = QStringLiteral("  http://LOCALHOST:%1/some/path/?x=1#top ").arg(server().port());
        const LoginResult result = await(api::signIn(
            context(), typed, QStringLiteral("organizer@example.com"), QStringLiteral("demo"), std::nullopt));
        QVERIFY(!result.mfaRequired);
        const auto auth = m_state->auth();
        QVERIFY(auth);
        QCOMPARE(auth->platformUrl, m_platform->baseUrl());
        QCOMPARE(auth->appId, m_platform->appId());
        QCOMPARE(auth->accessToken, result.accessToken);
        QCOMPARE(auth->refreshToken, result.refreshToken);
        QVERIFY(!auth->accessToken.isEmpty() && !auth->refreshToken.isEmpty());

        const auto requests = server().requests();
        // Exactly one config request followed by one login. The order is fixed because the login
        // needs the app id that the config reply delivers.
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].method, QByteArray("GET"));
        // The config is read from the root of the origin, not from below the typed /some/path/.
        QCOMPARE(requests[0].target, QStringLiteral("/default.json"));
        // No program headers are expected here, since the app id is not known until this request
        // has been answered.
        QCOMPARE(FakePlatform::programHeaders(requests[0]), Headers());
        QCOMPARE(requests[1].target, QStringLiteral("/login/"));
        QCOMPARE(FakePlatform::programHeaders(requests[1]),
            (Headers { { "content-type", "application/json" }, { "appid", m_platform->appId().toUtf8() } }));
        // Compared byte for byte, so the key order and the empty "parameters" object are part of
        // what is checked.
        QCOMPARE(
            requests[1].body, QByteArray(R"({"username":"organizer@example.com","password":"demo","parameters":{}})"));
    }

    void oneTimeCodeFlow()
    {
        // QString() arrives as an optional that holds an empty text. It must count as no code at
        // all, so the request body may not contain an mfa_code key.
        const LoginResult first = signIn(QStringLiteral("mfa@example.com"), QStringLiteral("demo"), QString());
        // The fields are access token, refresh token and mfaRequired. Being asked for a code is a
        // normal result without tokens, not an error, and it leaves the state without a session.
        QCOMPARE(first, (LoginResult { {}, {}, true }));
        QCOMPARE(m_state->auth(), std::nullopt);
        QVERIFY(!server().requests().last().body.contains("mfa_code"));

        // A wrong code is reported as an error, unlike the missing code above, and again nothing
        // is stored.
        QCOMPARE(errorOf(api::signIn(context(), m_platform->baseUrl(), QStringLiteral("mfa@example.com"),
                     QStringLiteral("demo"), QStringLiteral("000000"))),
            QStringLiteral("Invalid one-time code"));
        QCOMPARE(m_state->auth(), std::nullopt);

        const LoginResult second
            = signIn(QStringLiteral("mfa@example.com"), QStringLiteral("demo"), QStringLiteral("123456"));
        QVERIFY(!second.mfaRequired);
        QVERIFY(m_state->auth());
        // One config fetch for each of the three attempts: the app id is not kept from one sign-in
        // to the next.
        QCOMPARE(server().requestsTo(QStringLiteral("/default.json")).size(), 3);
        QCOMPARE(server().requests().last().body,
            QByteArray(R"({"username":"mfa@example.com","password":"demo","parameters":{},"mfa_code":"123456"})"));
    }

    void appIdForms_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("appId"); // empty: none found
        QTest::newRow("text") << QByteArray(R"({"appId":"abc"})") << "abc";
        QTest::newRow("whole number") << QByteArray(R"({"appId":42})") << "42";
        // Numbers keep their fraction when turned into text, so 42.5 must not become 42.
        QTest::newRow("fraction") << QByteArray(R"({"appId":42.5})") << "42.5";
        QTest::newRow("true") << QByteArray(R"({"appId":true})") << "true";
        // From here on the appId is absent or a value that counts as none: empty text, null, false
        // and zero. So 0 is refused although 42 is accepted, and false is refused although true
        // becomes "true".
        QTest::newRow("empty text") << QByteArray(R"({"appId":""})") << QString();
        QTest::newRow("null") << QByteArray(R"({"appId":null})") << QString();
        QTest::newRow("false") << QByteArray(R"({"appId":false})") << QString();
        QTest::newRow("zero") << QByteArray(R"({"appId":0})") << QString();
        QTest::newRow("missing") << QByteArray(R"({"name":"x"})") << QString();
        // Valid JSON whose top level is no object gives the same error as a missing key, not a
        // parse error.
        QTest::newRow("list instead of object") << QByteArray(R"(["appId"])") << QString();
    }
    void appIdForms()
    {
        QFETCH(QByteArray, config);
        QFETCH(QString, appId);
        server().script("GET", QStringLiteral("/default.json"), { 200, config });
        // An empty expectation selects the error branch. It has to return, because the comparison
        // below awaits a successful fetch.
        if (appId.isEmpty()) {
            QCOMPARE(errorOf(api::fetchPlatformAppId(m_platform->baseUrl())),
                QStringLiteral("No appId found in platform config"));
            return;
        }
        QCOMPARE(await(api::fetchPlatformAppId(m_platform->baseUrl())), appId);
    }

    void numericAppIdTravelsAsText()
    {
        // The config holds the number 42, but both the login header and the stored record must
        // carry the text "42".
        server().script("GET", QStringLiteral("/default.json"), { 200, R"({"appId":42})" });
        server().script("POST", QStringLiteral("/login/"), { 200, R"({"token":"t-only"})" });
        signIn(QStringLiteral("someone@example.com"), QStringLiteral("pw"));
        QCOMPARE(
            server().requestsTo(QStringLiteral("/login/")).first().header("appId"), std::optional<QByteArray>("42"));
        // The reply has only "token", so that becomes the access token and the refresh token stays
        // empty.
        QCOMPARE(m_state->auth(),
            std::optional(records::AuthRecord {
                QStringLiteral("t-only"), QString(), QStringLiteral("42"), m_platform->baseUrl() }));
    }

    void configErrors_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        // The %1 stands for the platform address. Qt Test calls the _data function before init(),
        // so the fake is not running yet and the test body has to fill the address in.
        QTest::newRow("not found") << 404 << QByteArray("<html>404</html>")
                                   << "Failed to fetch platform config from %1/default.json (404)";
        // The body holds a usable appId, yet the status decides and the reply is refused.
        QTest::newRow("server error") << 500 << QByteArray(R"({"appId":"x"})")
                                      << "Failed to fetch platform config from %1/default.json (500)";
        QTest::newRow("html with 200") << 200 << QByteArray("<!doctype html><p>Welcome</p>") << "JSON parse error";
        QTest::newRow("empty body") << 200 << QByteArray() << "JSON parse error";
    }
    void configErrors()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        server().script("GET", QStringLiteral("/default.json"), { status, body });
        const QString message = errorOf(api::fetchPlatformAppId(m_platform->baseUrl() + QStringLiteral("/x/y")));
        // Only the beginning is compared, which leaves room for details after "JSON parse error".
        // arg() is applied just to texts with a %1, since Qt warns when the placeholder is
        // missing.
        QVERIFY2(message.startsWith(error.contains(QLatin1String("%1")) ? error.arg(m_platform->baseUrl()) : error),
            qPrintable(message));
    }

    void addressErrors()
    {
        // Starts with the letters "http" but has no "://", so a mere prefix check would wrongly
        // let it through.
        QVERIFY(
            errorOf(api::fetchPlatformAppId(QStringLiteral("httpfoo.com"))).startsWith(QLatin1String("Invalid URL")));
        // Outside the client's scope: its error carries no text for the screen.
        QCOMPARE(
            errorOf(api::fetchPlatformAppId(QStringLiteral("http://127.0.0.1:%1").arg(server().port()))), QString());
        // The second address uses the port the fake listens on, so a request that slipped out
        // would have been recorded. The empty log shows that both addresses were refused before
        // sending.
        QVERIFY(server().requests().isEmpty());
    }

    void loginReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("accessToken");
        QTest::addColumn<QString>("refreshToken");
        // Two wordings tell the cases apart: "Login failed with status N" when the body is not
        // JSON, and "Login failed: N" when it is JSON without a usable message.
        QTest::newRow("html 502") << 502 << QByteArray("<html><h1>Bad Gateway</h1></html>")
                                  << "Login failed with status 502" << QString() << QString();
        // Even a 200 fails when its body is not JSON.
        QTest::newRow("not json 200") << 200 << QByteArray("OK") << "Login failed with status 200" << QString()
                                      << QString();
        QTest::newRow("refused with message") << 401 << QByteArray(R"({"message":"Invalid username or password"})")
                                              << "Invalid username or password" << QString() << QString();
        QTest::newRow("refused without message")
            << 403 << QByteArray("{}") << "Login failed: 403" << QString() << QString();
        QTest::newRow("refused with empty message")
            << 400 << QByteArray(R"({"message":""})") << "Login failed: 400" << QString() << QString();
        // A numeric message is not converted to text, unlike a numeric appId; the status is shown
        // instead.
        QTest::newRow("refused with numeric message")
            << 400 << QByteArray(R"({"message":17})") << "Login failed: 400" << QString() << QString();
        QTest::newRow("refused with list")
            << 500 << QByteArray("[1,2]") << "Login failed: 500" << QString() << QString();
        QTest::newRow("accepted without token") << 200 << QByteArray(R"({"refresh_token":"r"})")
                                                << "No access token in login response" << QString() << QString();
        QTest::newRow("accepted with empty tokens") << 200 << QByteArray(R"({"access_token":"","token":""})")
                                                    << "No access token in login response" << QString() << QString();
        QTest::newRow("token only") << 200 << QByteArray(R"({"token":"t"})") << QString() << "t" << QString();
        // An empty access_token counts as missing, so "token" is used: "t2" here. The row also
        // shows that 201 is accepted like 200.
        QTest::newRow("empty access token falls back")
            << 201 << QByteArray(R"({"access_token":"","token":"t2","refresh_token":"r2"})") << QString() << "t2"
            << "r2";
        QTest::newRow("access token wins")
            << 200 << QByteArray(R"({"access_token":"a","token":"t","refresh_token":"r"})") << QString() << "a"
            << "r";
    }
    void loginReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QFETCH(QString, accessToken);
        QFETCH(QString, refreshToken);
        // Only the login reply is scripted; the config fetch that comes first gets the fake's
        // standard answer.
        server().script("POST", QStringLiteral("/login/"), { status, body });
        const std::optional<QString> noCode;
        if (!error.isEmpty()) {
            QCOMPARE(errorOf(api::signIn(context(), m_platform->baseUrl(), QStringLiteral("u@example.com"),
                         QStringLiteral("pw"), noCode)),
                error);
            // A failed login must leave no session behind, not even for a 200 without a token.
            QCOMPARE(m_state->auth(), std::nullopt);
            return;
        }
        const LoginResult result = signIn(QStringLiteral("u@example.com"), QStringLiteral("pw"));
        QCOMPARE(result, (LoginResult { accessToken, refreshToken, false }));
        QCOMPARE(m_state->auth()->accessToken, accessToken);
    }

    void secretsStayOutOfTheConsole()
    {
        g_messages.clear();
        // Installed before the first call that handles a secret; the old handler is kept so that
        // it can be put back.
        const QtMessageHandler previous = qInstallMessageHandler(collect);
        const QString password = QStringLiteral("s3cret-Passw0rd");
        server().script("POST", QStringLiteral("/login/"),
            { 200, R"({"access_token":"tok-AAAA1111","refresh_token":"ref-BBBB2222"})" });
        // Signs in first so that the state already holds both tokens when the renewal below runs.
        signIn(QStringLiteral("u@example.com"), password);
        // A renewal whose platform cannot be reached, and a login outside the client's scope.
        const ApiContext unreachable { *m_state, QStringLiteral("http://127.0.0.1:9") };
        await(api::renewSession(unreachable));
        const std::optional<QString> code(QStringLiteral("654321"));
        // The returned error text is ignored on purpose; only what gets logged along the way
        // matters.
        errorOf(api::loginWithPassword(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("u@example.com"), password,
            QStringLiteral("app"), code));
        // Restored before the checks, because a failing QVERIFY leaves the function at once and
        // would keep collect() installed for later tests.
        qInstallMessageHandler(previous);

        // Without at least one captured message the loop below would pass without checking
        // anything.
        QVERIFY(!g_messages.isEmpty());
        for (const QString &message : std::as_const(g_messages))
            for (const char *secret : { "s3cret-Passw0rd", "tok-AAAA1111", "ref-BBBB2222", "654321" })
                QVERIFY2(!message.contains(QLatin1String(secret)), qPrintable(message));
    }

    void loginBodyEscapesText()
    {
        // The blank inside the code must survive: "12 34" is sent as typed.
        const std::optional<QString> code(QStringLiteral("12 34"));
        const HttpRequest request = api::loginRequest(QStringLiteral("http://localhost:1"),
            QStringLiteral("a\"b@ex.com"), QStringLiteral("pä/ss\\"), QStringLiteral("app"), code);
        QCOMPARE(request.url, QStringLiteral("http://localhost:1/login/"));
        // The quote and the backslash are escaped, the slash is not, and "ä" goes out as its two
        // UTF-8 bytes c3 a4. In the C++ literal a hex escape runs on through every following hex
        // digit, so \xa4 ends properly only because a slash comes next.
        QCOMPARE(*request.body,
            QByteArray("{\"username\":\"a\\\"b@ex.com\",\"password\":\"p\xc3\xa4/ss\\\\\",\"parameters\":{},"
                       "\"mfa_code\":\"12 34\"}"));
    }
};

// Needs no GUI, only a core application. The .moc include after it is required because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSignIn)
#include "tst_signin.moc"
