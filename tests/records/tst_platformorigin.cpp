/*
 * Checks how a typed address is reduced to an origin, meaning scheme, host and non-default port.
 * One table holds addresses that have an origin, the other holds input that must be rejected. Both
 * tables go through both functions, so platformOrigin and platformOriginOrNone are held to the
 * same verdict: equal text for good input, and an Error against an empty optional for bad input.
 */
#include "native/error.h"
#include "records/platformorigin.h"

#include <QTest>

using lumbra::Error;
using lumbra::records::platformOrigin;
using lumbra::records::platformOriginOrNone;

class TestPlatformOrigin : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this table with origins() by the _data suffix and runs that slot once per row,
    // so renaming one means renaming the other.
    void origins_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("origin");
        QTest::newRow("bare host with blanks and path") << "  events.example.org/admin/x?y=1#z \t"
                                                        << "https://events.example.org";
        QTest::newRow("trailing slash") << "https://events.example.org/"
                                        << "https://events.example.org";
        QTest::newRow("upper-case host") << "https://Events.EXAMPLE.org/Path"
                                         << "https://events.example.org";
        QTest::newRow("upper-case bare host") << "EVENTS.Example.ORG"
                                              << "https://events.example.org";
        QTest::newRow("idn host") << "https://bücher.example/"
                                  << "https://xn--bcher-kva.example";
        QTest::newRow("idn upper-case bare host") << "BÜCHER.example"
                                                  << "https://xn--bcher-kva.example";
        QTest::newRow("https default port") << "https://example.org:443/x"
                                            << "https://example.org";
        QTest::newRow("http default port") << "http://example.org:80"
                                           << "http://example.org";
        QTest::newRow("https non-default port") << "https://example.org:8443/x"
                                                << "https://example.org:8443";
        // Port 443 is the default for https only, so under http it has to stay, while port 80
        // under http is dropped.
        QTest::newRow("http port 443 kept") << "http://example.org:443"
                                            << "http://example.org:443";
        QTest::newRow("localhost with port and path") << "http://localhost:8080/x"
                                                      << "http://localhost:8080";
        QTest::newRow("user info dropped") << "https://user:pw@example.org/"
                                           << "https://example.org";
        QTest::newRow("query without path") << "example.org?x=1"
                                            << "https://example.org";
        // Upper-case HTTPS is not taken as a scheme, so the text is handled like a bare address:
        // behind the added prefix HTTPS is the host, its port is empty and the rest is path.
        // Lower-casing that host gives https.
        QTest::newRow("upper-case scheme gets a prefix") << "HTTPS://example.org"
                                                         << "https://https";
        QTest::newRow("mixed-case scheme") << "httpS://example.org"
                                           << "https://example.org";
        QTest::newRow("ipv6 with port") << "http://[::1]:8080/"
                                        << "http://[::1]:8080";
        QTest::newRow("empty port") << "https://example.org:/"
                                    << "https://example.org";
        // The surplus slash is skipped, so example.org is still read as the host and not as the
        // start of a path.
        QTest::newRow("extra slashes after scheme") << "https:///example.org/x"
                                                    << "https://example.org";
    }
    void origins()
    {
        QFETCH(QString, address);
        QFETCH(QString, origin);
        QCOMPARE(platformOrigin(address), origin);
        QCOMPARE(platformOriginOrNone(address), std::optional<QString>(origin));
    }

    void garbage_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("empty") << "";
        QTest::newRow("blank") << "   \t ";
        // A leading lower-case http keeps the prefix from being added, so this is rejected and
        // does not become a host named httpfoo.com.
        QTest::newRow("begins with http but has no scheme") << "httpfoo.com";
        QTest::newRow("other scheme beginning with http") << "httpx://example.org";
        QTest::newRow("blank inside host") << "exa mple.org";
        QTest::newRow("port out of range") << "https://example.org:99999";
        QTest::newRow("port not a number") << "https://example.org:abc";
        QTest::newRow("no host") << "https://";
        QTest::newRow("no host before path") << "https://?x#y";
        QTest::newRow("only user info") << "https://user@/";
        QTest::newRow("forbidden host character") << "exa<mple>.org";
    }
    void garbage()
    {
        QFETCH(QString, address);
        QCOMPARE(platformOriginOrNone(address), std::nullopt);
        try {
            platformOrigin(address);
            // QFAIL records the failure and returns, so reaching it means platformOrigin accepted
            // a garbage row.
            QFAIL("no error raised");
        } catch (const Error &error) {
            QVERIFY2(error.message().startsWith(QLatin1String("Invalid URL: ")), qPrintable(error.message()));
        }
    }
};

QTEST_GUILESS_MAIN(TestPlatformOrigin)
#include "tst_platformorigin.moc"
