/*
 * Starts the demo platform in the test process and checks its answers to real HTTP requests: token
 * expiry, event filters and order, pictures and ticket scans. The first test builds the server
 * itself to choose a short token lifetime and sends hand-made headers through get(). The other two
 * use FakePlatform, and the event test goes through the api functions with a signed-in state.
 */
#include "api/eventdata.h"
#include "native/error.h"
#include "native/httpclient.h"
#include "records/records.h"
#include "storage/appstate.h"
#include "support/async.h"
#include "support/fakeplatform.h"
#include "support/temphome.h"

#include <QImage>
#include <QJsonDocument>
#include <QTest>

using namespace lumbra;
using lumbra::test::await;

// The stand-in platform behaves like a real one where the app and its tests rely on it.
class TestDemoPlatform : public QObject {
    Q_OBJECT

    test::TempHome m_home;

    // Waits for the reply, so that a test reads top to bottom. Refusals such as 401 or 404 come
    // back as ordinary responses whose status the caller compares.
    HttpResponse get(const QString &url, HttpHeaders headers)
    {
        HttpRequest request;
        request.url = url;
        request.headers = std::move(headers);
        return await(HttpClient::shared().send(request));
    }

private Q_SLOTS:
    void accessTokensExpire()
    {
        demo::DemoPlatformOptions options;
        options.data.largeEventSize = 10;
        // The requests up to the wait have to finish within this second, and the wait of 1100 ms
        // then outlasts it.
        options.tokenLifetimeSeconds = 1;
        demo::DemoPlatform server(options);
        QVERIFY(server.listen());
        const QString url = server.origin() + QStringLiteral("/platforms/themes/active");
        const QByteArray appId = server.data().appId.toUtf8();
        const QByteArray token = "Bearer " + server.issueAccessToken(QStringLiteral("organizer@example.com")).toUtf8();

        QCOMPARE(get(url, { { "appId", appId }, { "Authorization", token } }).status, 200);
        // The refusals are told apart: no token gives 401, no appId gives 400, and a valid token
        // with a foreign appId gives 403.
        QCOMPARE(get(url, { { "appId", appId } }).status, 401);
        QCOMPARE(get(url, { { "Authorization", token } }).status, 400);
        QCOMPARE(get(url, { { "appId", "other" }, { "Authorization", token } }).status, 403);
        QTest::qWait(1100);
        const HttpResponse expired = get(url, { { "appId", appId }, { "Authorization", token } });
        QCOMPARE(expired.status, 401);
        QCOMPARE(expired.body, QByteArray(R"({"message":"Token expired"})"));
    }

    void eventsFilterAndOrder()
    {
        test::FakePlatform platform(10);
        storage::AppState state;
        state.setAuth(platform.signedIn());
        const api::ApiContext context { state, platform.baseUrl() };

        api::EventQuery upcoming;
        upcoming.from = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        upcoming.roles = QStringLiteral("2");
        upcoming.order = QStringLiteral("asc");
        const api::EventPage page = await(api::fetchMyEvents(context, upcoming));
        QCOMPARE(page.total, 5);
        QStringList ids;
        for (const QJsonValue &event : page.data)
            ids.append(records::recordId(event.toObject()));
        // Event 1006 belongs to role 1, as the attendee query below shows, so a query for role 2
        // must leave it out.
        QVERIFY(!ids.contains(QStringLiteral("1006")));
        QVERIFY(ids.contains(QStringLiteral("2031")) && ids.contains(QStringLiteral("1001")));
        // Starts at 1 because each event is compared with the one before it; equal start times are
        // allowed.
        for (qsizetype i = 1; i < page.data.size(); ++i)
            QVERIFY(records::eventStart(page.data[i - 1].toObject()) <= records::eventStart(page.data[i].toObject()));

        api::EventQuery attendee;
        attendee.roles = QStringLiteral("1");
        const api::EventPage attending = await(api::fetchMyEvents(context, attendee));
        QVERIFY(attending.total >= 1);
        QCOMPARE(records::recordId(attending.data.first().toObject()), QStringLiteral("1006"));
        try {
            // The user only attends event 1006, so the read has to throw. Reaching QFAIL means
            // that the platform handed out the list.
            await(api::fetchEventParticipants(context, QJsonValue(1006)));
            QFAIL("an attendee read the participants");
        } catch (const Error &error) {
            QCOMPARE(error.message(), QStringLiteral("Failed to fetch participants: 403"));
        }
    }

    void picturesAndScans()
    {
        test::FakePlatform platform(30);
        demo::DemoPlatform &server = platform.server();
        for (const char *path : { "/media/avatar/5001.jpg", "/media/logo/company-3.png", "/media/event/1001.jpg",
                 "/assets/maker-logo.png" }) {
            const HttpResponse response = get(platform.baseUrl() + QLatin1String(path), {});
            QCOMPARE(response.status, 200);
            // A status of 200 does not prove that the body is a picture, so it is decoded as well.
            // On failure the path is printed.
            QImage image;
            QVERIFY2(image.loadFromData(response.body), path);
            QVERIFY(image.width() > 100);
        }
        QCOMPARE(get(platform.baseUrl() + QStringLiteral("/media/avatar/missing-5.png"), {}).status, 404);

        HttpRequest scan;
        scan.method = "POST";
        scan.url = platform.baseUrl() + QStringLiteral("/demo/scan?event=1001");
        const HttpResponse scanned = await(HttpClient::shared().send(scan));
        QCOMPARE(scanned.status, 200);
        // The reply is the ticket as it stands after the scan, so it already counts as scanned.
        const QJsonObject ticket = QJsonDocument::fromJson(scanned.body).object();
        QVERIFY(records::isScanned(ticket));
        QVERIFY(!records::isRevoked(ticket));
        // The same ticket cannot be scanned twice.
        QCOMPARE(server.scanTicket(records::recordId(ticket)), std::nullopt);
    }
};

// Runs without a GUI application, which is enough for QImage; a QPixmap would need one.
QTEST_GUILESS_MAIN(TestDemoPlatform)
#include "tst_demoplatform.moc"
