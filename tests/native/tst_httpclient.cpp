/*
 * Runs the shared HttpClient against local servers and checks which addresses it accepts, how it
 * follows redirects and where it cuts off large replies. initTestCase sets up one QHttpServer with
 * fixed routes, while the body limit tests start a RawHttpServer per row to control the announced
 * and the sent length separately. Awaiting a request gives a response even for an HTTP error
 * status, and throws Error when the request is refused or the transport fails. Where such an error
 * has an empty message, the reason can be found only in the logged warning, which some tests
 * therefore check too.
 */
#include "native/error.h"
#include "native/httpclient.h"
#include "support/async.h"
#include "support/rawhttpserver.h"

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QTest>

using lumbra::Error;
using lumbra::HttpClient;
using lumbra::HttpRequest;
using lumbra::test::await;
using lumbra::test::RawHttpServer;

namespace {

constexpr qint64 MiB = 1024 * 1024;

} // namespace

class TestHttpClient : public QObject
{
    Q_OBJECT

    QHttpServer m_server;
    // Known only once the server has its port. The redirect route is registered earlier, but reads
    // this through the captured object when a request comes in.
    QString m_base;
    // Counts the requests that reached /echo. Tests that look at it set it back to 0 first, since
    // the server is shared.
    int m_hits = 0;

private Q_SLOTS:
    void initTestCase()
    {
        // Joins the x-probe header and the body with a blank, so one comparison proves that both
        // arrived: "hello" and "world" give "hello world". The status 201 instead of the usual 200
        // makes a reply from this route recognisable after a redirect.
        m_server.route(QStringLiteral("/echo"), [this](const QHttpServerRequest &request) {
            ++m_hits;
            QHttpServerResponse response(request.value("x-probe") + " " + request.body(),
                                         QHttpServerResponse::StatusCode::Created);
            response.setHeader("Amount-All", "42");
            return response;
        });
        m_server.route(QStringLiteral("/missing"), [] {
            return QHttpServerResponse("nope", QHttpServerResponse::StatusCode::NotFound);
        });
        // The last part of the path chooses the Location. "loop" points back to itself, so
        // following it ends only when the client gives up.
        m_server.route(QStringLiteral("/redirect/<arg>"), [this](const QString &where) {
            QHttpServerResponse response(QHttpServerResponse::StatusCode::Found);
            QByteArray target = where.toUtf8();
            if (where == QLatin1String("inside"))
                target = (m_base + QStringLiteral("/echo")).toUtf8();
            else if (where == QLatin1String("loop"))
                target = (m_base + QStringLiteral("/redirect/loop")).toUtf8();
            else if (where == QLatin1String("loopback-address"))
                target = "http://127.0.0.1:1/echo";
            else if (where == QLatin1String("file"))
                target = "file:///etc/passwd";
            else if (where == QLatin1String("ftp"))
                target = "ftp://localhost/echo";
            response.setHeader("Location", target);
            return response;
        });
        const quint16 port = m_server.listen(QHostAddress::LocalHost, 0);
        QVERIFY(port != 0);
        m_base = QStringLiteral("http://localhost:%1").arg(port);
    }

