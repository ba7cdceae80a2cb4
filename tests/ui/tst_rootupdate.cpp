/*
 * Checks the update check from its parts up to the whole request: version parsing and comparison,
 * the platform key, the reading of a manifest, the evaluation, the request address and finally
 * checkForUpdate against a local server. A manifest body becomes an UpdateManifest or nothing, and
 * the evaluation turns that, the program's version and the platform key into an UpdateCheck. The
 * rule behind the later tests is that only a usable manifest can lock the program out; anything
 * else gives Unknown and leaves the console empty.
 */
#include "native/error.h"
#include "printing/consolelog.h"
#include "support/async.h"
#include "support/fakeplatform.h"
#include "support/temphome.h"
#include "ui/root/updatecheck.h"
#include "ui/root/versions.h"

#include <QTest>
#include <QUrlQuery>

using namespace lumbra::ui;
using lumbra::test::await;

using VersionList = QList<quint64>;
// Lets the optional list be a column of a data table, where an empty optional means that the text
// is no version.
Q_DECLARE_METATYPE(std::optional<VersionList>)

namespace {

// Only the path, because the server's scripts, delays and request log go by path; the address of
// the running platform is put in front for the call.
const QString manifestPath = QStringLiteral("/lumbra/manifest.json");

// Lets a test write {} for a missing latest version or missing downloads.
UpdateManifest manifest(QString minimum, std::optional<QString> latest, std::optional<QJsonObject> downloads)
{
    return { std::move(minimum), std::move(latest), std::move(downloads) };
}

} // namespace

class TestRootUpdate : public QObject {
    Q_OBJECT

    lumbra::test::TempHome m_home;

private Q_SLOTS:
    // The accepted rows show the steps: trim, drop one leading v or V, cut at the first hyphen or
    // plus, then read groups of digits between dots. "V2.0+sha.1" becomes "2.0" and so 2, 0. The
    // number of groups is free, but none may be empty.
    void parsesVersions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<VersionList>>("parsed");

