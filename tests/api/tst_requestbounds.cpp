// Every kind of platform request against a platform that stops answering: each gives up at its own
// bound and fails as a dropped connection does. The bounds are shortened for the test.
#include "api/eventdata.h"
#include "api/requestbounds.h"
#include "api/session.h"
#include "api/signin.h"
#include "native/error.h"
#include "support/async.h"
#include "support/fakeplatform.h"

#include <QElapsedTimer>
#include <QTest>

#include <functional>

using namespace lumbra;

namespace {

// The four values differ, so the lower time check can notice a request ended by a shorter bound. A
// data read has to last at least 540 ms, and stopping at the sign-in bound of 450 ms would fail.
constexpr int DATA_MS = 600;
constexpr int POLL_MS = 300;
constexpr int SIGN_IN_MS = 450;
constexpr int RENEWAL_MS = 350;

// One request, run for its error text ("" for a transport failure) or "done".
using Operation = std::function<QString(api::ApiContext)>;

} // namespace

// Lets the test table store an Operation; it has to stand outside the namespace.
Q_DECLARE_METATYPE(Operation)

class TestRequestBounds : public QObject, test::PlatformFixture {
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the first init(), so the shortened bounds are in force for each row.
    void initTestCase()
    {
        api::RequestBounds bounds;
        bounds.dataIdleMs = DATA_MS;
        bounds.scanPollMs = POLL_MS;
        bounds.signInMs = SIGN_IN_MS;
        bounds.renewalMs = RENEWAL_MS;
        api::setRequestBounds(bounds);
    }

    // A new platform and session for each row, so an expired token or a delay from one row does
    // not reach the next.
    void init()
    {
        startPlatform();
        m_state->setAuth(m_platform->signedIn());
    }
    void cleanup() { stopPlatform(); }

    void boundedRequests_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<bool>("expired"); // the access token has expired, and only the renewal hangs
        QTest::addColumn<int>("bound");
        QTest::addColumn<QString>("outcome");

        // The lambdas capture this by value, since they run after the table function has returned.
        const QString event = QStringLiteral("1001");
        // The explicit Operation is needed: a lambda has a type of its own, which the column would
        // not accept.
        QTest::newRow("events") << Operation([](api::ApiContext c) {
            const api::EventQuery query;
            return QString::number(test::await(api::fetchMyEvents(c, query)).data.size());
        }) << false << DATA_MS << "";
        QTest::newRow("participants") << Operation([event](api::ApiContext c) {
            return QString::number(test::await(api::fetchEventParticipants(c, event)).size());
        }) << false << DATA_MS << "";
        QTest::newRow("theme") << Operation([](api::ApiContext c) {
            test::await(api::fetchActiveTheme(c));
            return QStringLiteral("done");
        }) << false << DATA_MS << "";
        // The same kind of list read as the participants, but held to the shorter polling bound.
        QTest::newRow("scan poll") << Operation([event](api::ApiContext c) {
            return QString::number(test::await(api::fetchScannedTickets(c, event)).size());
        }) << false << POLL_MS << "";
        QTest::newRow("platform configuration")
            << Operation([](api::ApiContext c) { return test::await(api::fetchPlatformAppId(c.apiBaseUrl)); }) << false
            << SIGN_IN_MS << "";
        QTest::newRow("login") << Operation([](api::ApiContext c) {
            const std::optional<QString> noCode;
            test::await(api::loginWithPassword(c.apiBaseUrl, "organizer@example.com", "demo", "app", noCode));
            return QStringLiteral("done");
        }) << false << SIGN_IN_MS
                               << "";
        // Here a timeout is no error: renewAccessToken() gives back no token, which shows as
        // "none".
        QTest::newRow("start-up renewal") << Operation([](api::ApiContext c) {
            const std::optional<QString> token = test::await(
                api::renewAccessToken(c.apiBaseUrl, c.session.auth()->refreshToken, c.session.auth()->appId));
            return token ? *token : QStringLiteral("none");
        }) << false << RENEWAL_MS << "none";
        // The read itself is answered quickly with 401. The renewal it starts is what hangs, so
        // the renewal bound applies and the session ends.
        QTest::newRow("renewal after a 401") << Operation([event](api::ApiContext c) {
            return QString::number(test::await(api::fetchEventParticipants(c, event)).size());
        }) << true << RENEWAL_MS << "Session expired";
    }

    void boundedRequests()
    {
        QFETCH(Operation, operation);
        QFETCH(bool, expired);
        QFETCH(int, bound);
        QFETCH(QString, outcome);
        // Either only the token address is held back or the whole platform stalls. In both cases
        // 60 seconds is far beyond the bounds, so an answer cannot arrive first.
        if (expired) {
            server().expireAccessTokens();
            server().setDelay(QStringLiteral("/oauth/token/"), 60000);
        } else {
            server().stallFor(60000);
        }
        QElapsedTimer timer;
        timer.start();
        QString result;
        try {
            result = operation(context());
        } catch (const Error &error) {
            // A transport failure has an empty message, which is the "" of the table. A read that
            // succeeded would give a number or a word instead.
            result = error.message();
        }
        QCOMPARE(result, outcome);
        // (Coarse timers may fire up to 5 % early.)
        QVERIFY2(timer.elapsed() >= bound * 9 / 10, qPrintable(QString::number(timer.elapsed())));
        // Well before the next longer bound of the table would have ended it, with room for a slow
        // machine.
        QVERIFY2(timer.elapsed() < bound + 5000, qPrintable(QString::number(timer.elapsed())));
        // Both holds are lifted whichever branch was taken, before cleanup() stops the platform.
        server().stallFor(0);
        server().setDelay(QStringLiteral("/oauth/token/"), 0);
    }
};

// An application without a GUI still provides the event loop that timers and network need.
QTEST_GUILESS_MAIN(TestRequestBounds)
#include "tst_requestbounds.moc"
