#include "native/error.h"
#include "native/httpclient.h"
#include "support/async.h"

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QTest>

using lumbra::Error;
using lumbra::HttpClient;
using lumbra::HttpRequest;
using lumbra::test::await;

class TestHttpClient : public QObject
{
    Q_OBJECT

    QHttpServer m_server;
    QString m_base;
    int m_hits = 0;

private Q_SLOTS:
    void initTestCase()
    {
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
        m_server.route(QStringLiteral("/redirect/<arg>"), [this](const QString &where) {
            QHttpServerResponse response(QHttpServerResponse::StatusCode::Found);
            response.setHeader("Location", where == QLatin1String("inside")
                                                   ? (m_base + QStringLiteral("/echo")).toUtf8()
                                                   : QByteArray("http://127.0.0.1:1/echo"));
            return response;
        });
        const quint16 port = m_server.listen(QHostAddress::LocalHost, 0);
        QVERIFY(port != 0);
        m_base = QStringLiteral("http://localhost:%1").arg(port);
    }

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

    void outOfScopeIsRefusedBeforeSending()
    {
        try {
            await(HttpClient::shared().get(QStringLiteral("http://127.0.0.1:1/echo")));
            QFAIL("expected a refusal");
        } catch (const Error &error) {
            QVERIFY(error.message().isEmpty());
        }
    }

    void redirectsAreCheckedHopByHop()
    {
        m_hits = 0;
        const auto followed = await(HttpClient::shared().get(m_base + QStringLiteral("/redirect/inside")));
        QCOMPARE(followed.status, 201);
        QCOMPARE(m_hits, 1);
        QVERIFY_THROWS_EXCEPTION(Error, await(HttpClient::shared().get(m_base + QStringLiteral("/redirect/outside"))));
    }

    void transportFailureHasEmptyMessage()
    {
        try {
            await(HttpClient::shared().get(QStringLiteral("http://localhost:1/")));
            QFAIL("expected a transport failure");
        } catch (const Error &error) {
            QVERIFY(error.message().isEmpty());
        }
    }
};

QTEST_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