        const std::optional<VersionList> none;
        QTest::newRow("plain") << "1.4.2" << std::optional(VersionList { 1, 4, 2 });
        QTest::newRow("pre-release and build cut") << "1.4.2-beta+7" << std::optional(VersionList { 1, 4, 2 });
        QTest::newRow("leading v") << "v1.4.2-beta+7" << std::optional(VersionList { 1, 4, 2 });
        QTest::newRow("leading V, build only") << "V2.0+sha.1" << std::optional(VersionList { 2, 0 });
        QTest::newRow("trimmed") << "  0.6.0 \n" << std::optional(VersionList { 0, 6, 0 });
        QTest::newRow("one group") << "7" << std::optional(VersionList { 7 });
        // Groups are read as numbers, so "002" is 2.
        QTest::newRow("leading zeros") << "01.002" << std::optional(VersionList { 1, 2 });
        QTest::newRow("plus before hyphen") << "1.2+x-y" << std::optional(VersionList { 1, 2 });
        QTest::newRow("empty") << "" << none;
        QTest::newRow("only v") << "v" << none;
        QTest::newRow("two v") << "vv1.0" << none;
        QTest::newRow("wildcard") << "2.x" << none;
        QTest::newRow("double dot") << "1..2" << none;
        QTest::newRow("trailing dot") << "1.2." << none;
        QTest::newRow("leading dot") << ".1" << none;
        // Cutting at the hyphen leaves no digits at all, so this fails like the empty text. The
        // row with a leading plus is the same case.
        QTest::newRow("hyphen first") << "-1.0" << none;
        QTest::newRow("inner space") << "1. 2" << none;
        QTest::newRow("sign") << "+1.0" << none;
        // Unicode counts these characters as digits, so a parser built on QChar::isDigit would let
        // them through. Only 0 to 9 are allowed.
        QTest::newRow("non-ASCII digits") << QStringLiteral("\u0661.\u0662") << none;
    }

    void parsesVersions()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<VersionList>, parsed);
        QCOMPARE(parseVersion(text), parsed);
    }

    // The result is the difference at the first position that differs, not just -1, 0 or 1. The
    // shorter version is filled up with zeros.
    void comparesVersions_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("result");

        QTest::newRow("equal") << "1.2.3"
                               << "1.2.3" << 0;
        QTest::newRow("missing position is 0") << "1.2"
                                               << "1.2.0" << 0;
        // 10 - 9 gives 1, while a comparison as text would put "1.10" before "1.9".
        QTest::newRow("numbers, not text") << "1.10"
                                           << "1.9" << 1;
        // 1 - 3 gives -2; a result reduced to its sign would fail here.
        QTest::newRow("older by the difference") << "1.0"
                                                 << "3.0" << -2;
        // The second position gives 0 - 1, and the 9 in the third no longer counts.
        QTest::newRow("first difference decides") << "2.0.9"
                                                  << "2.1.0" << -1;
        // The suffix is cut before comparing, so a release candidate satisfies a minimum that
        // names its own release.
        QTest::newRow("rc against its release line") << "2.0.0-rc1"
                                                     << "2.0" << 0;
        QTest::newRow("v rc against its release line") << "v2.0.0-rc1"
                                                       << "2.0" << 0;
        QTest::newRow("program below minimum") << "1.9.9"
                                               << "2.0.0" << -1;
        QTest::newRow("longer and newer") << "1.0.0.1"
                                          << "1" << 1;
    }

    void comparesVersions()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, result);
        QCOMPARE(compareVersions(a, b), result);
    }

    void compareNamesTheFirstUnparsableText_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("message");

        QTest::newRow("first") << "2.x"
                               << "1.0"
                               << "Unparsable version: 2.x";
        QTest::newRow("second") << "1.0"
                                << "beta"
                                << "Unparsable version: beta";
        // The empty text is the first one that cannot be parsed, so the message ends right after
        // the colon and the space.
        QTest::newRow("both: the first") << ""
                                         << "x"
                                         << "Unparsable version: ";
    }

    void compareNamesTheFirstUnparsableText()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QString, message);
        try {
            compareVersions(a, b);
            // Leaves the test when nothing was thrown; without it a missing error would pass
            // unnoticed.
            QFAIL("no error");
        } catch (const lumbra::Error &error) {
            QCOMPARE(error.message(), message);
        }
    }

    // The identification is searched for parts of words in any case, and the order of the
    // questions matters: mac, then windows, then linux.
    void platformKeys_data()
    {
        QTest::addColumn<QString>("identification");
        QTest::addColumn<std::optional<QString>>("key");

        QTest::newRow("mac") << "MacIntel" << std::optional<QString>("macos");
        // "darwin" contains "win", so asking for windows first would give the wrong key.
        QTest::newRow("mac before win (darwin)") << "macos darwin" << std::optional<QString>("macos");
        QTest::newRow("iPad") << "iPad" << std::optional<QString>("macos");
        QTest::newRow("iPhone, any case") << "IPHONE" << std::optional<QString>("macos");
        QTest::newRow("windows") << "Win32" << std::optional<QString>("windows");
        QTest::newRow("windows before linux") << "winnt linux" << std::optional<QString>("windows");
        QTest::newRow("linux") << "debian linux" << std::optional<QString>("linux");
        QTest::newRow("x11") << "X11; FreeBSD" << std::optional<QString>("linux");
        // The empty optional is written with its full type because the row must match the column's
        // type exactly.
        QTest::newRow("none") << "haiku" << std::optional<QString>();
        QTest::newRow("empty") << "" << std::optional<QString>();
    }

    void platformKeys()
    {
        QFETCH(QString, identification);
        QFETCH(std::optional<QString>, key);
        QCOMPARE(platformKeyOf(identification), key);
    }

    // Ties this test program to Linux; on another system this check fails although the code may be
    // right.
    void thisSystemIsLinux() { QCOMPARE(platformKey(), std::optional<QString>("linux")); }

    // A manifest counts when its minimumVersion is a text that parses. The other two fields are
    // optional and never decide on acceptance.
    void acceptsManifests_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<std::optional<QString>>("latest");
        QTest::addColumn<bool>("hasDownloads");

        const std::optional<QString> noLatest;
        // An empty downloads object still counts as present, unlike a missing one.
        QTest::newRow("full") << QByteArray(R"({"minimumVersion": "1.0", "latestVersion": "1.2", "downloads": {}})")
                              << true << std::optional<QString>("1.2") << true;
        QTest::newRow("minimum only") << QByteArray(R"({"minimumVersion": "v1.0.0-rc"})") << true << noLatest << false;
        // An optional field of the wrong type is treated as missing, so a slip there does not cost
        // the whole manifest.
        QTest::newRow("latest not text, downloads not object")
            << QByteArray(R"({"minimumVersion": "1", "latestVersion": 2, "downloads": ["x"]})") << true << noLatest
            << false;
        QTest::newRow("not JSON") << QByteArray("<html>maintenance</html>") << false << noLatest << false;
        QTest::newRow("empty body") << QByteArray() << false << noLatest << false;
        QTest::newRow("array") << QByteArray(R"([{"minimumVersion": "1.0"}])") << false << noLatest << false;
        QTest::newRow("text") << QByteArray(R"("1.0")") << false << noLatest << false;
        QTest::newRow("no minimum") << QByteArray(R"({"latestVersion": "1.0"})") << false << noLatest << false;
        QTest::newRow("minimum a number") << QByteArray(R"({"minimumVersion": 2})") << false << noLatest << false;
        QTest::newRow("minimum null") << QByteArray(R"({"minimumVersion": null})") << false << noLatest << false;
        // Refused while reading, so a manifest that gets through has a minimum that can be
        // compared.
        QTest::newRow("minimum 2.x") << QByteArray(R"({"minimumVersion": "2.x"})") << false << noLatest << false;
    }

    void acceptsManifests()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, accepted);
        QFETCH(std::optional<QString>, latest);
        QFETCH(bool, hasDownloads);
        const std::optional<UpdateManifest> parsed = parseManifest(body);
        QCOMPARE(bool(parsed), accepted);
        // The remaining columns say nothing about a refused manifest.
        if (!parsed)
            return;
        QCOMPARE(parsed->latestVersion, latest);
        QCOMPARE(bool(parsed->downloads), hasDownloads);
    }

    void evaluates()
    {
        const QJsonObject downloads { { "linux", "https://example.com/lumbra.deb" }, { "windows", "https://w" } };
        const std::optional<QString> onLinux("linux");

        UpdateCheck gate = evaluateUpdate("1.9.9", manifest("2.0.0", "2.1.0", downloads), onLinux);
        // The fields are status, program version, minimum, latest version and link. The outer
        // parentheses keep the commas inside the braces from splitting the macro's arguments.
        QCOMPARE(gate,
            (UpdateCheck { UpdateStatus::Unsupported, "1.9.9", "2.0.0", "2.1.0", "https://example.com/lumbra.deb" }));

        // No link for this system, no key, no downloads, a link that is not text: the contact hint.
        QCOMPARE(evaluateUpdate("1.9.9", manifest("2.0.0", {}, QJsonObject { { "macos", "m" } }), onLinux).downloadUrl,
            std::nullopt);
        QCOMPARE(evaluateUpdate("1.9.9", manifest("2.0.0", {}, downloads), std::nullopt).downloadUrl, std::nullopt);
        QCOMPARE(evaluateUpdate("1.9.9", manifest("2.0.0", {}, {}), onLinux).downloadUrl, std::nullopt);
        QCOMPARE(evaluateUpdate("1.9.9", manifest("2.0.0", {}, QJsonObject { { "linux", 7 } }), onLinux).downloadUrl,
            std::nullopt);
        // A link the desktop must not be handed is no link either.
        for (const char *link : { "file:///etc/passwd", "http://downloads.example.com/l.deb", "" })
            QCOMPARE(
                evaluateUpdate("1.9.9", manifest("2.0.0", {}, QJsonObject { { "linux", link } }), onLinux).downloadUrl,
                std::nullopt);
        // Plain http is accepted for localhost, though the same scheme with another host was
        // refused above.
        QCOMPARE(evaluateUpdate("1.9.9",
                     manifest("2.0.0", {}, QJsonObject { { "linux", "http://localhost:8080/l.deb" } }), onLinux)
                     .downloadUrl,
            "http://localhost:8080/l.deb");

        // The rc suffix is cut, so 2.0.0 meets the minimum 2.0. A supported version carries no
        // minimum and no link, even though the downloads hold one for linux; only the latest
        // version is passed on.
        QCOMPARE(evaluateUpdate("v2.0.0-rc1", manifest("2.0", "2.0.1", downloads), onLinux),
            (UpdateCheck { UpdateStatus::Supported, "v2.0.0-rc1", {}, "2.0.1", {} }));
        QCOMPARE(evaluateUpdate("0.6.0", std::nullopt, onLinux), (UpdateCheck { UpdateStatus::Unknown, "0.6.0" }));
        // A program version that does not parse gives Unknown instead of the error compareVersions
        // would throw, so a development build is not locked out.
        QCOMPARE(evaluateUpdate("dev", manifest("1.0", "1.1", downloads), onLinux),
            (UpdateCheck { UpdateStatus::Unknown, "dev" }));
    }

    // The address already has a t: it is replaced, not added a second time, and the other
    // parameters stay.
    void requestUrlCarriesTheTime()
    {
        const QUrl url(
            manifestRequestUrl("https://releases.example.com/lumbra/latest/version.json?channel=a&t=1", 1234));
        QCOMPARE(url.path(), QStringLiteral("/lumbra/latest/version.json"));
        const QUrlQuery query(url);
        QCOMPARE(query.queryItemValue("channel"), QStringLiteral("a"));
        QCOMPARE(query.allQueryItemValues("t"), QStringList { "1234" });
    }

    void checksAgainstTheServedManifest()
    {
        lumbra::test::FakePlatform platform;
        auto &server = platform.server();
        server.script("GET", manifestPath,
            { 200,
                "{\"minimumVersion\": \"2.0.0\", \"latestVersion\": \"2.1.0\", \"downloads\": {\"linux\": "
                "\"https://dl/l.deb\"}}" });
        // Taken before the call. Together with the clock after it, this encloses the time that the
        // request must carry.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const UpdateCheck check = await(checkForUpdate(platform.baseUrl() + manifestPath, UPDATE_CHECK_TIMEOUT_MS));
        // checkForUpdate is given no version, so "0.6.0" is the program's own. This and the
        // failure tests have to follow when that number changes.
        QCOMPARE(check, (UpdateCheck { UpdateStatus::Unsupported, "0.6.0", "2.0.0", "2.1.0", "https://dl/l.deb" }));

        const QList<lumbra::demo::LoggedRequest> requests = server.requestsTo(manifestPath);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].method, QByteArray("GET"));
        // The logged target has no host; QUrl reads it as a relative address, which is enough to
        // get at the query.
        const qint64 t = QUrlQuery(QUrl(requests[0].target)).queryItemValue("t").toLongLong();
        QVERIFY2(t >= before && t <= QDateTime::currentMSecsSinceEpoch(), qPrintable(requests[0].target));
        // Nothing of the session goes to the maker's server.
        QCOMPARE(lumbra::test::FakePlatform::programHeaders(requests[0]), (QMap<QByteArray, QByteArray> {}));
    }

    // Several bodies ask for at least 9.0, far above 0.6.0. Had one of them been believed, the
    // result would be Unsupported, so Unknown shows that the answer was dropped.
    void everyFailureIsUnknownAndSilent_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("delayMs");

        // The body is a good manifest, so only the status code can be the reason to ignore it.
        QTest::newRow("not found") << 404 << QByteArray(R"({"minimumVersion": "9.0"})") << 0;
        QTest::newRow("server error") << 500 << QByteArray() << 0;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << 0;
        QTest::newRow("not an object") << 200 << QByteArray(R"(["9.0"])") << 0;
        QTest::newRow("minimum not text") << 200 << QByteArray(R"({"minimumVersion": 9})") << 0;
        QTest::newRow("minimum unparsable") << 200 << QByteArray(R"({"minimumVersion": "9.x"})") << 0;
        // Well-formed JSON with a valid minimum, padded past 2 MiB: only its size can lead to
        // Unknown.
        QTest::newRow("huge") << 200
                              << QByteArray(R"({"minimumVersion": "9.0", "pad": ")") + QByteArray(2 * 1024 * 1024, 'x')
                + QByteArray(R"("})")
                              << 0;
        QTest::newRow("hangs") << 200 << QByteArray(R"({"minimumVersion": "9.0"})") << 5000;
    }

    void everyFailureIsUnknownAndSilent()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, delayMs);
        lumbra::test::FakePlatform platform;
        platform.server().script("GET", manifestPath, { status, body });
        if (delayMs > 0)
            platform.server().setDelay(manifestPath, delayMs);

        // Created before the check, so that anything printed during the request is caught.
        ConsoleLog console;
        QElapsedTimer timer;
        timer.start();
        const UpdateCheck check = await(checkForUpdate(platform.baseUrl() + manifestPath, 500));
        QCOMPARE(check, (UpdateCheck { UpdateStatus::Unknown, "0.6.0" }));
        // The limit given is 500 ms and the reply is held back for 5000 ms. Ending below 4000 ms
        // proves that the check did not wait for the reply, with room for a slow machine.
        QVERIFY2(timer.elapsed() < 4000, "the time-out bounds the whole request");
        QCOMPARE(console.all(), QStringList());
    }

    void unreachableOrOutOfScopeIsUnknownAndSilent()
    {
        // The platform lives only inside the block. Its port is free again afterwards, so a
        // connection to it finds no listener.
        quint16 port = 0;
        {
            lumbra::test::FakePlatform closed;
            port = closed.server().port();
        }
        ConsoleLog console;
        // An address without a listener, plain http to a host that is not local, and no address at
        // all.
        for (const QString &url : { QStringLiteral("http://localhost:%1/lumbra/manifest.json").arg(port),
                 QStringLiteral("http://example.com/lumbra/latest/version.json"), QString() }) {
            const UpdateCheck check = await(checkForUpdate(url, UPDATE_CHECK_TIMEOUT_MS));
            QCOMPARE(check, (UpdateCheck { UpdateStatus::Unknown, "0.6.0" }));
        }
        QCOMPARE(console.all(), QStringList());
    }
};

// The requests and the local server need an event loop, but nothing here needs a window.
QTEST_GUILESS_MAIN(TestRootUpdate)
#include "tst_rootupdate.moc"