    // Any host is in scope over https, but over http only the exact name localhost, in any case
    // and on any port. Comparing just the beginning of the host would let localhost.example.org
    // through.
    void scope_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https any host") << "https://platform.example.org/x" << true;
        QTest::newRow("http localhost any port") << "http://localhost:8080/x" << true;
        QTest::newRow("http localhost upper case") << "http://LOCALHOST/x" << true;
        QTest::newRow("http loopback address") << "http://127.0.0.1/x" << false;
        QTest::newRow("http other host") << "http://platform.example.org/x" << false;
        QTest::newRow("http localhost lookalike") << "http://localhost.example.org/x" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("ftp") << "ftp://localhost/x" << false;
        QTest::newRow("garbage") << "not a url" << false;
    }
    void scope()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(HttpClient::inScope(QUrl(url)), allowed);
    }

    void sendsHeadersAndBodyAndReadsReply()
    {
        HttpRequest request;
        request.method = "POST";
        request.url = m_base + QStringLiteral("/echo");
        request.headers = {{"x-probe", "hello"}};
        request.body = "world";
        const auto response = await(HttpClient::shared().send(request));
        QCOMPARE(response.status, 201);
        QVERIFY(response.isOk());
        QCOMPARE(response.body, QByteArray("hello world"));
        // The server sends "Amount-All", and both spellings must find it because header names
        // ignore case.
        QCOMPARE(response.header("amount-all").value_or(""), QByteArray("42"));
        QCOMPARE(response.header("AMOUNT-ALL").value_or(""), QByteArray("42"));
        QVERIFY(!response.header("x-none"));
    }

    void errorStatusIsAResponse()
    {
        const auto response = await(HttpClient::shared().get(m_base + QStringLiteral("/missing")));
        QCOMPARE(response.status, 404);
        QVERIFY(!response.isOk());
        QCOMPARE(response.body, QByteArray("nope"));
    }

    // The refusal arrives as an Error with an empty message, just like a failed connection, so a
    // caller cannot tell the two apart by the text.
    void outOfScopeIsRefusedBeforeSending()
    {
        try {
            await(HttpClient::shared().get(QStringLiteral("http://127.0.0.1:1/echo")));
            QFAIL("expected a refusal");
        } catch (const Error &error) {
            QVERIFY(error.message().isEmpty());
        }
    }

    void redirectInScopeIsFollowed()
    {
        m_hits = 0;
        const auto followed = await(HttpClient::shared().get(m_base + QStringLiteral("/redirect/inside")));
        QCOMPARE(followed.status, 201);
        // Together with the status 201 this shows that the redirect was really followed to /echo,
        // and just once.
        QCOMPARE(m_hits, 1);
    }

    // Each refusal ends the reply from inside its redirect signal; repeated so that a reply freed
    // too early is caught by the heap being reused.
    void refusedRedirectsFail_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("warning");
        QTest::newRow("out of scope host") << "loopback-address"
                                           << "redirect outside the allowed scope";
        QTest::newRow("refused scheme file") << "file"
                                             << "redirect refused";
        // The host is localhost here, so it can only be the scheme that is refused.
        QTest::newRow("refused scheme ftp") << "ftp"
                                            << "redirect refused";
        // Each target in the loop is in scope, so neither of the checks on the target can end it.
        QTest::newRow("redirect loop") << "loop"
                                       << "redirect";
    }
    void refusedRedirectsFail()
    {
        QFETCH(QString, where);
        QFETCH(QString, warning);
        m_hits = 0;
        for (int i = 0; i < 20; ++i) {
            // Registered anew in each round because it covers a single message. It is also a
            // check: the test fails if the announced warning does not appear.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^HTTP request failed: .*" + warning));
            try {
                HttpRequest request;
                request.url = m_base + QStringLiteral("/redirect/") + where;
                await(HttpClient::shared().send(request));
                QFAIL("expected a refusal");
            } catch (const Error &error) {
                QVERIFY(error.message().isEmpty());
            }
        }
        // None of the rounds may have reached /echo.
        QCOMPARE(m_hits, 0);
    }

    void bodyLimits_data()
    {
        QTest::addColumn<qint64>("contentLength"); // -1: no header
        QTest::addColumn<qint64>("bodyBytes");
        QTest::addColumn<qint64>("limit"); // 0: the default
        QTest::addColumn<bool>("refused");
        // With no length announced, the client has to count the bytes as they arrive. The LL
        // suffixes are needed because a value put into a row must have exactly the column's type,
        // qint64.
        QTest::newRow("endless body") << -1LL << 256 * MiB << MiB << true;
        // Just 16 KiB are sent, far below the limit of 1 MiB, so the refusal can come only from
        // the announced 2 MiB.
        QTest::newRow("Content-Length over the limit") << 2 * MiB << 16 * 1024LL << MiB << true;
        QTest::newRow("body within the limit") << -1LL << MiB / 2 << MiB << false;
        // The limit itself is still allowed, and refusal starts one byte above it.
        QTest::newRow("exactly the limit") << MiB << MiB << MiB << false;
        // One byte over the default limit is announced, 268435457 in all, but only 16 KiB are
        // sent, which keeps the test quick.
        QTest::newRow("platform reply over 256 MiB") << 256 * MiB + 1 << 16 * 1024LL << 0LL << true;
    }
    void bodyLimits()
    {
        QFETCH(qint64, contentLength);
        QFETCH(qint64, bodyBytes);
        QFETCH(qint64, limit);
        QFETCH(bool, refused);
        RawHttpServer server(
            { "application/json", contentLength < 0 ? std::nullopt : std::optional(contentLength), bodyBytes });
        QVERIFY(server.listen());
        HttpRequest request;
        request.url = server.url(QStringLiteral("/big"));
        // A limit of 0 leaves maxBodyBytes alone, so the client's own default is what gets tested.
        if (limit > 0)
            request.maxBodyBytes = limit;
        if (!refused) {
            const auto response = await(HttpClient::shared().send(request));
            QCOMPARE(response.body.size(), bodyBytes);
            return;
        }
        // The warning names the limit in bytes: 1048576 for a limit of 1 MiB, 268435456 for the
        // default.
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(
                QStringLiteral("^HTTP request failed: .*/big: reply body larger than the limit of %1 bytes")
                    .arg(limit > 0 ? limit : 256 * MiB)));
        // The bytes sent are counted afterwards. The bound of 128 MiB is half of what the endless
        // body offers, which leaves room for data already buffered on its way when the client
        // stops.
        QVERIFY_THROWS_EXCEPTION(Error, await(HttpClient::shared().send(request)));
        // Refused while the bytes arrive, not after reading them all.
        QVERIFY2(server.bytesSent() < 128 * MiB, qPrintable(QString::number(server.bytesSent())));
    }

    void transportFailureHasEmptyMessage()
    {
        try {
            // This address is in scope, so the request is really tried and the error comes from
            // the connection, not from the scope check.
            await(HttpClient::shared().get(QStringLiteral("http://localhost:1/")));
            QFAIL("expected a transport failure");
        } catch (const Error &error) {
            QVERIFY(error.message().isEmpty());
        }
    }
};

QTEST_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
